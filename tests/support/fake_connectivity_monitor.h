#pragma once

#include "platform/connectivity_monitor.h"

// A monitor whose connection is set by hand, for tests and the demo: setTypes() changes the current
// types and reports them, even when they equal the previous ones (as a platform monitor may).
class FakeConnectivityMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit FakeConnectivityMonitor(QList<ConnectionType> types = {ConnectionType::Wifi},
                                     QObject *parent = nullptr);

    QCoro::Task<QList<ConnectionType>> checkConnectivity() override;

    QList<ConnectionType> types() const { return m_types; }
    void setTypes(const QList<ConnectionType> &types);
    // How often checkConnectivity() was asked.
    int checkCount() const { return m_checkCount; }

private:
    QList<ConnectionType> m_types;
    int m_checkCount = 0;
};
