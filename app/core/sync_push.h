#pragma once

#include "core/api_client.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QVariantMap>
#include <optional>
#include <utility>

// The offline queues and how each is sent. A failed send leaves its rows queued, with the try and the
// server's answer noted in OutboxAttempts; rows the server refused (a 4xx other than 401, 408 and 429)
// are left out of later pushes until retried. Only reading a queue can fail the caller, except the
// work-order queue, whose unreadable table skips it.
namespace SyncPush {

// offline_sweeps rows with synced = 0, in one request; marked synced when it succeeds. A refused request
// of several rows is sent again in halves, so only the refused rows stay.
QCoro::Task<> pushRecords(ApiClient client);
// inventory_assignments rows with synced = 0, the same way.
QCoro::Task<> pushAudits(ApiClient client);
// pending_custody_actions rows one by one, in table order; each is deleted once its calls succeed.
QCoro::Task<> pushCustodyActions(ApiClient client);
// The calls of one custody action, as taken online and as replayed from the queue; DISPOSE is the
// approval request, then batch-dispose of the local asset when no policy applies. False for an action
// that is not one of ours.
QCoro::Task<bool> sendCustodyAction(ApiClient client, QString action, QString qrCode, QJsonObject payload);
// Queued issue reports one by one, oldest first; each leaves the queue once the server has the order.
QCoro::Task<> pushIssueReports(ApiClient client);
// pending_wo_updates rows one by one, oldest first; each is deleted once the server accepts it.
QCoro::Task<> replayWorkOrderUpdates(ApiClient client);

// The object sent for one offline_sweeps row.
QJsonObject recordPayload(const QVariantMap &row);
// The object sent for one inventory_assignments row.
QJsonObject auditPayload(const QVariantMap &row);
// The path and body of the first request a queued custody action sends; absent for an unknown action.
std::optional<std::pair<QString, QJsonObject>> custodyRequest(const QString &action, const QString &qrCode,
                                                              const QVariant &payload);

} // namespace SyncPush
