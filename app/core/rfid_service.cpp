/*
 * Runs calls on the installed reader channel as coroutines and relays the channel's signals
 * through one process-wide RfidEvents object. Calls go through invoke: the trigger and barcode
 * helpers wrap it to swallow failures, and writeEpc builds its sequence on it, racing only the
 * final write against a timer. Scan-state calls are dropped until initialize has run, while tag
 * reads pass as soon as the events object exists. Both waits are globals shared by every caller.
 */
#include "core/rfid_service.h"

#include "platform/reader_channel.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>

namespace {

std::chrono::milliseconds g_writeTimeout{5000};
std::chrono::milliseconds g_connectSettleDelay{300};

// Where a call raced against a timer leaves its outcome. The timer wakes the waiting side either when
// the limit passes or, restarted at zero, when the call finished first.
struct RaceState {
    QTimer wake;
    // Cleared once the waiting side has resumed, so a late finish no longer restarts the timer.
    bool waiting = true;
    bool finished = false;
    QVariant value;
    std::exception_ptr error;
};

// Runs detached when the race is lost: the late outcome lands in the shared state and is dropped.
QCoro::Task<> settleInto(std::shared_ptr<RaceState> state, QCoro::Task<QVariant> call)
{
    // withTimeout does not await this task, so an exception can reach it only through the shared
    // state.
    try {
        state->value = co_await std::move(call);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    if (state->waiting) state->wake.start(0);
}

// The call's reply, or nothing when it did not finish within the limit; its failure raises.
QCoro::Task<std::optional<QVariant>> withTimeout(QCoro::Task<QVariant> call, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<RaceState>();
    state->wake.setSingleShot(true);
    state->wake.start(limit);
    // QCoro tasks start at once, so a call that finishes without suspending has already restarted
    // the timer at zero before it is awaited below.
    settleInto(state, std::move(call));
    co_await state->wake;
    state->waiting = false;
    // The flag decides, not the timer: a call that ends after the limit but before this coroutine
    // resumes still counts as finished.
    if (!state->finished) co_return std::nullopt;
    if (state->error) std::rethrow_exception(state->error);
    co_return state->value;
}

QCoro::Task<> invokeQuietly(QString method)
{
    try {
        co_await RFIDService::invoke(method);
    } catch (const std::exception &error) {
        qCDebug(lcVelquinReader) << method << "failed and was ignored:" << error.what();
    } catch (...) {
        qCDebug(lcVelquinReader) << method << "failed and was ignored";
    }
}

} // namespace

RfidEvents::RfidEvents(QObject *parent) : QObject(parent)
{
    connect(&ReaderChannel::registry(), &ReaderChannelRegistry::channelInstalled, this, &RfidEvents::attach);
    attach(&ReaderChannel::instance());
}

void RfidEvents::attach(ReaderChannel *channel)
{
    // The old connections go first, so attaching a second time, even to the same channel, still
    // delivers each tag once.
    disconnect(m_tagConnection);
    disconnect(m_inboundConnection);
    m_tagConnection = connect(channel, &ReaderChannel::tagRead, this, &RfidEvents::tagRead);
    m_inboundConnection = connect(channel, &ReaderChannel::inboundCall, this, &RfidEvents::onInboundCall);
}

void RfidEvents::onInboundCall(const QString &method, const QVariant &argument)
{
    if (!m_inboundHandlerInstalled) return;
    if (method != QLatin1String("onScanStateChanged")) {
        qCDebug(lcVelquinReader) << "ignoring inbound call" << method;
        return;
    }
    // The type is checked, not converted: an int 1 or the text "true" is dropped, although toBool
    // would accept either.
    if (argument.typeId() != QMetaType::Bool) {
        qCWarning(lcVelquinReader) << "onScanStateChanged without a bool argument:" << argument;
        return;
    }
    emit scanStateChanged(argument.toBool());
}

void RFIDService::initialize()
{
    events().m_inboundHandlerInstalled = true;
}

RfidEvents &RFIDService::events()
{
    // Built on the first call, which is also when it attaches to the channel.
    static RfidEvents events;
    return events;
}

bool RFIDService::isProgressMarker(const QString &event)
{
    return event.startsWith(kProgressPrefix);
}

QString RFIDService::tagKey(const QString &raw)
{
    // For example, " e200ab " becomes "E200AB".
    return raw.trimmed().toUpper();
}

QCoro::Task<QVariant> RFIDService::invoke(QString method, QVariantMap arguments)
{
    // Held for the whole call, so that installing another channel meanwhile cannot free this one.
    const std::shared_ptr<ReaderChannel> channel = ReaderChannel::sharedInstance();
    co_return co_await channel->invokeMethod(std::move(method), std::move(arguments));
}

QCoro::Task<> RFIDService::enableTriggerScan()
{
    return invokeQuietly(QStringLiteral("enableTriggerScan"));
}

QCoro::Task<> RFIDService::disableTriggerScan()
{
    return invokeQuietly(QStringLiteral("disableTriggerScan"));
}

QCoro::Task<> RFIDService::disableBarcodeScanner()
{
    return invokeQuietly(QStringLiteral("disableBarcodeScanner"));
}

QCoro::Task<QString> RFIDService::writeEpc(QString code)
{
    // The language forbids co_await inside a catch handler, so the probe only leaves this flag and
    // the connecting is done after the try block.
    bool connected = false;
    try {
        const QVariant firmware = co_await invoke(QStringLiteral("getFirmwareVersion"));
        connected = !firmware.isNull();
    } catch (const std::exception &error) {
        qCDebug(lcVelquinReader) << "firmware probe failed, connecting:" << error.what();
    }
    if (!connected) {
        co_await invoke(QStringLiteral("connect"));
        co_await QCoro::sleepFor(g_connectSettleDelay);
    }

    QVariantMap arguments;
    arguments.insert(QStringLiteral("epc"), code);
    // Running out of time ends the waiting, not the call: nothing here cancels the write, so the
    // tag may still change after "TIMEOUT" is returned.
    const std::optional<QVariant> reply =
        co_await withTimeout(invoke(QStringLiteral("writeEpc"), std::move(arguments)), g_writeTimeout);
    if (!reply) {
        qCWarning(lcVelquinReader) << "writeEpc gave no reply within" << g_writeTimeout.count() << "ms";
        co_return kWriteTimeout;
    }
    // A null reply is no success; its text form names it for the user.
    const QString text = reply->isNull() ? QStringLiteral("null") : reply->toString();
    co_return text;
}

void RFIDService::setWriteTimeout(std::chrono::milliseconds limit)
{
    // Read when a write reaches its last step; a write already being waited for keeps its old
    // limit.
    g_writeTimeout = limit;
}

std::chrono::milliseconds RFIDService::writeTimeout()
{
    return g_writeTimeout;
}

void RFIDService::setConnectSettleDelay(std::chrono::milliseconds delay)
{
    g_connectSettleDelay = delay;
}

std::chrono::milliseconds RFIDService::connectSettleDelay()
{
    return g_connectSettleDelay;
}
