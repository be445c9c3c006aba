/*
 * Keeps one process-wide answer to whether the device is online, fed by the reports of
 * ConnectivityMonitor, and starts a sync when it is. Reports come in by two routes: init() checks
 * once and then passes reports to a callback, while a ConnectivityStream filters out repeats and
 * emits a signal. Both routes write the same m_online, which autoSync() reads before it asks
 * SyncRunner for a run.
 */
#include "core/connectivity_service.h"

#include "core/errors.h"
#include "core/sync_runner.h"

Q_LOGGING_CATEGORY(lcVelquinConnectivity, "velquin.connectivity")

namespace {
// Never deleted: it lives as long as the process, and deleting it after the application object
// would be late anyway.
ConnectivityService *g_instance = nullptr;
} // namespace

bool isOnlineReport(const QList<ConnectionType> &types)
{
    // An empty list therefore counts as online, and a list with None beside another type as
    // offline.
    return !types.contains(ConnectionType::None);
}

ConnectivityStream::ConnectivityStream(ConnectivityService *service, QObject *parent)
    : QObject(parent), m_service(service)
{
    m_connection = connect(&ConnectivityMonitor::instance(), &ConnectivityMonitor::connectivityChanged, this,
                           &ConnectivityStream::onReport);
}

void ConnectivityStream::onReport(const QList<ConnectionType> &types)
{
    // The whole list is compared, not the online flag, so a switch between two connected types
    // emits changed(true) again.
    if (m_last && *m_last == types) return;
    m_last = types;
    const bool online = isOnlineReport(types);
    // Stored before the signal, so a slot that asks isOnline() sees the new state. The service may
    // be gone after a reset while the listener still holds its stream.
    if (m_service) m_service->m_online = online;
    emit changed(online);
}

ConnectivityService &ConnectivityService::instance()
{
    if (!g_instance) g_instance = new ConnectivityService;
    return *g_instance;
}

void ConnectivityService::resetForTesting()
{
    delete std::exchange(g_instance, nullptr);
}

ConnectivityService::~ConnectivityService()
{
    for (const auto &connection : std::as_const(m_subscriptions))
        disconnect(connection);
    // Streams belong to their listeners, so they are cut off from the monitor here but not
    // deleted.
    for (const auto &stream : std::as_const(m_streams)) {
        if (stream) disconnect(stream->m_connection);
    }
}

void ConnectivityService::dropDeadSubscriptions()
{
    // A Connection tests false once it is disconnected or its receiver destroyed.
    m_subscriptions.removeIf([](const QMetaObject::Connection &connection) { return !connection; });
    m_streams.removeIf([](const QPointer<ConnectivityStream> &stream) { return stream.isNull(); });
}

QCoro::Task<> ConnectivityService::init(std::function<void(bool online)> callback, QObject *context)
{
    // Either object can die while the check is awaited or inside the callback, hence the weak
    // pointers and the repeated gone(). The owned flag tells a context that died from one that was
    // null all along.
    QPointer<ConnectivityService> self(this);
    QPointer<QObject> owner(context);
    const bool owned = context != nullptr;
    const auto gone = [&] { return !self || (owned && !owner); };

    const QList<ConnectionType> types = co_await ConnectivityMonitor::instance().checkConnectivity();
    if (!self) co_return;
    m_online = isOnlineReport(types);
    if (gone()) co_return;
    callback(m_online);
    if (gone()) co_return;

    // The receiver ends the subscription when it is destroyed; the service ends it on a reset.
    QObject *receiver = owned ? owner.data() : this;
    dropDeadSubscriptions();
    // A local copy: g++ 12 mis-copies a coroutine parameter captured by a lambda inside the coroutine.
    std::function<void(bool)> handler = callback;
    m_subscriptions.append(connect(&ConnectivityMonitor::instance(),
                                   &ConnectivityMonitor::connectivityChanged, receiver,
                                   [self, handler](const QList<ConnectionType> &report) {
                                       if (!self) return;
                                       self->m_online = isOnlineReport(report);
                                       handler(self->m_online);
                                   }));
}

ConnectivityStream *ConnectivityService::onConnectivityChanged(QObject *parent)
{
    dropDeadSubscriptions();
    auto *stream = new ConnectivityStream(this, parent);
    m_streams.append(stream);
    return stream;
}

QCoro::Task<std::optional<SyncResult>> ConnectivityService::autoSync()
{
    if (!m_online) co_return std::nullopt;
    try {
        SyncRunner::Request request;
        request.steps = SyncRunner::Push | SyncRunner::Pull;
        const SyncRunner::Outcome outcome = co_await SyncRunner::instance().request(request);
        // A request that did not run falls through to the empty result below.
        if (outcome.ran) co_return outcome.pulled;
    } catch (const std::exception &error) {
        qCDebug(lcVelquinConnectivity).noquote() << "Automatic sync failed:" << errorText(error);
    } catch (...) {
        qCDebug(lcVelquinConnectivity) << "Automatic sync failed";
    }
    co_return std::nullopt;
}
