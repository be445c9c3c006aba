#include "platform/connectivity_monitor.h"

namespace {

// Without a platform monitor the app assumes it is online and lets requests find out otherwise.
class AlwaysOnlineMonitor : public ConnectivityMonitor {
public:
    QCoro::Task<QList<ConnectionType>> checkConnectivity() override { co_return {ConnectionType::Other}; }
};

std::shared_ptr<ConnectivityMonitor> &current()
{
    static std::shared_ptr<ConnectivityMonitor> monitor;
    return monitor;
}

} // namespace

void ConnectivityMonitor::install(std::shared_ptr<ConnectivityMonitor> monitor)
{
    current() = std::move(monitor);
}

ConnectivityMonitor &ConnectivityMonitor::instance()
{
    if (!current())
        current() = std::make_shared<AlwaysOnlineMonitor>();
    return *current();
}
