#pragma once

#include "core/errors.h"
#include "platform/reader_channel.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <optional>

// A complete reader behind the channel, for tests and the demo: tags in range with their signal
// strength, firmware, power, inventory rounds, write replies, latency, failures and trigger presses.
//
// Replies: "getFirmwareVersion" the firmware text while connected, null otherwise; "getPower"
// {"readPower", "writePower"} in dBm; "setPower" true when both values are integers within 5..33;
// "getTagList" the EPC texts seen since the last "startScan", strongest first (the first element's text
// form is an EPC, as callers expect); "getTagRssi" the RSSI (dBm, negative) of the last tag read, null
// before any read; "readTagData" the hex text of the words read (banks 0 reserved, 1 CRC (left zero),
// PC and EPC, 2 TID, 3 user) or null when the tag is not in range; "writeEpc" the configured reply.
// "startScan", "readTagData" and "writeEpc" need a connected reader and fail with "No reader connected"
// otherwise.
class SimulatedReader : public ReaderChannel {
    Q_OBJECT
public:
    struct Call {
        QString method;
        QVariantMap arguments;
    };

    explicit SimulatedReader(QObject *parent = nullptr);
    ~SimulatedReader() override;

    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) override;

    // Tags in range, in the order they answer an inventory round.
    void addTag(const QString &epc, int rssi = -50, const QString &tid = {});
    void removeTag(const QString &epc);
    void setTags(const QMap<QString, int> &epcToRssi);
    void clear();
    void setRssi(const QString &epc, int rssi);
    QStringList tagsInRange() const;
    std::optional<int> rssi(const QString &epc) const;

    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }
    void setFirmware(const QString &firmware);
    int readPower() const { return m_readPower; }
    int writePower() const { return m_writePower; }
    bool isScanning() const { return m_rounds.isActive(); }
    bool isTriggerEnabled() const { return m_triggerEnabled; }
    bool isBarcodeScannerDisabled() const { return m_barcodeScannerDisabled; }

    // The handheld's trigger: reported to the app and scanning only while trigger scan is enabled.
    void pressTrigger();
    void releaseTrigger();
    void emitProgressMarker(const QString &text);

    // "OK" writes the code onto the tag in range (the strongest when several answer); another text is
    // returned as the failure reason; nothing means writes do not answer until the reply is configured
    // again (they then answer late, with it) or the reader is gone (they fail).
    void setWriteReply(std::optional<QString> reply);
    void setConnectFailure(std::optional<PlatformException> failure);
    // Every call of the method fails with this error (nothing: behave normally).
    void setFailure(const QString &method, std::optional<PlatformException> failure);
    // Every call of the method answers this value instead of its own behaviour (nothing: behave normally).
    void setReply(const QString &method, std::optional<QVariant> reply);
    // Delay before every reply, or before the replies of one method.
    void setLatency(int ms, const QString &method = {});
    void setRoundInterval(int ms);
    // Each tag misses each round with this probability; seeded so that runs repeat.
    void setMissProbability(double probability, quint32 seed = 1);

    QList<Call> calls() const { return m_calls; }
    int callCount(const QString &method) const;
    void clearCalls() { m_calls.clear(); }

signals:
    // Any change a demo panel would show.
    void stateChanged();

private:
    struct Tag {
        QString epc;
        int rssi;
        QString tid;
    };

    // Waits ms (forever when negative); false when the reader went meanwhile.
    static QCoro::Task<bool> pause(QPointer<SimulatedReader> self, int ms, bool unansweredWrite = false);
    QVariant handle(const QString &method, const QVariantMap &arguments);
    void runRound();
    void startRounds();
    void stopRounds();
    void requireConnected() const;
    QVariant readTagData(const QVariantMap &arguments) const;
    QVariant writeEpc(const QVariantMap &arguments);
    QVariant setPower(const QVariantMap &arguments);
    int indexOf(const QString &epc) const;

    QList<Tag> m_tags;
    QList<std::pair<QString, int>> m_seen; // EPC and RSSI of each tag seen since the last "startScan"
    std::optional<int> m_lastRssi;
    bool m_connected = false;
    QString m_firmware = QStringLiteral("VQ-SIM UHF 2.4.1");
    int m_readPower = 30;
    int m_writePower = 30;
    bool m_triggerEnabled = false;
    bool m_triggerHeld = false;
    bool m_barcodeScannerDisabled = false;
    std::optional<QString> m_writeReply = QStringLiteral("OK");
    QHash<QString, PlatformException> m_failures;
    QHash<QString, QVariant> m_replies;
    QHash<QString, int> m_latency;
    int m_defaultLatency = 0;
    double m_missProbability = 0;
    QRandomGenerator m_random{1};
    QTimer m_rounds;
    QList<QPointer<QTimer>> m_pauses;
    QList<QPointer<QTimer>> m_unansweredWrites;
    QList<Call> m_calls;
};
