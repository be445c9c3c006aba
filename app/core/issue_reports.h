#pragma once

#include "core/api_client.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// An issue reported from a scanned asset, turned into a new work order: the local work_orders row and
// the request that creates it on the server. The request waits in pending_issue_reports until the server
// takes it, so a report made offline is not lost. Every call belongs to the UI thread.
namespace IssueReports {

// The name every attached photo is given, whatever the file's real type.
inline const QString kPhotoName = QStringLiteral("Photo.webp");

// The new work_orders row ("qrwo-{ms}" id, Medium priority, Open) for the asset; title and description
// are trimmed, `photoUrl` is the uploaded photo's address when there is one.
QVariantMap workOrderRow(const QVariantMap &asset, const QString &title, const QString &description,
                         const std::optional<QString> &photoUrl, const QString &userId);

// The body of POST /api/work-orders for a row: its seven keys, the attachments as an object.
QJsonObject requestBody(const QVariantMap &row);

// Inserts the row and queues its request, both or neither; throws DatabaseException when the database
// fails.
void store(const QVariantMap &row);

// Sends the row's queued request now. Resolves with whether the server took it; never throws.
QCoro::Task<bool> send(ApiClient client, QVariantMap row);

// One queued request: the work order it creates and the body exactly as it will be sent.
struct Queued {
    QString workOrderId;
    QJsonObject body;
};

// The queued requests a push sends, oldest first: refused ones wait for a person's retry.
QList<Queued> queued();
// Posts one queued request. A 2xx (also the answer to a repeat the server already has) removes it; a
// failure is noted by the outbox rules and the request stays. Resolves with whether it was taken;
// throws nothing but a failure to write the database.
QCoro::Task<bool> deliver(ApiClient client, QString workOrderId, QJsonObject body);

} // namespace IssueReports
