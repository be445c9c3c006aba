#pragma once

#include "platform/connectivity_monitor.h"

class QNetworkInformation;

// Follows the system's network reachability through Qt's network information backends. Where the system
// offers none, the device counts as online.
class DesktopConnectivityMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    DesktopConnectivityMonitor();

    QCoro::Task<QList<ConnectionType>> checkConnectivity() override;

private:
    QList<ConnectionType> current() const;

    QNetworkInformation *m_info = nullptr;
};
