#pragma once

#include "core/asset_register.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class AssetTagDialogScreen;

// The full page of one asset: its record from the local database, status changes, its photo, writing,
// erasing or unassigning its tag, and the ways on to the maintenance checklist and the tag finder. Every
// change lands in the local database first with its queued row; tag changes start a synchronisation.
class AssetDetailScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QVariantMap record READ record NOTIFY recordChanged)
    Q_PROPERTY(QVariantMap display READ display NOTIFY recordChanged)
    Q_PROPERTY(QVariantMap epc READ epc NOTIFY recordChanged)
    Q_PROPERTY(QVariantMap netBookValue READ netBookValue NOTIFY recordChanged)
    Q_PROPERTY(bool hasTag READ hasTag NOTIFY recordChanged)
    Q_PROPERTY(QString currentStatus READ currentStatus NOTIFY statusChanged)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY statusChanged)
    Q_PROPERTY(QStringList statusOptions READ statusOptions CONSTANT)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY photoChanged)
    Q_PROPERTY(QString photoSource READ photoSource NOTIFY photoChanged)
    Q_PROPERTY(int photoVersion READ photoVersion NOTIFY photoChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool checklistAvailable READ checklistAvailable CONSTANT)
    Q_PROPERTY(bool readerConnected READ readerConnected NOTIFY readerChanged)
    Q_PROPERTY(bool canLocate READ canLocate NOTIFY readerChanged)
    Q_PROPERTY(QVariantList pmHistory READ pmHistory NOTIFY recordChanged)

public:
    explicit AssetDetailScreen(const AssetRow &asset, QObject *parent = nullptr);

    // The named cache the photos of assets are kept in.
    static inline const QString kPhotoCache = QStringLiteral("assetImagesCacheKey");
    static const QStringList &statuses();
    // The colour name of a status's badge: "blue", "green", "teal", "orange", "red" or "grey".
    static QString toneOf(const QString &status);

    QVariantMap record() const { return m_record; }
    // The record's texts as the page shows them, fallbacks applied.
    QVariantMap display() const;
    // The decoded tag's fields as shown ("property", "floor", "space", "category", "assetNumber",
    // "hyphenated"); empty when the tag does not decode.
    QVariantMap epc() const;
    // {"shown", "caption", "amount", "salvageExceedsCost"}.
    QVariantMap netBookValue() const;
    bool hasTag() const;
    QString currentStatus() const { return m_status; }
    QString statusTone() const { return toneOf(m_status); }
    QStringList statusOptions() const { return statuses(); }
    QString photoUrl() const { return m_photoUrl.value_or(QString()); }
    QString photoSource() const;
    int photoVersion() const { return m_photoVersion; }
    bool busy() const { return m_busy; }
    bool checklistAvailable() const;
    bool readerConnected() const { return m_readerConnected; }
    bool canLocate() const { return hasTag() && m_readerConnected; }
    // The asset's maintenance checks kept locally, newest first: {"checkedAt", "status", "passed",
    // "summary" ("n of 7 passed"), "failedItems", "notes"}.
    QVariantList pmHistory() const { return m_pmHistory; }

    // Test seam for the net book value's month (defaults to the clock's today).
    void setToday(const QDate &today) { m_today = today; }

    QCoro::Task<> loadAssetData();

    Q_INVOKABLE ScreenAction changeStatus(const QString &status) { return changeStatusTask(status); }
    Q_INVOKABLE ScreenAction uploadPhoto() { return uploadPhotoTask(); }
    Q_INVOKABLE ScreenAction assignTag() { return assignTagTask(); }
    Q_INVOKABLE ScreenAction unassignTag() { return unassignTagTask(); }
    Q_INVOKABLE ScreenAction refresh() { return refreshTask(); }
    Q_INVOKABLE ScreenAction openChecklist() { return openChecklistTask(); }
    Q_INVOKABLE ScreenAction locate() { return locateTask(); }
    // Started after a tag change without waiting; C++ may await it.
    ScreenAction autoSync() { return autoSyncTask(); }

signals:
    void recordChanged();
    void statusChanged();
    void photoChanged();
    void busyChanged();
    void readerChanged();

private:
    QCoro::Task<> changeStatusTask(QString status);
    QCoro::Task<> uploadPhotoTask();
    QCoro::Task<> assignTagTask();
    QCoro::Task<> unassignTagTask();
    QCoro::Task<> refreshTask();
    QCoro::Task<> openChecklistTask();
    QCoro::Task<> locateTask();
    QCoro::Task<> autoSyncTask();

    QCoro::Task<> loadAssetPhoto();
    // The reader check before a write: a failed probe connects; false (and said) when that fails.
    QCoro::Task<bool> ensureReader();
    QCoro::Task<> probeReader();
    // The generated code, or nothing when the request failed (and that was said).
    QCoro::Task<std::optional<QString>> requestCode();
    // The tag dialog's answer (the trigger enabled first): whether the user or the trigger chose to go on.
    QCoro::Task<bool> confirmWrite(AssetTagDialogScreen *dialog);
    // Writes the code with the progress dialog shown; the reply, or nothing when the write raised.
    QCoro::Task<std::optional<QString>> writeWithProgress(QString code, QString progressText);
    QCoro::Task<> clearAssignment();

    void setBusy(bool busy);
    void setRecord(const AssetRow &row);
    QString id() const { return AssetRegister::assetId(m_record); }
    QString text(const QString &column, const QString &fallback = {}) const;

    AssetRow m_record;
    QString m_status;
    std::optional<QString> m_photoUrl;
    int m_photoVersion = 0;
    bool m_busy = false;
    bool m_readerConnected = false;
    QDate m_today;
    QVariantList m_pmHistory;
};
