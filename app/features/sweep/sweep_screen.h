#pragma once

#include "features/sweep/sweep_models.h"
#include "features/sweep/sweep_session.h"
#include "ui/location_picker.h"
#include "ui/read_feedback.h"
#include "ui/reader_session.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

// The room sweep tab: pick a space, run the handheld reader over it and reconcile what it reads with
// the assets the register puts there; confirm assets by hand or by their code, and queue the findings
// for the server.
class SweepScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool sweepView READ sweepView NOTIFY viewChanged)
    Q_PROPERTY(QString locationTitle READ locationTitle NOTIFY viewChanged)
    Q_PROPERTY(QString spaceId READ spaceId NOTIFY viewChanged)
    Q_PROPERTY(QString spaceName READ spaceName NOTIFY viewChanged)
    Q_PROPERTY(LocationPicker *picker READ picker NOTIFY viewChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY readerChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY readerChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY readerChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int foundCount READ foundCount NOTIFY countsChanged)
    Q_PROPERTY(int manualCount READ manualCount NOTIFY countsChanged)
    Q_PROPERTY(int unexpectedCount READ unexpectedCount NOTIFY countsChanged)
    Q_PROPERTY(int missingCount READ missingCount NOTIFY countsChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY countsChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(SweepResultsModel *results READ results CONSTANT)

public:
    explicit SweepScreen(QObject *parent = nullptr);
    ~SweepScreen() override;

    bool sweepView() const { return m_sweepView; }
    QString locationTitle() const { return m_locationTitle; }
    QString spaceId() const { return m_spaceId; }
    QString spaceName() const { return m_spaceName; }
    LocationPicker *picker() const { return m_picker; }
    bool connected() const { return m_connected; }
    bool connecting() const { return m_connecting; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool running() const { return m_session.running; }
    int foundCount() const { return int(m_session.found.size()); }
    // What a submission would write: verifications of assets found meanwhile do not count.
    int manualCount() const { return m_manualCount; }
    int unexpectedCount() const { return int(m_session.unexpected.size()); }
    int missingCount() const { return m_missingCount; }
    bool canSubmit() const;
    // From "Submit" until the records are committed (the push to the server is not waited for).
    bool submitting() const { return m_submitting; }
    SweepResultsModel *results() const { return m_results; }
    ReadFeedback *readFeedback() const { return m_feedback; }
    const SweepSession &session() const { return m_session; }

    // The location picker's choice.
    void onSpaceSelected(const QString &spaceId, const QString &propertyCode, int floorLevel,
                         const QString &spaceName);
    // One tag event of the reader (progress markers already left out). The findings change at once;
    // the result list and the counters' signal follow once per event-loop turn, however many reads
    // arrived in it.
    void onTagDetected(const QString &tag);
    void flushPendingReads();
    // The hardware trigger: pressed starts a sweep, released stops it.
    void onScanStateChanged(bool pressed);

    // What a scanned code (QR code, serial number or tag) leads to.
    QCoro::Task<> handleScannedCode(QString code);
    void reloadSpaceAssets();
    void setVerified(const QString &assetId, bool verified);

    // The view's buttons and taps (and the trigger's start and stop); C++ may await what they return.
    Q_INVOKABLE ScreenAction connectReader() { return connectReaderTask(); }
    Q_INVOKABLE ScreenAction startSweep() { return startSweepTask(); }
    Q_INVOKABLE ScreenAction stopSweep() { return stopSweepTask(); }
    Q_INVOKABLE ScreenAction scanBarcode() { return scanBarcodeTask(); }
    Q_INVOKABLE ScreenAction submitSweep() { return submitSweepTask(); }
    // "Change Space": asks before unsubmitted findings are thrown away.
    Q_INVOKABLE ScreenAction changeSpace() { return changeSpaceTask(); }
    Q_INVOKABLE ScreenAction showAssetDetail(const QVariantMap &asset) { return showAssetDetailTask(asset); }
    Q_INVOKABLE ScreenAction showUnexpectedDetail(const QString &tag)
    {
        return showUnexpectedDetailTask(tag);
    }
    Q_INVOKABLE void toggleVerified(const QString &assetId);
    // Back to the picker, findings dropped without asking (after a submission, or once confirmed).
    Q_INVOKABLE void reset();

signals:
    void viewChanged();
    void readerChanged();
    void runningChanged();
    void countsChanged();
    void submittingChanged();

protected:
    void closed() override;

private:
    QCoro::Task<> connectReaderTask();
    QCoro::Task<> startSweepTask();
    QCoro::Task<> stopSweepTask();
    QCoro::Task<> scanBarcodeTask();
    QCoro::Task<> submitSweepTask();
    QCoro::Task<> changeSpaceTask();
    QCoro::Task<> showAssetDetailTask(QVariantMap asset);
    QCoro::Task<> showUnexpectedDetailTask(QString tag);

    // The space's assets in database order; nothing when the read failed.
    static std::optional<QList<AssetRow>> loadSpaceAssets(const QString &spaceId);
    static QCoro::Task<> stopScanQuietly();
    void setSubmitting(bool submitting);
    // A fresh start view's picker, at the property and floor given (when given).
    void newPicker(const QString &propertyId = {}, const QString &floorId = {});
    void resetView(bool keepPlace);
    void setReaderState(bool connected, bool connecting, std::optional<QString> error);
    void setRunning(bool running);
    // Brings every section of the result list in line with the findings.
    void refreshResults();
    // The tagged assets not read yet, while a sweep runs (hand-verified ones are listed as such).
    QList<SweepEntry> stillExpected() const;
    void onSyncStatusChanged();
    void scheduleFlush();
    static bool isRegistered(const QString &tagKey);

    SweepSession m_session;
    SweepResultsModel *m_results;
    ReadFeedback *m_feedback;
    QPointer<LocationPicker> m_picker;
    bool m_sweepView = false;
    QString m_locationTitle;
    QString m_spaceId;
    QString m_spaceName;
    QString m_propertyId; // where the picker stood when the space was chosen
    QString m_floorId;
    bool m_connected = false;
    bool m_connecting = false;
    std::optional<QString> m_errorMessage;
    int m_missingCount = 0;
    int m_manualCount = 0;
    int m_reassignedCount = 0; // assets moved into this space since it was chosen
    bool m_submitting = false;
    bool m_wasSyncing = false;
    QList<SweepEntry> m_pendingFound;
    QList<SweepEntry> m_pendingUnexpected;
    bool m_pendingVerifiedFound = false; // a read found an asset that was also verified by hand
    bool m_flushScheduled = false;
    ReaderSession m_reader;
};
