#pragma once

#include "core/sync_service.h"
#include "platform/connectivity_monitor.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcVelquinConnectivity)

// A report counts as online unless it contains None.
bool isOnlineReport(const QList<ConnectionType> &types);

class ConnectivityService;

// One listener's own subscription to the monitor's reports. A report identical to the one before it
// is dropped, the rest arrive as changed(online). The subscription ends with the object, which
// belongs to the listener (its parent).
class ConnectivityStream : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityStream(ConnectivityService *service, QObject *parent = nullptr);

signals:
    void changed(bool online);

private:
    friend class ConnectivityService;
    void onReport(const QList<ConnectionType> &types);

    QPointer<ConnectivityService> m_service;
    std::optional<QList<ConnectionType>> m_last;
    QMetaObject::Connection m_connection;
};

// Whether the device has a network connection, for the whole process. Follows whichever monitor is
// installed (ConnectivityMonitor::instance()) at the time of each call.
class ConnectivityService : public QObject {
    Q_OBJECT
public:
    static ConnectivityService &instance();
    // Forgets the state and every subscription; the next instance() starts afresh (true, no listeners).
    static void resetForTesting();

    // The last known state: true until a report says otherwise.
    bool isOnline() const { return m_online; }

    // Checks once and calls back with the result, then calls back on every report for as long as
    // `context` lives (for the process when it is null). Completes after the first check; a failing
    // check reaches the caller and subscribes nothing.
    QCoro::Task<> init(std::function<void(bool online)> callback, QObject *context);

    // A new subscription of the caller's own, owned by `parent`.
    ConnectivityStream *onConnectivityChanged(QObject *parent);

    // Pushes the offline queues and pulls the register through the sync runner when online and signed
    // in to a server. Never fails: absent when nothing ran or the run failed.
    QCoro::Task<std::optional<SyncResult>> autoSync();

private:
    friend class ConnectivityStream;
    ConnectivityService() = default;
    ~ConnectivityService() override;

    void dropDeadSubscriptions();

    bool m_online = true;
    QList<QMetaObject::Connection> m_subscriptions;
    QList<QPointer<ConnectivityStream>> m_streams;
};
