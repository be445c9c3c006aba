/*
 * Translates Qt's reachability and transport medium into a list holding one ConnectionType.
 * Queries and change signals both go through current(), so they follow the same rules.
 */
#include "desktop_connectivity_monitor.h"

#include <QLoggingCategory>
#include <QNetworkInformation>

Q_LOGGING_CATEGORY(lcConnectivity, "velquin.connectivity")

DesktopConnectivityMonitor::DesktopConnectivityMonitor()
{
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        m_info = QNetworkInformation::instance();
    if (!m_info) {
        qCInfo(lcConnectivity) << "No network information backend; assuming online";
        return;
    }
    // Ignores the signal's own argument and reads both properties afresh, since either one can
    // change the result.
    const auto report = [this] { emit connectivityChanged(current()); };
    connect(m_info, &QNetworkInformation::reachabilityChanged, this, report);
    connect(m_info, &QNetworkInformation::transportMediumChanged, this, report);
}

QCoro::Task<QList<ConnectionType>> DesktopConnectivityMonitor::checkConnectivity()
{
    co_return current();
}

QList<ConnectionType> DesktopConnectivityMonitor::current() const
{
    if (!m_info)
        return {ConnectionType::Other};
    switch (m_info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {ConnectionType::None};
    // Only Disconnected counts as offline. Unknown, Local and Site go on to the medium like
    // Online, so a Wi-Fi network with Site reachability still reports Wifi.
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    switch (m_info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectionType::Ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectionType::Wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectionType::Mobile};
    // A medium without a type of its own, such as Bluetooth or Unknown, still counts as connected.
    default:
        return {ConnectionType::Other};
    }
}
