#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcVelquinReader)

class ReaderChannelRegistry;

// The handheld UHF reader's link: method calls ("uhfr_plugin"), tag events ("uhfr_tags") and the calls the
// reader makes into the app. Everything runs on the UI thread.
class ReaderChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The method's reply (a null QVariant for a null reply), or throws PlatformException(code, message) or
    // MissingPluginException when the channel has no implementation.
    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) = 0;

    // The process-wide channel. Until one is installed (or after installing null) it is a NoReaderChannel.
    static void install(std::shared_ptr<ReaderChannel> channel);
    static ReaderChannel &instance();
    // The same channel, shared, for callers that must keep it alive across their own suspensions.
    static std::shared_ptr<ReaderChannel> sharedInstance();
    // Emits channelInstalled() whenever install() replaces the channel.
    static ReaderChannelRegistry &registry();

signals:
    // One event of "uhfr_tags": an EPC text, or a progress marker beginning with "__BATCH_PROGRESS__".
    void tagRead(const QString &epc);
    // A call from the reader into the app, e.g. "onScanStateChanged" with a bool.
    void inboundCall(const QString &method, const QVariant &argument);
};

class ReaderChannelRegistry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void channelInstalled(ReaderChannel *channel);
};
