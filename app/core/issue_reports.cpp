/*
 * Stores a reported issue as a local work order together with the request that will create it on
 * the server, and delivers that request now or later. store() writes both, send() tries a fresh
 * row at once, and queued() lists what is left for later calls of deliver(). A successful post
 * removes the queue entry and its history of attempts. A failed one leaves the entry in place, and
 * OutboxAttempts records the failure unless it concerns the session.
 */
#include "core/issue_reports.h"

#include "core/database.h"
#include "core/errors.h"
#include "core/outbox_attempts.h"
#include "core/time_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIssueReports, "velquin.issues")

using namespace Qt::StringLiterals;

namespace {

// Names this queue in OutboxAttempts; forgetting, recording and filtering must all use the same
// value.
const QString kQueue = QString::fromLatin1(OutboxAttempts::kIssueReports);

const QString kInsert = QStringLiteral(
    "INSERT INTO work_orders (id, asset_id, asset_name, asset_rfid_tag, asset_qr_code, title, description, "
    "priority, status, assigned_to, created_at, updated_at, attachments) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// store() binds values in this order, so it must match the column list of kInsert one for one, 13
// in each.
const char *const kRowColumns[] = {
    "id",       "asset_id", "asset_name",  "asset_rfid_tag", "asset_qr_code", "title",      "description",
    "priority", "status",   "assigned_to", "created_at",     "updated_at",    "attachments"};

const QString kEnqueue =
    u"INSERT INTO pending_issue_reports (work_order_id, body, created_at) VALUES (?, ?, ?)"_s;

// The server has the order: the request and its history go.
void dequeue(const QString &workOrderId)
{
    AppDatabase &db = AppDatabase::instance();
    // One transaction covers both deletions, so no history of attempts is left behind for a
    // request that is gone.
    db.transaction([&] {
        db.execute(u"DELETE FROM pending_issue_reports WHERE work_order_id = ?"_s, {workOrderId});
        OutboxAttempts::forget(kQueue, {workOrderId});
    });
}

void noteFailure(const QString &workOrderId, const std::exception &error)
{
    const OutboxAttempts::Failure failure = OutboxAttempts::classify(error);
    // A session failure says nothing about the request itself, so it does not count as a try.
    if (failure == OutboxAttempts::Failure::Session) return;
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        // A delivery that overlapped this one may have been taken and removed the request meanwhile; a
        // try noted now would outlive it.
        if (!db.queryOne(u"SELECT 1 FROM pending_issue_reports WHERE work_order_id = ?"_s, {workOrderId}))
            return;
        // The last argument is true only for a refusal. queued() leaves out entries held as
        // refused, while other failures do not set that mark.
        OutboxAttempts::recordFailure(kQueue, {workOrderId}, OutboxAttempts::plainAnswer(error),
                                      failure == OutboxAttempts::Failure::Refusal);
    });
}

// Returns an empty string that is not null. Qt SQL makes a difference between the two when
// binding, and a null QString would be stored as NULL.
QString textOrEmpty(const QVariantMap &asset, const char *column)
{
    const QVariant value = asset.value(QLatin1String(column));
    return value.isNull() ? QStringLiteral("") : value.toString();
}

} // namespace

namespace IssueReports {

QVariantMap workOrderRow(const QVariantMap &asset, const QString &title, const QString &description,
                         const std::optional<QString> &photoUrl, const QString &userId)
{
    // Without a photo the array stays empty, but "photos" and "documents" are both still present
    // in the attachments.
    QJsonArray photos;
    if (photoUrl)
        photos.append(QJsonObject{{QStringLiteral("url"), *photoUrl}, {QStringLiteral("name"), kPhotoName}});
    const QJsonObject attachments{{QStringLiteral("photos"), photos},
                                  {QStringLiteral("documents"), QJsonArray()}};
    // Read once, so that created_at and updated_at of a new order are identical.
    const QString now = TimeUtil::nowIso();
    return {
        {QStringLiteral("id"), TimeUtil::queueId(QStringLiteral("qrwo"))},
        {QStringLiteral("asset_id"), asset.value(QStringLiteral("id")).toString()},
        {QStringLiteral("asset_name"), textOrEmpty(asset, "name")},
        {QStringLiteral("asset_rfid_tag"), textOrEmpty(asset, "rfid_tag")},
        {QStringLiteral("asset_qr_code"), textOrEmpty(asset, "qr_code")},
        {QStringLiteral("title"), title.trimmed()},
        {QStringLiteral("description"), description.trimmed()},
        {QStringLiteral("priority"), QStringLiteral("Medium")},
        {QStringLiteral("status"), QStringLiteral("Open")},
        {QStringLiteral("assigned_to"), userId},
        {QStringLiteral("created_at"), now},
        {QStringLiteral("updated_at"), now},
        {QStringLiteral("attachments"),
         QString::fromUtf8(QJsonDocument(attachments).toJson(QJsonDocument::Compact))},
    };
}

// Picks the part of a row that the server is sent. Status, timestamps and the copied asset name
// and tags stay local, while the locally made id goes along, so both sides know the order by the
// same id.
QJsonObject requestBody(const QVariantMap &row)
{
    QJsonObject body;
    for (const char *key : {"id", "asset_id", "title", "description", "priority", "assigned_to"})
        body.insert(QLatin1String(key), row.value(QLatin1String(key)).toString());
    // The row holds the attachments as JSON text. Parsing it back nests them in the body as an
    // object rather than a quoted string; text that does not parse gives an empty object.
    const QByteArray attachments = row.value(QStringLiteral("attachments")).toString().toUtf8();
    body.insert(QStringLiteral("attachments"), QJsonDocument::fromJson(attachments).object());
    return body;
}

void store(const QVariantMap &row)
{
    QVariantList values;
    for (const char *column : kRowColumns)
        values.append(row.value(QLatin1String(column)));
    const QString id = row.value(u"id"_s).toString();
    // The body is fixed at this moment, so a later delivery from the queue sends the order as it
    // was reported, whatever happens to the local row since.
    const QString body = QString::fromUtf8(QJsonDocument(requestBody(row)).toJson(QJsonDocument::Compact));
    AppDatabase &db = AppDatabase::instance();
    // Both inserts share a transaction, so a work order is not left without the request that sends
    // it. The queue entry takes the row's created_at, which queued() sorts by.
    db.transaction([&] {
        db.execute(kInsert, values);
        db.execute(kEnqueue, {id, body, row.value(u"created_at"_s)});
    });
}

// Meant for a row already passed to store(): deliver() removes or marks the queue entry with this
// id, and without an entry a failure would leave nothing to retry.
QCoro::Task<bool> send(ApiClient client, QVariantMap row)
{
    const QString id = row.value(u"id"_s).toString();
    const QJsonObject body = requestBody(row);
    const bool taken = co_await deliver(std::move(client), id, body);
    co_return taken;
}

QList<Queued> queued()
{
    // Oldest first, with the id settling equal times so that the order is stable. The query text
    // has no placeholder of its own; the bound queue name belongs to the condition that
    // notRefused() inserts.
    const QList<QVariantMap> rows = AppDatabase::instance().query(
        u"SELECT work_order_id, body FROM pending_issue_reports WHERE %1 ORDER BY created_at, work_order_id"_s
            .arg(OutboxAttempts::notRefused(u"work_order_id"_s)),
        {kQueue});
    QList<Queued> list;
    list.reserve(rows.size());
    for (const QVariantMap &row : rows)
        list.append({row.value(u"work_order_id"_s).toString(),
                     QJsonDocument::fromJson(row.value(u"body"_s).toString().toUtf8()).object()});
    return list;
}

// Returns true once the post succeeds, and turns a failed post into false instead of throwing. The
// parameters are taken by value because the coroutine may be suspended long after the caller's own
// variables are gone.
QCoro::Task<bool> deliver(ApiClient client, QString workOrderId, QJsonObject body)
{
    const QString path = u"/api/work-orders"_s;
    const QJsonValue value = body;
    try {
        co_await client.post(path, value);
    } catch (const std::exception &error) {
        qCDebug(lcIssueReports).noquote()
            << "work order" << workOrderId << "not created on the server, stays queued:" << errorText(error);
        noteFailure(workOrderId, error);
        co_return false;
    } catch (...) {
        // Something that is not a std::exception cannot be classified, so no try is recorded and
        // the entry simply stays queued.
        qCDebug(lcIssueReports).noquote() << "work order" << workOrderId << "not created, stays queued";
        co_return false;
    }
    // Placed after the try block so that a database error here is not mistaken for a failed post
    // and recorded as one.
    dequeue(workOrderId);
    co_return true;
}

} // namespace IssueReports
