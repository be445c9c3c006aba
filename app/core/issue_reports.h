#pragma once

#include "core/api_client.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// An issue reported from a scanned asset, turned into a new work order: the local work_orders row and
// the request that creates it on the server. Every call belongs to the UI thread.
namespace IssueReports {

// The name every attached photo is given, whatever the file's real type.
inline const QString kPhotoName = QStringLiteral("Photo.webp");

// The new work_orders row ("qrwo-{ms}" id, Medium priority, Open) for the asset; title and description
// are trimmed, `photoUrl` is the uploaded photo's address when there is one.
QVariantMap workOrderRow(const QVariantMap &asset, const QString &title, const QString &description,
                         const std::optional<QString> &photoUrl, const QString &userId);

// The body of POST /api/work-orders for a row: its seven keys, the attachments as an object.
QJsonObject requestBody(const QVariantMap &row);

// Inserts the row; throws DatabaseException when the database fails.
void store(const QVariantMap &row);

// Creates the order on the server. Resolves with whether the server took it; never throws.
QCoro::Task<bool> send(ApiClient client, QVariantMap row);

} // namespace IssueReports
