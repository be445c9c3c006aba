/*
 * Reads and changes work orders in the local database and passes status changes on to the server.
 * A status change tries the server first and is then recorded locally in either case, with a queue
 * row added when the server did not take it. Attachments are kept as JSON text: they are parsed
 * into an object, extended as a copy and written back whole.
 */
#include "core/work_order_store.h"

#include "core/database.h"
#include "core/errors.h"
#include "core/sync_runner.h"
#include "core/time_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWorkOrders, "velquin.workorders")

namespace {

const QString kRecent = QStringLiteral(
    "SELECT id, asset_id, asset_name, title, description, priority, status, created_at, attachments "
    "FROM work_orders ORDER BY created_at DESC LIMIT ?");
const QString kSetStatus = QStringLiteral("UPDATE work_orders SET status = ?, updated_at = ? WHERE id = ?");
const QString kQueueStatus =
    QStringLiteral("INSERT OR REPLACE INTO pending_wo_updates (id, work_order_id, new_status, created_at) "
                   "VALUES (?, ?, ?, ?)");
const QString kSetAttachments =
    QStringLiteral("UPDATE work_orders SET attachments = ?, updated_at = ? WHERE id = ?");
const QString kAsset = QStringLiteral("SELECT * FROM assets WHERE id = ?");

} // namespace

namespace WorkOrderStore {

const QStringList &statuses()
{
    static const QStringList list{QStringLiteral("Open"),           QStringLiteral("In Progress"),
                                  QStringLiteral("Awaiting Parts"), QStringLiteral("Completed"),
                                  QStringLiteral("Resolved"),       QStringLiteral("Closed")};
    return list;
}

QList<QVariantMap> recent(int limit)
{
    return AppDatabase::instance().query(kRecent, {limit});
}

void recordStatus(const QString &id, const QString &status, bool sent)
{
    AppDatabase &db = AppDatabase::instance();
    // One timestamp serves both rows, and the transaction keeps them together: a failure cannot
    // leave a changed status without the queue row that would send it later.
    const QString now = TimeUtil::nowIso();
    db.transaction([&] {
        db.execute(kSetStatus, {status, now, id});
        // Ids shorter than the usual eight characters go into the queue id whole.
        if (!sent) db.execute(kQueueStatus, {TimeUtil::queueId(QStringLiteral("wo"), id), id, status, now});
    });
}

QCoro::Task<bool> changeStatus(QString id, QString status)
{
    // Stays false when no client is stored or when the request throws, and both cases lead to a
    // queue row. It turns true only once the post has returned.
    bool sent = false;
    try {
        const std::optional<ApiClient> client = co_await SyncRunner::storedClient();
        if (client) {
            const QJsonObject body{{QStringLiteral("id"), id}, {QStringLiteral("status"), status}};
            const QString path = QStringLiteral("/api/work-orders/update-status");
            const QJsonValue value(body);
            ApiClient api = *client;
            co_await api.post(path, value);
            sent = true;
        }
    } catch (const std::exception &error) {
        qCDebug(lcWorkOrders).noquote() << "status of" << id << "queued:" << errorText(error);
    }
    // Stands outside the try block so that a database failure reaches the caller instead of being
    // logged as a failed request.
    recordStatus(id, status, sent);
    co_return sent;
}

// Text that is not valid JSON parses to a null document, which is no object, so it gives an empty
// result instead of an error.
QJsonObject attachments(const QVariant &text)
{
    if (text.isNull() || !text.isValid()) return {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toString().toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

QJsonObject withPhoto(const QJsonObject &attachments, const QString &url, const QString &name)
{
    QJsonObject result = attachments;
    // A missing "photos" key, or one that holds no array, starts an empty list. The other keys are
    // kept and the caller's object stays unchanged, so the result must be passed to
    // saveAttachments to last.
    QJsonArray photos = attachments.value(QStringLiteral("photos")).toArray();
    photos.append(QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("name"), name}});
    result.insert(QStringLiteral("photos"), photos);
    return result;
}

void saveAttachments(const QString &id, const QJsonObject &attachments)
{
    // Replaces the stored text completely: keys absent from the given object are lost, so start
    // from the row's current attachments.
    const QString text = QString::fromUtf8(QJsonDocument(attachments).toJson(QJsonDocument::Compact));
    AppDatabase::instance().execute(kSetAttachments, {text, TimeUtil::nowIso(), id});
}

QString photoUrl(const QString &url, const QString &serverUrl)
{
    return url.startsWith(QLatin1String("http")) ? url : serverUrl + url;
}

std::optional<QVariantMap> assetOf(const QVariantMap &workOrder)
{
    return AppDatabase::instance().queryOne(kAsset, {workOrder.value(QStringLiteral("asset_id"))});
}

} // namespace WorkOrderStore
