#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// Custody actions taken without a network, kept in pending_custody_actions until a synchronisation push
// sends them (SyncPush::pushCustodyActions), and the people an asset can be handed to.
namespace CustodyQueue {

// Queues one action ("ACCEPT", "REJECT", "RETURN", "TRANSFER", "DISPOSE") for the scanned code, stamped
// with the local time; the payload is stored as JSON text, or NULL without one. Throws when it cannot.
void add(const QString &qrCode, const QString &action, const std::optional<QJsonObject> &payload);
// Every queued row, oldest first.
QList<QVariantMap> all();
// Every row of the local users table, in the order stored.
QList<QVariantMap> users();

} // namespace CustodyQueue
