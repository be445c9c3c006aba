#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <memory>

enum class ConnectionType { None, Wifi, Ethernet, Mobile, Vpn, Other };

// Reports the device's current connection types and their changes. A report that contains None means
// the device is offline.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<QList<ConnectionType>> checkConnectivity() = 0;

    static void install(std::shared_ptr<ConnectivityMonitor> monitor);
    static ConnectivityMonitor &instance();   // a monitor that always reports Other when none is installed

signals:
    void connectivityChanged(const QList<ConnectionType> &types);
};
