/*
 * Answers connectivity checks from a list held in memory, counting each check, and signals a
 * change whenever that list is set.
 */
#include "support/fake_connectivity_monitor.h"

FakeConnectivityMonitor::FakeConnectivityMonitor(QList<ConnectionType> types, QObject *parent)
    : ConnectivityMonitor(parent), m_types(std::move(types))
{}

QCoro::Task<QList<ConnectionType>> FakeConnectivityMonitor::checkConnectivity()
{
    ++m_checkCount;
    co_return m_types;
}

void FakeConnectivityMonitor::setTypes(const QList<ConnectionType> &types)
{
    m_types = types;
    emit connectivityChanged(types);
}
