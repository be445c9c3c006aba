#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The maintenance work orders of the local database as the work-orders tab reads and changes them.
// Every call belongs to the UI thread and throws DatabaseException when the database fails.
namespace WorkOrderStore {

// The statuses a work order may take, in the order they are offered.
const QStringList &statuses();

// The newest work orders by "created_at", at most `limit`, with the columns the tab shows.
QList<QVariantMap> recent(int limit = 200);

// The local status of a work order and, when the server has not taken the change, its queue row.
void recordStatus(const QString &id, const QString &status, bool sent);

// Sends a status change when a server address and a token are stored, then records it locally; a
// change the server did not take waits in pending_wo_updates for the next manual synchronisation.
// Resolves with whether the server took it. Only a database failure throws.
QCoro::Task<bool> changeStatus(QString id, QString status);

// The attachments object of a row's "attachments" text: empty when the text is none, empty or not a
// JSON object.
QJsonObject attachments(const QVariant &text);
// The attachments with one more photo at the end of their "photos" list.
QJsonObject withPhoto(const QJsonObject &attachments, const QString &url, const QString &name);
void saveAttachments(const QString &id, const QJsonObject &attachments);

// Where a photo of the attachments is loaded from: a URL beginning with "http" as it is, anything else
// after the server address with no separator added.
QString photoUrl(const QString &url, const QString &serverUrl);

// The asset a work order is about, when the local register has it.
std::optional<QVariantMap> assetOf(const QVariantMap &workOrder);

} // namespace WorkOrderStore
