/*
 * Picks one IPv4 address to show for this device, from the addresses of the running interfaces or
 * from a replacement lister. Both sources go through the same filter and the same error handling
 * in describe().
 */
#include "features/reader_settings/device_address.h"

#include <QLoggingCategory>
#include <QNetworkInterface>
#include <exception>

Q_LOGGING_CATEGORY(lcDeviceAddress, "velquin.settings")

namespace {

std::function<QList<QHostAddress>()> &lister()
{
    // Returned by reference, so the setter assigns this very object; while it is empty, describe()
    // asks the OS.
    static std::function<QList<QHostAddress>()> testLister;
    return testLister;
}

QList<QHostAddress> interfaceAddresses()
{
    QList<QHostAddress> addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            addresses.append(entry.ip());
    }
    return addresses;
}

} // namespace

namespace DeviceAddress {

QString describe()
{
    try {
        const QList<QHostAddress> addresses = lister() ? lister()() : interfaceAddresses();
        // The order of the list decides: given an IPv6, a link-local IPv4 and an ordinary IPv4
        // address, the third is returned.
        for (const QHostAddress &address : addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
                !address.isLinkLocal())
                return address.toString();
        }
        return QStringLiteral("Unavailable");
    } catch (const std::exception &error) {
        qCWarning(lcDeviceAddress) << "could not list the network interfaces:" << error.what();
    }
    return QStringLiteral("Error");
}

void setListerForTesting(std::function<QList<QHostAddress>()> testLister)
{
    lister() = std::move(testLister);
}

} // namespace DeviceAddress
