#pragma once

#include "ui/read_feedback_settings.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The home screen's "Settings" tab: the handheld reader (connection, firmware, power), a quick tag
// diagnosis, the device's address and the TCP reader bridge, the server address, push notifications
// and the reset of the local database. Nothing set here is stored: the power values are read back from
// the reader whenever the tab loads.
class ReaderSettingsScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool loading READ loading NOTIFY readerChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY readerChanged)
    Q_PROPERTY(QString firmware READ firmware NOTIFY readerChanged)
    Q_PROPERTY(int readPower READ readPower NOTIFY powerChanged)
    Q_PROPERTY(int writePower READ writePower NOTIFY powerChanged)
    Q_PROPERTY(int minPower READ minPower CONSTANT)
    Q_PROPERTY(int maxPower READ maxPower CONSTANT)
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY serverUrlChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString diagnosisEpc READ diagnosisEpc WRITE setDiagnosisEpc NOTIFY diagnosisChanged)
    Q_PROPERTY(QString diagnosisTid READ diagnosisTid NOTIFY diagnosisChanged)
    Q_PROPERTY(QVariant diagnosisRssi READ diagnosisRssi NOTIFY diagnosisChanged)
    Q_PROPERTY(bool diagnosing READ diagnosing NOTIFY diagnosisChanged)
    Q_PROPERTY(QString deviceAddress READ deviceAddress NOTIFY deviceAddressChanged)
    Q_PROPERTY(bool bridgeRunning READ bridgeRunning NOTIFY bridgeChanged)
    Q_PROPERTY(bool bridgeBusy READ bridgeBusy NOTIFY bridgeChanged)
    Q_PROPERTY(QString bridgeText READ bridgeText NOTIFY bridgeChanged)
    Q_PROPERTY(bool pushEnabled READ pushEnabled NOTIFY pushEnabledChanged)
    Q_PROPERTY(bool resetting READ resetting NOTIFY resettingChanged)
    Q_PROPERTY(ReadFeedbackSettings *readFeedback READ readFeedback CONSTANT)

public:
    static constexpr int kDefaultPower = 30;
    static constexpr int kMinPower = 5;
    static constexpr int kMaxPower = 33;

    // Loads the reader, the device address and the push state; starts nothing else (the bridge stays
    // as it is).
    explicit ReaderSettingsScreen(QObject *parent = nullptr);
    ~ReaderSettingsScreen() override;

    bool loading() const { return m_loading; }
    bool connected() const { return m_connected; }
    QString firmware() const { return m_firmware; }
    int readPower() const { return m_readPower; }
    int writePower() const { return m_writePower; }
    int minPower() const { return kMinPower; }
    int maxPower() const { return kMaxPower; }
    QString serverUrl() const { return m_serverUrl; }
    QString message() const { return m_message.value_or(QString()); }
    // Empty while unknown; the RSSI is an invalid QVariant while unknown.
    QString diagnosisEpc() const { return m_diagnosisEpc.value_or(QString()); }
    void setDiagnosisEpc(const QString &epc);
    QString diagnosisTid() const { return m_diagnosisTid.value_or(QString()); }
    QVariant diagnosisRssi() const { return m_diagnosisRssi ? QVariant(*m_diagnosisRssi) : QVariant(); }
    bool diagnosing() const { return m_diagnosing; }
    QString deviceAddress() const { return m_deviceAddress; }
    bool bridgeRunning() const;
    bool bridgeBusy() const { return m_bridgeBusy; }
    // "Listening on <address>:<port>" or "Bridge stopped".
    QString bridgeText() const;
    bool pushEnabled() const { return m_pushEnabled; }
    bool resetting() const { return m_resetting; }
    ReadFeedbackSettings *readFeedback() const { return m_readFeedback; }

    // "Refresh", the opening load and the return from the server address page.
    Q_INVOKABLE ScreenAction loadReaderInfo() { return loadReaderInfoTask(); }
    // "Connect" / "Disconnect".
    Q_INVOKABLE ScreenAction toggleConnection() { return toggleConnectionTask(); }
    // The sliders and the "Low" / "High" buttons; the values change only once the reader accepted them.
    Q_INVOKABLE ScreenAction setPower(int readPower, int writePower)
    {
        return setPowerTask(readPower, writePower);
    }
    // "Quick Scan".
    Q_INVOKABLE ScreenAction diagnoseTag() { return diagnoseTagTask(); }
    Q_INVOKABLE void loadIpAddress();
    Q_INVOKABLE ScreenAction checkFcmStatus() { return checkFcmStatusTask(); }
    // The push switch; it shows the notification permission whatever this does.
    Q_INVOKABLE ScreenAction toggleFcm(bool on) { return toggleFcmTask(on); }
    // The bridge switch.
    Q_INVOKABLE ScreenAction setBridgeEnabled(bool on) { return setBridgeEnabledTask(on); }
    // The server card's "Edit".
    Q_INVOKABLE ScreenAction editServer() { return editServerTask(); }
    // "Reset & Re-sync Database": asks first, then empties everything local but the server address.
    Q_INVOKABLE ScreenAction confirmResetDatabase() { return confirmResetDatabaseTask(); }

signals:
    void readerChanged();
    // Also after a refused change, so that the sliders fall back to the reader's values.
    void powerChanged();
    void serverUrlChanged();
    void messageChanged();
    void diagnosisChanged();
    void deviceAddressChanged();
    void bridgeChanged();
    void pushEnabledChanged();
    void resettingChanged();

protected:
    void closed() override;

private:
    QCoro::Task<> loadReaderInfoTask();
    QCoro::Task<> toggleConnectionTask();
    QCoro::Task<> setPowerTask(int readPower, int writePower);
    QCoro::Task<> diagnoseTagTask();
    QCoro::Task<> checkFcmStatusTask();
    QCoro::Task<> toggleFcmTask(bool on);
    QCoro::Task<> setBridgeEnabledTask(bool on);
    QCoro::Task<> editServerTask();
    QCoro::Task<> confirmResetDatabaseTask();
    QCoro::Task<> resetDatabase();
    static QCoro::Task<> removeDeviceToken();

    void setLoading(bool loading);
    void setReader(bool connected, const QString &firmware);
    void applyPowerMap(const QVariant &reply);
    void setMessage(std::optional<QString> message);
    void setResetting(bool resetting);

    bool m_loading = true;
    bool m_connected = false;
    QString m_firmware = QStringLiteral("-");
    int m_readPower = kDefaultPower;
    int m_writePower = kDefaultPower;
    QString m_serverUrl = QStringLiteral("-");
    std::optional<QString> m_diagnosisEpc;
    std::optional<QString> m_diagnosisTid;
    std::optional<int> m_diagnosisRssi;
    bool m_diagnosing = false;
    std::optional<QString> m_message;
    QString m_deviceAddress = QStringLiteral("Loading...");
    bool m_bridgeBusy = false;
    bool m_pushEnabled = false;
    bool m_resetting = false;
    ReadFeedbackSettings *m_readFeedback = new ReadFeedbackSettings(this);
};
