#pragma once

#include "ui/screen.h"

#include <QMetaObject>
#include <QString>
#include <QVariantList>

// A question of the asset page with its own buttons: "Write Tag", "Erase Tag" and the unassign choice.
// Lines are {kind, text} with kind "text", "caption" or "code" (a tag code in bold monospace); buttons are
// {label, result, destructive}. When armed, a pull of the handheld's trigger answers like the button
// whose result is the trigger's.
class AssetTagDialogScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QVariantList lines READ lines CONSTANT)
    Q_PROPERTY(QVariantList buttons READ buttons CONSTANT)
public:
    explicit AssetTagDialogScreen(const QString &title, QObject *parent = nullptr);

    void addLine(const QString &kind, const QString &text);
    void addButton(const QString &label, const QVariant &result, bool destructive = false);
    // Listens to the trigger until the dialog closes.
    void armTrigger(const QVariant &result);

    QVariantList lines() const { return m_lines; }
    QVariantList buttons() const { return m_buttons; }
    bool armed() const { return bool(m_trigger); }

    Q_INVOKABLE void answer(const QVariant &result);

protected:
    void closed() override;

private:
    void disarm();

    QVariantList m_lines;
    QVariantList m_buttons;
    QVariant m_triggerResult;
    QMetaObject::Connection m_trigger;
};
