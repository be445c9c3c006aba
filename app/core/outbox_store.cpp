/*
 * Lists the unsent work of the five queues as items a person can read, and retries or discards the
 * ones picked. Each queue table is joined with its entries in outbox_attempts; records are
 * grouped, so one item may cover many rows, while the other queues give one item per row. An
 * item's queue and rowIds are how retry and discard find the rows again. The list and its count
 * each come in three forms: on the shared database, on a given connection, and on a worker thread
 * with its own connection.
 */
#include "core/outbox_store.h"

#include "core/database.h"
#include "core/outbox_attempts.h"
#include "core/outbox_connection.h"
#include "core/outbox_texts.h"

#include <QCoro/QCoroFuture>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

using Queue = OutboxItem::Queue;

// A sweep's rows share their write time and room; every other record kind stands alone unless two of
// it were written in the same instant for the same room.
const QString kRecordItems = uR"(
SELECT r.family, r.created_at, r.space_id, count(*) AS n, sum(r.kind = 'missing') AS missing,
       group_concat(r.id, char(31)) AS ids, min(coalesce(r.qr_code, a.qr_code, r.asset_id)) AS code,
       min(r.status) AS status, min(r.rfid_tag) AS tag, min(s.name) AS space_name,
       max(coalesce(t.tries, 0)) AS tries,
       coalesce(max(CASE WHEN t.refused = 1 THEN t.last_error END), max(t.last_error)) AS answer,
       sum(coalesce(t.refused, 0)) AS refused
FROM (SELECT rowid AS rid, id, asset_id, qr_code, status, rfid_tag, space_id, created_at,
             substr(id, 1, instr(id, '-') - 1) AS kind,
             CASE WHEN substr(id, 1, instr(id, '-') - 1) IN ('rfid', 'manual', 'missing', 'found')
                  THEN 'sweep' ELSE substr(id, 1, instr(id, '-') - 1) END AS family
      FROM offline_sweeps WHERE synced = 0) r
LEFT JOIN assets a ON a.id = r.asset_id
LEFT JOIN spaces s ON s.id = r.space_id
LEFT JOIN outbox_attempts t ON t.queue = ? AND t.item_id = r.id
GROUP BY r.family, r.created_at, r.space_id
ORDER BY r.created_at DESC, max(r.rid) DESC)"_s;

// Groups by the same family, time and room as kRecordItems, without the joins. The two must change
// together, or the count will disagree with the list. Ids rfid-1 and missing-2 with equal time and
// room make one group, and a row with a prefix outside the four makes another, so n is 2.
const QString kRecordItemCount =
    u"SELECT count(*) AS n FROM (SELECT 1 FROM offline_sweeps WHERE synced = 0 GROUP BY CASE WHEN "
    "substr(id, 1, instr(id, '-') - 1) IN ('rfid', 'manual', 'missing', 'found') THEN 'sweep' ELSE "
    "substr(id, 1, instr(id, '-') - 1) END, created_at, space_id)"_s;

// The left joins keep a result whose campaign, asset or room is not stored locally, and one that
// was never tried; those columns come back NULL, and the code falls back to the asset id.
const QString kAuditItems = uR"(
SELECT ia.id, ia.checked_at, ia.variance, c.name AS campaign, coalesce(a.qr_code, ia.asset_id) AS code,
       s.name AS space_name, t.tries, t.last_error, t.refused
FROM inventory_assignments ia
LEFT JOIN inventory_campaigns c ON c.id = ia.campaign_id
LEFT JOIN assets a ON a.id = ia.asset_id
LEFT JOIN spaces s ON s.id = ia.actual_space
LEFT JOIN outbox_attempts t ON t.queue = ? AND t.item_id = ia.id
WHERE ia.synced = 0 ORDER BY ia.checked_at DESC, ia.rowid DESC)"_s;

// Attempts are stored under the id as text, so the id is cast to match them.
const QString kCustodyItems = uR"(
SELECT p.id, p.qr_code, p.action, p.timestamp, p.payload, t.tries, t.last_error, t.refused
FROM pending_custody_actions p
LEFT JOIN outbox_attempts t ON t.queue = ? AND t.item_id = CAST(p.id AS TEXT)
ORDER BY p.timestamp DESC, p.id DESC)"_s;

const QString kWorkOrderItems = uR"(
SELECT u.id, u.work_order_id, u.new_status, u.created_at, w.title, t.tries, t.last_error, t.refused
FROM pending_wo_updates u
LEFT JOIN work_orders w ON w.id = u.work_order_id
LEFT JOIN outbox_attempts t ON t.queue = ? AND t.item_id = u.id
ORDER BY u.created_at DESC, u.id DESC)"_s;

// This queue is keyed by the work order, whose id is renamed here because `singleRowItem` reads a
// column called id.
const QString kIssueReportItems = uR"(
SELECT q.work_order_id AS id, q.body, q.created_at, w.asset_name, w.asset_qr_code, t.tries, t.last_error,
       t.refused
FROM pending_issue_reports q
LEFT JOIN work_orders w ON w.id = q.work_order_id
LEFT JOIN outbox_attempts t ON t.queue = ? AND t.item_id = q.work_order_id
ORDER BY q.created_at DESC, q.work_order_id DESC)"_s;

QString text(const QVariantMap &row, const char *column)
{
    return row.value(QLatin1String(column)).toString();
}

// Fills everything but the description. The row must have the columns id, tries, last_error and
// refused; when there is no attempts entry their NULLs read as no tries, no answer and not
// refused.
OutboxItem singleRowItem(Queue queue, const QVariantMap &row, const char *timeColumn)
{
    OutboxItem item;
    item.queue = queue;
    const QString id = text(row, "id");
    item.key = OutboxStore::queueName(queue) + u':' + id;
    item.rowIds = {id};
    item.recordedAt = text(row, timeColumn);
    item.tries = row.value(u"tries"_s).toInt();
    item.lastAnswer = text(row, "last_error");
    item.refused = row.value(u"refused"_s).toInt() == 1;
    item.refusedRows = item.refused ? 1 : 0;
    return item;
}

// The query does the grouping. Take rfid-1 with two tries and no refusal, and missing-2 with one
// try and a refusal, both of one time and room: they become a single sweep item with n 2, missing
// 1, tries 2 (the highest, not the sum) and one refused row. Its answer is the one given to
// missing-2, because a refusal's answer is preferred to that of a transient failure.
void appendRecordItems(AppDatabase &db, QList<OutboxItem> &items)
{
    const QString queue = OutboxStore::queueName(Queue::Records);
    for (const QVariantMap &row : db.query(kRecordItems, {queue})) {
        OutboxItem item;
        item.queue = Queue::Records;
        // Built from what defines the group and not from its row ids, so the key stays the same
        // when part of the group has been sent.
        item.key =
            u"%1:%2|%3|%4"_s.arg(queue, text(row, "family"), text(row, "created_at"), text(row, "space_id"));
        // Must be the separator group_concat uses in kRecordItems; otherwise a group's ids would
        // stay joined in one string that matches no row.
        item.rowIds = text(row, "ids").split(QChar(31));
        item.recordedAt = text(row, "created_at");
        item.tries = row.value(u"tries"_s).toInt();
        item.lastAnswer = text(row, "answer");
        item.refusedRows = row.value(u"refused"_s).toInt();
        // One refused row marks the whole item as refused; refusedRows keeps the exact number.
        item.refused = item.refusedRows > 0;
        RecordGroup group;
        group.family = text(row, "family");
        group.count = row.value(u"n"_s).toInt();
        group.missing = row.value(u"missing"_s).toInt();
        group.code = text(row, "code");
        group.spaceName = text(row, "space_name");
        group.status = text(row, "status");
        group.tag = text(row, "tag");
        item.description = OutboxTexts::records(group);
        items.append(item);
    }
}

void appendAuditItems(AppDatabase &db, QList<OutboxItem> &items)
{
    const QString queue = OutboxStore::queueName(Queue::Audits);
    for (const QVariantMap &row : db.query(kAuditItems, {queue})) {
        OutboxItem item = singleRowItem(Queue::Audits, row, "checked_at");
        item.description = OutboxTexts::audit(text(row, "campaign"), text(row, "code"),
                                              text(row, "space_name"), text(row, "variance"));
        items.append(item);
    }
}

void appendCustodyItems(AppDatabase &db, QList<OutboxItem> &items)
{
    const QString queue = OutboxStore::queueName(Queue::Custody);
    for (const QVariantMap &row : db.query(kCustodyItems, {queue})) {
        OutboxItem item = singleRowItem(Queue::Custody, row, "timestamp");
        const QJsonObject payload = QJsonDocument::fromJson(text(row, "payload").toUtf8()).object();
        // An unreadable payload gives an empty object and so no recipient. A recipient missing
        // from the local users table is shown by id.
        QString recipient = payload.value("toUserId"_L1).toString();
        if (!recipient.isEmpty()) {
            const auto user = db.queryOne(u"SELECT username FROM users WHERE id = ?"_s, {recipient});
            if (user) recipient = user->value(u"username"_s).toString();
        }
        item.description = OutboxTexts::custody(text(row, "action"), text(row, "qr_code"), recipient);
        items.append(item);
    }
}

void appendWorkOrderItems(AppDatabase &db, QList<OutboxItem> &items)
{
    const QString queue = OutboxStore::queueName(Queue::WorkOrders);
    for (const QVariantMap &row : db.query(kWorkOrderItems, {queue})) {
        OutboxItem item = singleRowItem(Queue::WorkOrders, row, "created_at");
        const QString title = text(row, "title");
        // With no local order, or one without a title, the order's id stands in.
        item.description = OutboxTexts::workOrder(title.isEmpty() ? text(row, "work_order_id") : title,
                                                  text(row, "new_status"));
        items.append(item);
    }
}

void appendIssueReportItems(AppDatabase &db, QList<OutboxItem> &items)
{
    const QString queue = OutboxStore::queueName(Queue::IssueReports);
    for (const QVariantMap &row : db.query(kIssueReportItems, {queue})) {
        OutboxItem item = singleRowItem(Queue::IssueReports, row, "created_at");
        const QJsonObject body = QJsonDocument::fromJson(text(row, "body").toUtf8()).object();
        // The local order may be gone (a reset); the register may still name the asset.
        QString asset = text(row, "asset_name");
        if (asset.isEmpty()) asset = text(row, "asset_qr_code");
        const QString assetId = body.value("asset_id"_L1).toString();
        // The asset's label is the first non-empty one of: the order's asset name, the order's QR
        // code, the stored asset's name, its QR code, and last the bare id from the body.
        if (asset.isEmpty()) {
            const auto stored = db.queryOne(u"SELECT name, qr_code FROM assets WHERE id = ?"_s, {assetId});
            if (stored)
                asset = text(*stored, "name").isEmpty() ? text(*stored, "qr_code") : text(*stored, "name");
        }
        item.description =
            OutboxTexts::issueReport(asset.isEmpty() ? assetId : asset, body.value("title"_L1).toString());
        items.append(item);
    }
}

// A table name cannot be bound as a parameter, so `discard` puts this one straight into its SQL;
// it must come from this fixed list and never from data.
QString tableOf(Queue queue)
{
    switch (queue) {
    case Queue::Records:
        return u"offline_sweeps"_s;
    case Queue::Audits:
        return u"inventory_assignments"_s;
    case Queue::Custody:
        return u"pending_custody_actions"_s;
    case Queue::WorkOrders:
        return u"pending_wo_updates"_s;
    case Queue::IssueReports:
        return u"pending_issue_reports"_s;
    }
    return {};
}

} // namespace

namespace OutboxStore {

// These are the names attempts are recorded under, so the result serves both as the value bound in
// the joins above and as the prefix of item keys. A name that differed from the recorded one would
// make every row look untried.
QString queueName(OutboxItem::Queue queue)
{
    switch (queue) {
    case Queue::Records:
        return QString::fromLatin1(OutboxAttempts::kRecords);
    case Queue::Audits:
        return QString::fromLatin1(OutboxAttempts::kAudits);
    case Queue::Custody:
        return QString::fromLatin1(OutboxAttempts::kCustody);
    case Queue::WorkOrders:
        return QString::fromLatin1(OutboxAttempts::kWorkOrders);
    case Queue::IssueReports:
        return QString::fromLatin1(OutboxAttempts::kIssueReports);
    }
    return {};
}

QString queueTitle(OutboxItem::Queue queue)
{
    return OutboxTexts::queueTitle(queue);
}

QList<OutboxItem> items()
{
    return items(AppDatabase::instance());
}

QList<OutboxItem> items(AppDatabase &db)
{
    QList<OutboxItem> items;
    // One read transaction, so that a push finishing meanwhile cannot show half its rows as sent.
    db.snapshot([&] {
        // Each call appends its queue behind the previous one, so the list is newest first within
        // a queue but not across queues.
        appendRecordItems(db, items);
        appendAuditItems(db, items);
        appendCustodyItems(db, items);
        appendWorkOrderItems(db, items);
        appendIssueReportItems(db, items);
    });
    return items;
}

// The whole list is built on the worker. A failure there, such as the database file having gone,
// is thrown to the awaiting caller by `valueOf`.
QCoro::Task<QList<OutboxItem>> readItems()
{
    const QFuture<OffThread::Outcome<QList<OutboxItem>>> future =
        OutboxConnection::onOwnConnection<QList<OutboxItem>>([](AppDatabase &db) { return items(db); });
    const OffThread::Outcome<QList<OutboxItem>> outcome = co_await future;
    co_return OffThread::valueOf(outcome);
}

int itemCount()
{
    return itemCount(AppDatabase::instance());
}

// Counts items, not rows: ten rows of one sweep add 1 here but 10 in `Outbox::unsentCount`. A
// single statement keeps the five counts consistent with each other.
int itemCount(AppDatabase &db)
{
    const std::optional<QVariantMap> row = db.queryOne(
        u"SELECT (%1) + (SELECT count(*) FROM inventory_assignments WHERE synced = 0)"
        " + (SELECT count(*) FROM pending_custody_actions) + (SELECT count(*) FROM pending_wo_updates)"
        " + (SELECT count(*) FROM pending_issue_reports) AS n"_s.arg(kRecordItemCount));
    return row ? row->value(u"n"_s).toInt() : 0;
}

QCoro::Task<int> countItems()
{
    const QFuture<OffThread::Outcome<int>> future =
        OutboxConnection::onOwnConnection<int>([](AppDatabase &db) { return itemCount(db); });
    const OffThread::Outcome<int> outcome = co_await future;
    co_return OffThread::valueOf(outcome);
}

// Sends nothing itself; it only lowers the refused flag so that the next push takes the rows
// again. `allowRetry` opens a transaction of its own inside this one, which makes the whole
// selection change together.
void retry(const QList<OutboxItem> &items)
{
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        for (const OutboxItem &item : items)
            OutboxAttempts::allowRetry(queueName(item.queue), item.rowIds);
    });
}

// Rows and their attempt histories go in one transaction over all the items, so a failure part-way
// does not leave a row without its history or a report without its order.
void discard(const QList<OutboxItem> &items)
{
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        for (const OutboxItem &item : items) {
            if (item.queue == Queue::IssueReports) {
                // A report that will never be sent takes its local order along: no one else would see it.
                // Status changes queued for that order would only be refused for an order the server
                // never had.
                for (const QString &id : item.rowIds) {
                    // The ids are collected before the delete, because the attempts are kept by
                    // update id and could not be found once the rows are gone.
                    QStringList updates;
                    for (const QVariantMap &row :
                         db.query(u"SELECT id FROM pending_wo_updates WHERE work_order_id = ?"_s, {id}))
                        updates.append(row.value(u"id"_s).toString());
                    db.execute(u"DELETE FROM pending_wo_updates WHERE work_order_id = ?"_s, {id});
                    OutboxAttempts::forget(queueName(Queue::WorkOrders), updates);
                    db.execute(u"DELETE FROM pending_issue_reports WHERE work_order_id = ?"_s, {id});
                    db.execute(u"DELETE FROM work_orders WHERE id = ?"_s, {id});
                }
                // Reports are queued under their work order's id, so rowIds name the attempts as
                // well.
                OutboxAttempts::forget(queueName(item.queue), item.rowIds);
                continue;
            }
            // Records and audit results that were sent are kept rows of the register; only unsent ones go.
            const bool flagged = item.queue == Queue::Records || item.queue == Queue::Audits;
            // For records this reads "DELETE FROM offline_sweeps WHERE CAST(id AS TEXT) = ? AND
            // synced = 0"; for custody it ends at the placeholder. The item may have been listed a
            // while ago: if one of its two rows has been sent since, only the other is deleted.
            // Issue reports never get here, as their branch above has already moved on.
            const QString remove = u"DELETE FROM %1 WHERE CAST(id AS TEXT) = ?%2"_s.arg(
                tableOf(item.queue), flagged ? u" AND synced = 0"_s : QString());
            for (const QString &id : item.rowIds)
                db.execute(remove, {id});
            // A history left behind would attach itself to any later row with the same id, which
            // could then start out as refused.
            OutboxAttempts::forget(queueName(item.queue), item.rowIds);
        }
    });
}

} // namespace OutboxStore
