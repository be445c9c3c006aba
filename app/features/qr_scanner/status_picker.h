#pragma once

#include "ui/screen.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// "Set Status": the statuses a scan may set, the current one marked; closes with the tapped one.
class StatusPicker : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QStringList statuses READ statuses CONSTANT)
    Q_PROPERTY(QString current READ current CONSTANT)

public:
    // A null status counts as "Operational".
    explicit StatusPicker(const QVariant &currentStatus, QObject *parent = nullptr);

    // In the order offered; "Disposed" is not one of them.
    static const QStringList &offered();

    QStringList statuses() const { return offered(); }
    QString current() const { return m_current; }

    Q_INVOKABLE void choose(int index);

private:
    QString m_current;
};
