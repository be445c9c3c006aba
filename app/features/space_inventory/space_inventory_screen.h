/*
 * Gives QML the state of one room's inventory as read-only properties, apart from the current tab,
 * and its actions as invokable methods. Each ScreenAction method starts the private coroutine of
 * the same name ending in Task. The coroutines change state through setters that compare first and
 * emit one signal per group of values, so bindings are not run for nothing. The findings and the
 * room data sit together in m_state, which both list models also refer to; whoever changes it must
 * update the models and then emit countsChanged().
 */
#pragma once

#include "features/space_inventory/space_asset_list_model.h"
#include "features/space_inventory/space_room_state.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// One room's inventory, opened from a space code: the room's assets by category with their open tasks,
// checked off by reader, camera code or hand; a sweep mode with the reader's controls and the found,
// unexpected and missing lists; a submission that records every asset of the room, settles its audits
// and custody actions, and pushes.
class SpaceInventoryScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString spaceName READ spaceName NOTIFY roomChanged)
    Q_PROPERTY(QString spaceType READ spaceType NOTIFY roomChanged)
    Q_PROPERTY(QString locationLine READ locationLine NOTIFY roomChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY loadingChanged)
    Q_PROPERTY(bool sweepMode READ sweepMode NOTIFY sweepModeChanged)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY readerChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY readerChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY readerChanged)
    Q_PROPERTY(QString readerMessage READ readerMessage NOTIFY readerChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)
    Q_PROPERTY(int foundCount READ foundCount NOTIFY countsChanged)
    Q_PROPERTY(int unexpectedCount READ unexpectedCount NOTIFY countsChanged)
    Q_PROPERTY(int missingCount READ missingCount NOTIFY countsChanged)
    Q_PROPERTY(int taskCount READ taskCount NOTIFY countsChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(SpaceAssetListModel *roomAssets READ roomAssets CONSTANT)
    Q_PROPERTY(SpaceAssetListModel *dashboard READ dashboard CONSTANT)

public:
    // The dashboard's sections, in list order.
    enum DashboardSection { FoundSection, UnexpectedSection, MissingSection };

    explicit SpaceInventoryScreen(QString spaceId, QObject *parent = nullptr);
    ~SpaceInventoryScreen() override;

    QString spaceId() const { return m_spaceId; }
    QString spaceName() const;
    QString spaceType() const;
    QString locationLine() const;
    bool loading() const { return m_loading; }
    // A property cannot show an absent optional, so no error reads as empty text; readerMessage()
    // does the same.
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool sweepMode() const { return m_sweepMode; }
    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int tab);
    bool scanning() const { return m_scanning; }
    bool connected() const { return m_connected; }
    bool connecting() const { return m_connecting; }
    QString readerMessage() const { return m_readerMessage.value_or(QString()); }
    int totalCount() const { return int(m_state.assets.size()); }
    // Counts the ids in the findings, which a reload does not clear.
    int foundCount() const { return int(m_state.found.size()); }
    int unexpectedCount() const { return int(m_state.unexpected.size()); }
    // Assets less findings and not below zero: 12 assets with 5 found give 7. The limit matters
    // because findings survive a reload that may bring fewer assets.
    int missingCount() const { return m_state.missingCount(); }
    // Adds pending audits and custody actions but not open work orders: 2 audits, 1 custody action
    // and 4 work orders give 3.
    int taskCount() const { return m_state.taskCount(); }
    bool submitting() const { return m_submitting; }
    SpaceAssetListModel *roomAssets() const { return m_roomAssets; }
    SpaceAssetListModel *dashboard() const { return m_dashboard; }
    // Read-only, so that changes to the findings stay with the methods here that also update the
    // lists and counts.
    const SpaceRoomState &state() const { return m_state; }

    // One read of the reader (progress markers already left out).
    void onRfidTagDetected(const QString &read);
    // Does nothing when the screen is closed, the id is empty or the asset is found already. The
    // source is shown to the user as it stands, for example "RFID".
    void markAssetFound(const QString &assetId, const QString &source);
    // What a code from the camera page leads to.
    QCoro::Task<> handleScannedCode(QString code);

    // With forceSync the local data is pushed and the server's pulled before the room is read;
    // otherwise just the local store is read.
    Q_INVOKABLE ScreenAction load(bool forceSync = false) { return loadTask(forceSync); }
    Q_INVOKABLE ScreenAction enterSweepMode() { return enterSweepModeTask(); }
    Q_INVOKABLE ScreenAction exitSweepMode() { return exitSweepModeTask(); }
    Q_INVOKABLE ScreenAction connectRfid() { return connectRfidTask(); }
    Q_INVOKABLE ScreenAction startRfidSweep() { return startRfidSweepTask(); }
    Q_INVOKABLE ScreenAction stopRfidSweep() { return stopRfidSweepTask(); }
    Q_INVOKABLE ScreenAction scanBarcodeOrQr() { return scanBarcodeOrQrTask(); }
    Q_INVOKABLE ScreenAction submitSweep() { return submitSweepTask(); }
    Q_INVOKABLE ScreenAction openAssetDetail(const QVariantMap &asset) { return openAssetDetailTask(asset); }
    // A card's toggle: found or not, without a message.
    Q_INVOKABLE void setFound(const QString &assetId, bool found);

signals:
    // Emitted by a successful load once space, floor and property are all replaced, so the name,
    // type and location line change together.
    void roomChanged();
    void loadingChanged();
    void sweepModeChanged();
    void currentTabChanged();
    void readerChanged();
    // Follows a load and each change to the found or unexpected keys; all five counts share it
    // because one finding changes several of them.
    void countsChanged();
    void submittingChanged();

protected:
    // Ends the tag subscription and stops a running scan.
    void closed() override;

private:
    QCoro::Task<> loadTask(bool forceSync);
    QCoro::Task<> enterSweepModeTask();
    QCoro::Task<> exitSweepModeTask();
    QCoro::Task<> connectRfidTask();
    QCoro::Task<> startRfidSweepTask();
    QCoro::Task<> stopRfidSweepTask();
    QCoro::Task<> scanBarcodeOrQrTask();
    QCoro::Task<> submitSweepTask();
    // Takes the map by value, because a reference handed over by the caller might not outlive the
    // first wait.
    QCoro::Task<> openAssetDetailTask(QVariantMap asset);

    // Static, like stopScanQuietly(), so a reader call still under way holds no pointer to the
    // screen.
    static QCoro::Task<> invokeReader(QString method);
    static QCoro::Task<> stopScanQuietly();
    void setLoading(bool loading, std::optional<QString> error);
    // A message of nullopt clears the one on display; passing m_readerMessage keeps it.
    void setReader(bool connected, bool connecting, bool scanning, std::optional<QString> message);
    void setSubmitting(bool submitting);
    // Needed when the assets themselves are replaced; a single finding goes through foundChanged()
    // instead.
    void rebuildLists();
    // The found set changed for one asset: its cards move or change in place.
    void foundChanged(const QString &assetId, bool found);

    QString m_spaceId;
    // Empty until the first load succeeds, as are floor and property; the getters then return
    // empty text.
    std::optional<QVariantMap> m_space;
    std::optional<QVariantMap> m_floor;
    std::optional<QVariantMap> m_property;
    // Declared ahead of the two models, so it is already constructed when they are given its
    // address.
    SpaceRoomState m_state;
    // Both models are children of the screen, which deletes them; their pointers stay the same for
    // its whole life.
    SpaceAssetListModel *m_roomAssets;
    SpaceAssetListModel *m_dashboard;
    // Starts true, so the screen shows itself as loading before the first result is in.
    bool m_loading = true;
    std::optional<QString> m_errorMessage;
    bool m_sweepMode = false;
    int m_currentTab = 0;
    // Also decides whether closing the screen or leaving sweep mode sends a stop to the reader.
    bool m_scanning = false;
    bool m_connected = false;
    bool m_connecting = false;
    std::optional<QString> m_readerMessage;
    bool m_submitting = false;
    // Kept so that closed() can cut exactly this subscription.
    QMetaObject::Connection m_tagConnection;
};
