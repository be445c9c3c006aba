#pragma once

#include "core/asset_register.h"
#include "core/pm_checks.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <optional>

// A preventative maintenance check of one asset: the fixed checklist ticked item by item, notes and an
// evidence photo, queued for the next synchronisation as a "pm-" row with its details.
class MaintenanceChecklistScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    // [{"text", "passed"}] in checklist order.
    Q_PROPERTY(QVariantList checklist READ checklist NOTIFY checklistChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY photoChanged)
    Q_PROPERTY(QUrl photoSource READ photoSource NOTIFY photoChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit MaintenanceChecklistScreen(const AssetRow &asset, QObject *parent = nullptr);

    QVariantList checklist() const;
    QList<PmCheckItem> items() const { return m_items; }
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes);
    bool hasPhoto() const { return m_photo.has_value(); }
    std::optional<QString> photoFile() const { return m_photo; }
    QUrl photoSource() const;
    bool busy() const { return m_busy; }

    Q_INVOKABLE void setPassed(int index, bool passed);
    Q_INVOKABLE ScreenAction takePhoto() { return takePhotoTask(); }
    Q_INVOKABLE ScreenAction submit() { return submitTask(); }

signals:
    void checklistChanged();
    void notesChanged();
    void photoChanged();
    void busyChanged();

private:
    QCoro::Task<> takePhotoTask();
    QCoro::Task<> submitTask();
    void setBusy(bool busy);

    AssetRow m_asset;
    QList<PmCheckItem> m_items;
    QString m_notes;
    std::optional<QString> m_photo;
    bool m_busy = false;
};
