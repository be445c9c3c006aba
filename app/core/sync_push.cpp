/*
 * Sends what is queued in the local database to the server and settles each row by the outcome.
 * Sweeps and audits go out in batches through sendBatch, which keeps the sent rows and sets their
 * synced flag; custody actions and work-order updates go one by one and their rows are deleted
 * once sent; issue reports are handed to IssueReports::deliver. The queue queries leave out rows
 * that OutboxAttempts holds as refused. A row and its attempt record change in one transaction
 * after a successful send, while a failed send leaves the row queued for OutboxAttempts to judge.
 */
#include "core/sync_push.h"

#include "core/database.h"
#include "core/errors.h"
#include "core/issue_reports.h"
#include "core/outbox_attempts.h"
#include "core/pm_checks.h"
#include "core/settings_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace {

// A column value as JSON: NULL becomes null, text stays text, numbers stay numbers.
QJsonValue jsonOf(const QVariant &value)
{
    // SQL NULL has to arrive as an invalid QVariant to become null; a typed but null string would
    // take the text branch and go out as "".
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QJsonValue::Null;
    case QMetaType::QString:
        return value.toString();
    // Both integer types go in as 64-bit integers rather than doubles, so large ids are not
    // rounded.
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return QJsonValue::fromVariant(value);
    }
}

// A payload member as sent on: a missing member goes out as null rather than disappearing.
QJsonValue member(const QJsonObject &object, QLatin1String key)
{
    // Inserting an undefined value into a QJsonObject removes the key, so undefined has to be
    // turned into null first.
    const QJsonValue value = object.value(key);
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// A NULL column and a stored JSON null both give an empty object; anything else that is not
// exactly one JSON object throws FormatException.
QJsonObject decodePayload(const QVariant &column)
{
    if (column.isNull()) return {};
    // Wrapped in a list so that a stored JSON null reads like a missing payload.
    QJsonParseError error;
    // The size check catches what the wrapping would let through: empty text becomes [] with no
    // element, and 1,2 becomes [1,2] with two, and both are rejected.
    const QJsonDocument document = QJsonDocument::fromJson("[" + column.toString().toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        throw FormatException(u"payload is not JSON: %1"_s.arg(error.errorString()));
    const QJsonValue payload = document.array().first();
    if (payload.isNull()) return {};
    if (!payload.isObject()) throw FormatException(u"payload is not a JSON object"_s);
    return payload.toObject();
}

using PayloadOf = QJsonObject (*)(const QVariantMap &);

// Ids are passed to OutboxAttempts as text, whatever type the id column has.
QStringList idsOf(const QList<QVariantMap> &rows)
{
    QStringList ids;
    ids.reserve(rows.size());
    for (const QVariantMap &row : rows)
        ids.append(row.value(u"id"_s).toString());
    return ids;
}

// Only the rows that went out: rows queued meanwhile wait for the next push.
void markSent(const QString &table, const QString &queue, const QList<QVariantMap> &rows)
{
    AppDatabase &db = AppDatabase::instance();
    const QString update = u"UPDATE %1 SET synced = 1 WHERE id = ?"_s.arg(table);
    // The flag and the attempt records change together, so a sent row cannot keep an old failure,
    // nor an unsent one lose it. The table name is put in with arg because SQL cannot bind names;
    // the ids are bound.
    db.transaction([&] {
        for (const QVariantMap &row : rows)
            db.execute(update, {row.value(u"id"_s)});
        OutboxAttempts::forget(queue, idsOf(rows));
    });
}

// Sends rows in one request and marks them sent. When the server refuses several rows, they go again in
// halves, down to single rows, so that the good ones arrive and only the refused ones stay queued.
QCoro::Task<> sendBatch(ApiClient client, QString queue, QString table, QString path, QList<QVariantMap> rows,
                        PayloadOf payload)
{
    // The arguments are taken by value, so rows, queue and path live in the coroutine's frame
    // while the post is awaited and are still there for markSent and for the halves.
    QJsonArray body;
    for (const QVariantMap &row : std::as_const(rows))
        body.append(payload(row));
    // co_await is not allowed inside a catch handler, so the handler only decides on the split and
    // the halves are sent after it.
    bool split = false;
    try {
        co_await client.post(path, body);
        markSent(table, queue, rows);
        qCDebug(lcSync) << "pushed" << rows.size() << "rows of" << table;
        co_return;
    } catch (const std::exception &error) {
        const OutboxAttempts::Failure failure = OutboxAttempts::classify(error);
        // Only a refusal of several rows is split, and nothing is recorded then, because the
        // halves record their own results. A session failure is neither split nor recorded. Any
        // other failure is recorded for the whole batch, without the refusal mark.
        split = failure == OutboxAttempts::Failure::Refusal && rows.size() > 1;
        if (!split && failure != OutboxAttempts::Failure::Session)
            OutboxAttempts::recordFailure(queue, idsOf(rows), OutboxAttempts::plainAnswer(error),
                                          failure == OutboxAttempts::Failure::Refusal);
        qCDebug(lcSync).noquote() << "push of" << rows.size() << "rows of" << table
                                  << "failed:" << errorText(error);
    } catch (...) {
        qCDebug(lcSync) << "push of" << table << "failed, rows stay queued";
    }
    if (!split) co_return;
    // At least two rows are left here, so neither half is empty and the recursion ends at single
    // rows. With five rows of which the fourth is bad, the batches are 1-5, 1-2, 3-5, 3, 4-5, 4
    // and 5: seven posts, after which only row 4 stays queued. The halves go one after the other,
    // which keeps the row order.
    const qsizetype half = rows.size() / 2;
    QList<QVariantMap> first = rows.first(half);
    QList<QVariantMap> second = rows.sliced(half);
    co_await sendBatch(client, queue, table, path, std::move(first), payload);
    co_await sendBatch(client, queue, table, path, std::move(second), payload);
}

// A per-row send failed: the row stays queued with the answer, unless the sign-in was at fault.
void recordRowFailure(const QString &queue, const QString &id, const std::exception &error)
{
    const OutboxAttempts::Failure failure = OutboxAttempts::classify(error);
    if (failure == OutboxAttempts::Failure::Session) return;
    OutboxAttempts::recordFailure(queue, {id}, OutboxAttempts::plainAnswer(error),
                                  failure == OutboxAttempts::Failure::Refusal);
}

// The request of an action that needs one call; nothing for DISPOSE and for actions we do not know.
std::optional<std::pair<QString, QJsonObject>> singleCallRequest(const QString &action, const QString &qrCode,
                                                                 const QJsonObject &payload)
{
    // The action's name in lower case is the last part of the path, so ACCEPT goes to
    // /api/custody/accept. These three send the QR code alone and ignore the payload.
    if (action == "ACCEPT"_L1 || action == "REJECT"_L1 || action == "RETURN"_L1)
        return std::pair(u"/api/custody/"_s + action.toLower(), QJsonObject{{u"qrCode"_s, qrCode}});
    // Only these two payload members are sent on; others are dropped, and a missing one goes out
    // as null.
    if (action == "TRANSFER"_L1)
        return std::pair(u"/api/custody/transfer"_s,
                         QJsonObject{{u"qrCode"_s, qrCode},
                                     {u"toUserId"_s, member(payload, "toUserId"_L1)},
                                     {u"notes"_s, member(payload, "notes"_L1)}});
    return std::nullopt;
}

// Asked separately from singleCallRequest because a disposal may need a second call that depends
// on the first reply.
bool isDispose(const QString &action)
{
    return action == "DISPOSE"_L1;
}

// The payload is nested whole, unlike a transfer's. sendCustodyAction and custodyRequest share
// this body, so both describe the same request.
QJsonObject approvalBody(const QString &qrCode, const QJsonObject &payload)
{
    return {{u"actionType"_s, u"ASSET_DISPOSE"_s}, {u"qrCode"_s, qrCode}, {u"payload"_s, payload}};
}

// Only a JSON true counts. A reply that is no object, lacks the member, or holds 1 or "true"
// leaves the disposal with the approval request.
bool noPolicyRequired(const QJsonValue &reply)
{
    return reply.isObject() && reply.toObject().value("noPolicyRequired"_L1) == QJsonValue(true);
}

// If several assets share the QR code, the one with the lowest rowid is taken. The id stays a
// QVariant so that jsonOf can send it with its stored type.
std::optional<QVariant> localAssetId(const QString &qrCode)
{
    const auto asset = AppDatabase::instance().queryOne(
        u"SELECT id FROM assets WHERE qr_code = ? ORDER BY rowid LIMIT 1"_s, {qrCode});
    if (!asset) return std::nullopt;
    return asset->value(u"id"_s);
}

// A batch of one asset. The default reason replaces a missing or null one only; an empty text is
// sent as it is.
QJsonObject batchDisposeBody(const QVariant &assetId, const QJsonObject &payload, const QString &userId)
{
    const QJsonValue reason = payload.value("reason"_L1);
    return {{u"assetIds"_s, QJsonArray{jsonOf(assetId)}},
            {u"reason"_s, reason.isUndefined() || reason.isNull() ? QJsonValue(u"Disposed"_s) : reason},
            {u"performedBy"_s, userId}};
}

} // namespace

namespace SyncPush {

// False when the action is not one we know: nothing is sent and a queued row is kept, so that nothing
// recorded is thrown away.
QCoro::Task<bool> sendCustodyAction(ApiClient client, QString action, QString qrCode, QJsonObject payload)
{
    // A failed post throws out of this coroutine, so the return value false is left for unknown
    // actions alone.
    if (const auto request = singleCallRequest(action, qrCode, payload)) {
        co_await client.post(request->first, request->second);
        co_return true;
    }
    if (!isDispose(action)) co_return false;

    const QJsonValue reply = co_await client.post(u"/api/approvals/request"_s, approvalBody(qrCode, payload));
    // Without noPolicyRequired the approval request is all there is to send; with it, the disposal
    // itself follows as a second call.
    if (!noPolicyRequired(reply)) co_return true;
    const std::optional<QVariant> assetId = localAssetId(qrCode);
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    if (!assetId || !userId) {
        qCDebug(lcSync) << "disposal needs no approval, but no batch dispose:"
                        << (assetId ? "no user id stored" : "asset not stored locally");
        // Ends after the first call but still reports true, so pushCustodyActions removes the row.
        co_return true;
    }
    // A failure here throws, so a queued row is kept and its next attempt starts over with the
    // approval request.
    co_await client.post(u"/api/assets/batch-dispose"_s, batchDisposeBody(*assetId, payload, *userId));
    co_return true;
}

// Column names serve as JSON keys, and a column the row lacks goes out as null.
QJsonObject recordPayload(const QVariantMap &row)
{
    QJsonObject object;
    for (const char *column :
         {"asset_id", "scanned_at", "rfid_tag", "qr_code", "status", "space_id", "scanned_by", "photo_url"})
        object.insert(QLatin1String(column), jsonOf(row.value(QLatin1String(column))));
    const QVariant tag = row.value(u"rfid_tag"_s);
    // A NULL tag means no change of tag and gives false; "CLEAR" or an empty text gives true; any
    // other tag gives false. The rfid_tag member still carries the stored text.
    const bool unassign = !tag.isNull() && (tag.toString() == "CLEAR"_L1 || tag.toString().isEmpty());
    object.insert("unassign_tag"_L1, unassign);
    // A maintenance check's notes and items travel with its record; servers that do not know them ignore
    // them.
    if (const QVariant checklist = row.value(u"checklist"_s); !checklist.isNull()) {
        // NULL notes become empty text here, not null as with the columns above.
        object.insert("notes"_L1, row.value(u"notes"_s).toString());
        object.insert("checklist"_L1, PmChecks::toJson(PmChecks::fromJson(checklist.toString())));
    }
    return object;
}

QJsonObject auditPayload(const QVariantMap &row)
{
    QJsonObject object;
    for (const char *column : {"campaign_id", "asset_id", "auditor_id", "actual_space", "notes"})
        object.insert(QLatin1String(column), jsonOf(row.value(QLatin1String(column))));
    const QVariant variance = row.value(u"variance"_s);
    // A NULL variance is sent as the text "None", while the other columns go out as null.
    object.insert("variance"_L1, variance.isNull() ? QJsonValue(u"None"_s) : jsonOf(variance));
    return object;
}

std::optional<std::pair<QString, QJsonObject>> custodyRequest(const QString &action, const QString &qrCode,
                                                              const QVariant &payload)
{
    // Builds the request without sending it; for a disposal that is the first call only. The
    // payload is decoded before the action is looked at, so a malformed one throws even for an
    // action that does not use it.
    const QJsonObject decoded = decodePayload(payload);
    if (isDispose(action)) return std::pair(u"/api/approvals/request"_s, approvalBody(qrCode, decoded));
    return singleCallRequest(action, qrCode, decoded);
}

QCoro::Task<> pushRecords(ApiClient client)
{
    // The left join keeps sweeps without check details; their checklist is NULL and recordPayload
    // leaves it out. The clause from notRefused holds the one placeholder, bound to the queue's
    // name.
    QList<QVariantMap> rows = AppDatabase::instance().query(
        u"SELECT offline_sweeps.*, d.notes, d.checklist FROM offline_sweeps LEFT JOIN pm_check_details d "
        "ON d.queue_id = offline_sweeps.id WHERE synced = 0 AND %1 ORDER BY offline_sweeps.rowid"_s.arg(
            OutboxAttempts::notRefused(u"offline_sweeps.id"_s)),
        {QString::fromLatin1(OutboxAttempts::kRecords)});
    if (rows.isEmpty()) co_return;
    co_await sendBatch(std::move(client), QString::fromLatin1(OutboxAttempts::kRecords), u"offline_sweeps"_s,
                       u"/api/sync/mobile-upload"_s, std::move(rows), recordPayload);
}

QCoro::Task<> pushAudits(ApiClient client)
{
    // Whole rows are read, but auditPayload picks the columns that are sent.
    QList<QVariantMap> rows = AppDatabase::instance().query(
        u"SELECT * FROM inventory_assignments WHERE synced = 0 AND %1 ORDER BY rowid"_s.arg(
            OutboxAttempts::notRefused(u"id"_s)),
        {QString::fromLatin1(OutboxAttempts::kAudits)});
    if (rows.isEmpty()) co_return;
    co_await sendBatch(std::move(client), QString::fromLatin1(OutboxAttempts::kAudits),
                       u"inventory_assignments"_s, u"/api/inventory/assignments"_s, std::move(rows),
                       auditPayload);
}

QCoro::Task<> pushCustodyActions(ApiClient client)
{
    const QString queue = QString::fromLatin1(OutboxAttempts::kCustody);
    const QList<QVariantMap> rows = AppDatabase::instance().query(
        u"SELECT id, qr_code, action, payload FROM pending_custody_actions WHERE %1 ORDER BY id"_s.arg(
            OutboxAttempts::notRefused(u"id"_s)),
        {queue});
    // The list is read once, so actions queued during the loop wait for the next push. Each send
    // is awaited before the next, which keeps the actions in id order, and a failed one does not
    // stop those behind it.
    for (const QVariantMap &row : rows) {
        const QVariant id = row.value(u"id"_s);
        const QString action = row.value(u"action"_s).toString();
        try {
            // Decoded inside the try, so that a malformed payload counts as this row's failure and
            // the loop goes on.
            const QJsonObject payload = decodePayload(row.value(u"payload"_s));
            const bool sent =
                co_await sendCustodyAction(client, action, row.value(u"qr_code"_s).toString(), payload);
            if (!sent) {
                qCWarning(lcSync).noquote() << "queued custody action" << id.toLongLong()
                                            << "has unknown action" << action << "; kept, not sent";
                // Recorded with the same mark as a server's refusal; the continue skips the delete
                // below.
                OutboxAttempts::recordFailure(queue, {id.toString()},
                                              u"This app cannot send a \"%1\" action."_s.arg(action), true);
                continue;
            }
            AppDatabase &db = AppDatabase::instance();
            db.transaction([&] {
                db.execute(u"DELETE FROM pending_custody_actions WHERE id = ?"_s, {id});
                OutboxAttempts::forget(queue, {id.toString()});
            });
        } catch (const std::exception &error) {
            recordRowFailure(queue, id.toString(), error);
            qCDebug(lcSync).noquote() << "custody action" << id.toLongLong() << action
                                      << "not sent, stays queued:" << errorText(error);
        } catch (...) {
            qCDebug(lcSync) << "custody action" << id.toLongLong() << "not sent, stays queued";
        }
    }
}

QCoro::Task<> pushIssueReports(ApiClient client)
{
    const QList<IssueReports::Queued> reports = IssueReports::queued();
    for (const IssueReports::Queued &report : reports) {
        // Copies that live in this coroutine's frame across the await. There is no try here, so an
        // exception from deliver would end the loop and reach the caller.
        const QString id = report.workOrderId;
        const QJsonObject body = report.body;
        co_await IssueReports::deliver(client, id, body);
    }
}

QCoro::Task<> replayWorkOrderUpdates(ApiClient client)
{
    const QString queue = QString::fromLatin1(OutboxAttempts::kWorkOrders);
    QList<QVariantMap> rows;
    // An unreadable queue only ends this step; the caller sees no exception from it.
    try {
        // Oldest first, with id settling equal times, so that of two updates to one work order the
        // later status is posted last.
        rows = AppDatabase::instance().query(
            u"SELECT id, work_order_id, new_status FROM pending_wo_updates WHERE %1 ORDER BY created_at, id"_s
                .arg(OutboxAttempts::notRefused(u"id"_s)),
            {queue});
    } catch (const std::exception &error) {
        qCDebug(lcSync).noquote() << "work-order queue unreadable, not replayed:" << errorText(error);
        co_return;
    }
    for (const QVariantMap &row : std::as_const(rows)) {
        QJsonObject body;
        body.insert("id"_L1, row.value(u"work_order_id"_s).toString());
        body.insert("status"_L1, row.value(u"new_status"_s).toString());
        try {
            co_await client.post(u"/api/work-orders/update-status"_s, body);
            AppDatabase &db = AppDatabase::instance();
            db.transaction([&] {
                // Deleted by the queue row's own id, not the work order's, so other updates
                // waiting for the same work order stay queued.
                db.execute(u"DELETE FROM pending_wo_updates WHERE id = ?"_s, {row.value(u"id"_s)});
                OutboxAttempts::forget(queue, {row.value(u"id"_s).toString()});
            });
        } catch (const std::exception &error) {
            recordRowFailure(queue, row.value(u"id"_s).toString(), error);
            qCDebug(lcSync).noquote() << "work-order update" << row.value(u"id"_s).toString()
                                      << "stays queued:" << errorText(error);
        }
    }
}

} // namespace SyncPush
