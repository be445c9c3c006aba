#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>

// The address another computer on the network reaches this device at, as the settings tab shows it.
namespace DeviceAddress {

// The first IPv4 address that is neither loopback nor link-local; "Unavailable" when there is none,
// "Error" when the interfaces could not be listed.
QString describe();

// Lists the addresses instead of the OS's interfaces (it may throw, as a failing listing does); an
// empty function restores the OS.
void setListerForTesting(std::function<QList<QHostAddress>()> lister);

} // namespace DeviceAddress
