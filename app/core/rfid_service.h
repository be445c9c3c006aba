#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <chrono>

class ReaderChannel;

// The shared streams of the reader: every "uhfr_tags" event (progress markers included; screens skip
// them with RFIDService::isProgressMarker) and the trigger's scan state. Follows whichever channel is
// installed.
class RfidEvents : public QObject {
    Q_OBJECT
public:
    explicit RfidEvents(QObject *parent = nullptr);

signals:
    void tagRead(const QString &epc);
    void scanStateChanged(bool scanning);

private:
    friend class RFIDService;
    void attach(ReaderChannel *channel);
    void onInboundCall(const QString &method, const QVariant &argument);

    QMetaObject::Connection m_tagConnection;
    QMetaObject::Connection m_inboundConnection;
    bool m_inboundHandlerInstalled = false;
};

// Static facade over the reader channel, with process-wide state.
class RFIDService {
public:
    // Once at start-up: installs the handler of the reader's inbound calls, without which no scan-state
    // events arrive. Calling it again does nothing.
    static void initialize();
    static RfidEvents &events();

    static bool isProgressMarker(const QString &event);
    // The key every read and stored tag is matched by: trimmed and upper-cased.
    static QString tagKey(const QString &raw);

    // Passes the call to the installed channel; failures raise as the channel raises them.
    static QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments = {});

    // Invoke the method and swallow every failure.
    static QCoro::Task<> enableTriggerScan();
    static QCoro::Task<> disableTriggerScan();
    static QCoro::Task<> disableBarcodeScanner();

    // The tag write sequence of every writing screen: probe with "getFirmwareVersion" (a failure or a null
    // reply means not connected, and then "connect" — whose failure raises — and a short settle pause),
    // then "writeEpc" with {"epc": code}. Returns the reply text: "OK" is success, anything else is the
    // failure reason, and "TIMEOUT" when no reply came within the limit. A failing "writeEpc" raises.
    // Nothing is read back and nothing is retried.
    static QCoro::Task<QString> writeEpc(QString code);

    // Test seams for the write sequence's waits (defaults 5 s and 300 ms).
    static void setWriteTimeout(std::chrono::milliseconds limit);
    static std::chrono::milliseconds writeTimeout();
    static void setConnectSettleDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds connectSettleDelay();

    static inline const QString kProgressPrefix = QStringLiteral("__BATCH_PROGRESS__");
    static inline const QString kWriteOk = QStringLiteral("OK");
    static inline const QString kWriteTimeout = QStringLiteral("TIMEOUT");
};
