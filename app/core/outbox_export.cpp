/*
 * Turns the unsent items into a JSON list in which each one carries its state and the POST
 * requests that would send it, writes that list to a file, and reads such a file back. The items
 * come from `OutboxStore::items`, and `requestsOf` builds their requests from the same queue
 * tables, matching them by row id or item key. The asynchronous export does the same work on a
 * worker thread with its own connection.
 */
#include "core/outbox_store.h"

#include "core/database.h"
#include "core/outbox_connection.h"
#include "core/sync_push.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

using Queue = OutboxItem::Queue;

// A NULL or a column the row lacks reads as an empty string.
QString text(const QVariantMap &row, const char *column)
{
    return row.value(QLatin1String(column)).toString();
}

QJsonObject request(const QString &path, const QJsonValue &body)
{
    return {{u"method"_s, u"POST"_s}, {u"path"_s, path}, {u"body"_s, body}};
}

// The requests of every item, by item key.
QHash<QString, QJsonArray> requestsOf(AppDatabase &db, const QList<OutboxItem> &items)
{
    QHash<QString, QJsonObject> records, audits;
    // The same columns the push reads, so a maintenance check exports with its notes and items.
    for (const QVariantMap &row : db.query(u"SELECT offline_sweeps.*, d.notes, d.checklist FROM "
                                           u"offline_sweeps LEFT JOIN pm_check_details d "
                                           "ON d.queue_id = offline_sweeps.id WHERE synced = 0"_s))
        records.insert(text(row, "id"), SyncPush::recordPayload(row));
    for (const QVariantMap &row : db.query(u"SELECT * FROM inventory_assignments WHERE synced = 0"_s))
        audits.insert(text(row, "id"), SyncPush::auditPayload(row));
    // The other three queues have one row per item, so their rows are kept under the item's own
    // key, queue name and id joined by a colon: custody row 7 is "custody:7". These prefixes must
    // match `OutboxStore::queueName`, or the lookups below find nothing.
    QHash<QString, QVariantMap> singles;
    for (const QVariantMap &row :
         db.query(u"SELECT id, qr_code, action, payload FROM pending_custody_actions"_s))
        singles.insert(u"custody:"_s + text(row, "id"), row);
    for (const QVariantMap &row : db.query(u"SELECT id, work_order_id, new_status FROM pending_wo_updates"_s))
        singles.insert(u"work_orders:"_s + text(row, "id"), row);
    for (const QVariantMap &row : db.query(u"SELECT work_order_id AS id, body FROM pending_issue_reports"_s))
        singles.insert(u"issue_reports:"_s + text(row, "id"), row);

    QHash<QString, QJsonArray> requests;
    for (const OutboxItem &item : items) {
        QJsonArray list;
        if (item.queue == Queue::Records || item.queue == Queue::Audits) {
            const auto &payloads = item.queue == Queue::Records ? records : audits;
            // One request carries all rows of the item, in rowIds order; the body is an array even
            // for a single row.
            QJsonArray body;
            for (const QString &id : item.rowIds)
                body.append(payloads.value(id));
            list.append(request(item.queue == Queue::Records ? u"/api/sync/mobile-upload"_s
                                                             : u"/api/inventory/assignments"_s,
                                body));
        } else if (item.queue == Queue::Custody) {
            const QVariantMap row = singles.value(item.key);
            try {
                // A call without a value adds no request, and the item then exports only its
                // queued row.
                if (const auto call = SyncPush::custodyRequest(text(row, "action"), text(row, "qr_code"),
                                                               row.value(u"payload"_s)))
                    list.append(request(call->first, call->second));
            } catch (const std::exception &) {
                // An unreadable payload still leaves the row itself below.
            }
            list.append(QJsonObject{{u"queued"_s, QJsonObject::fromVariantMap(row)}});
        } else if (item.queue == Queue::IssueReports) {
            // The stored text is parsed so that the body is nested as JSON rather than as a quoted
            // string; text that is not a JSON object gives an empty one.
            const QByteArray body = text(singles.value(item.key), "body").toUtf8();
            list.append(request(u"/api/work-orders"_s, QJsonDocument::fromJson(body).object()));
        } else {
            const QVariantMap row = singles.value(item.key);
            list.append(request(
                u"/api/work-orders/update-status"_s,
                QJsonObject{{u"id"_s, text(row, "work_order_id")}, {u"status"_s, text(row, "new_status")}}));
        }
        requests.insert(item.key, list);
    }
    return requests;
}

} // namespace

namespace OutboxStore {

QJsonArray exportItems()
{
    return exportItems(AppDatabase::instance());
}

QJsonArray exportItems(AppDatabase &db)
{
    QList<OutboxItem> all;
    QHash<QString, QJsonArray> requests;
    // Both reads need the same snapshot: a push that removed a row between them would leave an
    // item listed without its payload. `items` opens a snapshot of its own inside this one, so the
    // call has to allow nesting.
    db.snapshot([&] {
        all = items(db);
        requests = requestsOf(db, all);
    });
    QJsonArray list;
    for (const OutboxItem &item : all) {
        list.append(QJsonObject{{u"queue"_s, queueName(item.queue)},
                                {u"key"_s, item.key},
                                {u"ids"_s, QJsonArray::fromStringList(item.rowIds)},
                                {u"description"_s, item.description},
                                {u"recordedAt"_s, item.recordedAt},
                                {u"state"_s, item.refused ? u"refused"_s : u"waiting"_s},
                                {u"tries"_s, item.tries},
                                {u"lastAnswer"_s, item.lastAnswer},
                                {u"requests"_s, requests.value(item.key)}});
    }
    return list;
}

bool exportTo(const QString &file, QString *error)
{
    return exportTo(AppDatabase::instance(), file, error);
}

bool exportTo(AppDatabase &db, const QString &file, QString *error)
{
    QSaveFile out(file);
    // The operands run left to right and stop at the first failure. QSaveFile replaces the target
    // only on commit, so an older export under the same name survives a failed open or write.
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(exportItems(db)).toJson()) < 0 ||
        !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// `error` is written after the wait, so it must stay valid until the task ends. It gets only file
// errors; a database failure on the worker is thrown again here by `valueOf`.
QCoro::Task<bool> exportToAsync(QString file, QString *error)
{
    const QFuture<OffThread::Outcome<std::pair<bool, QString>>> future =
        OutboxConnection::onOwnConnection<std::pair<bool, QString>>([file](AppDatabase &db) {
            // The worker fills its own string and returns it, so the caller's pointer is never
            // touched from the other thread.
            QString why;
            const bool written = exportTo(db, file, &why);
            return std::pair{written, why};
        });
    const OffThread::Outcome<std::pair<bool, QString>> outcome = co_await future;
    const auto [written, why] = OffThread::valueOf(outcome);
    if (!written) *error = why;
    co_return written;
}

bool readExport(const QString &file, QJsonArray *items, QString *error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &parse);
    // Only the outer array is checked, not the fields of its items. An empty file is a parse
    // error, while {"a":1} parses but is turned down as not a list; in both cases `items` keeps
    // its old value.
    if (parse.error != QJsonParseError::NoError || !document.isArray()) {
        *error = parse.error != QJsonParseError::NoError ? parse.errorString() : u"not a list of items"_s;
        return false;
    }
    *items = document.array();
    return true;
}

} // namespace OutboxStore
