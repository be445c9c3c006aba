#pragma once

#include "features/campaigns/audit_items_model.h"
#include "ui/reader_session.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>
#include <optional>

// The audit of one room for an inventory campaign: a reader sweep and hand decisions settle, asset by
// asset, whether it is present, missing or misplaced; assets of other rooms read here are listed as
// misplaced. Saving writes the report for the next push and closes the screen with true.
class CampaignSweepScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool loading READ loading NOTIFY loadChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY readerChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY readerChanged)
    Q_PROPERTY(QString readerMessage READ readerMessage NOTIFY readerChanged)
    Q_PROPERTY(QString lastScannedTag READ lastScannedTag NOTIFY lastScannedTagChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(AuditItemsModel *expected READ expected CONSTANT)
    Q_PROPERTY(AuditItemsModel *misplaced READ misplaced CONSTANT)

public:
    CampaignSweepScreen(QVariantMap campaign, QString spaceId, QString spaceName, QObject *parent = nullptr);
    ~CampaignSweepScreen() override;

    bool loading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    bool connected() const { return m_connected; }
    bool scanning() const { return m_scanning; }
    QString readerMessage() const { return m_readerMessage; }
    QString lastScannedTag() const { return m_lastScannedTag; }
    bool saving() const { return m_saving; }
    AuditItemsModel *expected() const { return m_expected; }
    AuditItemsModel *misplaced() const { return m_misplaced; }
    QString campaignId() const;
    QString spaceId() const { return m_spaceId; }

    // The current decision and note of an asset in either list; empty when it is in neither.
    QString varianceOf(const QString &assetId) const;
    QString noteOf(const QString &assetId) const;

    // One tag event of the reader (progress markers already left out).
    void onTagDetected(const QString &tag);
    // The hardware trigger: pressed starts a sweep, released stops it.
    void onScanStateChanged(bool pressed);
    void loadItems();

    Q_INVOKABLE ScreenAction connectReader() { return connectReaderTask(); }
    Q_INVOKABLE ScreenAction startSweep() { return startSweepTask(); }
    Q_INVOKABLE ScreenAction stopSweep() { return stopSweepTask(); }
    Q_INVOKABLE ScreenAction saveAuditReport() { return saveAuditReportTask(); }
    // "None", "Missing" or "Misplaced" for an expected asset.
    Q_INVOKABLE void setVariance(const QString &assetId, const QString &variance);
    Q_INVOKABLE void setNote(const QString &assetId, const QString &note);
    // Drops a misplaced finding with its decision and note.
    Q_INVOKABLE void dropMisplaced(const QString &assetId);

    static inline const QString kPending = QStringLiteral("Pending");
    static inline const QString kPresent = QStringLiteral("None");
    static inline const QString kMissing = QStringLiteral("Missing");
    static inline const QString kMisplaced = QStringLiteral("Misplaced");

signals:
    void loadChanged();
    void readerChanged();
    void lastScannedTagChanged();
    void savingChanged();

protected:
    void closed() override;

private:
    QCoro::Task<> connectReaderTask();
    QCoro::Task<> startSweepTask();
    QCoro::Task<> stopSweepTask();
    QCoro::Task<> saveAuditReportTask();

    void processScannedTag(const QString &key);
    void setReaderState(bool connected, bool scanning, QString message);
    void setSaving(bool saving);
    // The list holding the asset and its row there; null when neither does.
    AuditItemsModel *modelOf(const QString &assetId, int *row) const;

    QVariantMap m_campaign;
    QString m_spaceId;
    QString m_spaceName;
    AuditItemsModel *m_expected;
    AuditItemsModel *m_misplaced;
    bool m_loading = true;
    QString m_loadError;
    bool m_connected = false;
    bool m_scanning = false;
    QString m_readerMessage;
    QString m_lastScannedTag;
    bool m_saving = false;
    ReaderSession m_reader;
};
