/*
 * Carries out three actions of signed-in users: asking for an approval, disposing of several
 * assets and changing a work order's status. Each handler checks the body first, then does its
 * look-ups, writes and log entry in one Store::batch so that they are committed together. A return
 * inside the batch's lambda leaves only the lambda; the outcome travels out in captured variables,
 * and the reply is chosen from them afterwards.
 */
#include "approval_record.h"
#include "request_fields.h"
#include "router.h"
#include "routes.h"
#include "store.h"

#include <QJsonArray>
#include <QUuid>

using namespace RequestFields;

namespace {

void approvalRequest(RequestContext &context, Store &store)
{
    const auto body = context.jsonObject();
    if (!body) return;
    QString actionType, qrCode, error;
    if (!requiredText(*body, "actionType", &actionType, &error) ||
        !requiredText(*body, "qrCode", &qrCode, &error)) {
        context.error(400, error);
        return;
    }
    const QJsonValue payload = body->value("payload");
    // Absent and null pass as well; toObject() below turns both into an empty object for the
    // stored request.
    if (!payload.isUndefined() && !payload.isNull() && !payload.isObject()) {
        context.error(400, QStringLiteral("Field \"payload\" must be an object"));
        return;
    }
    // A manager's disposal needs no approval, so the app goes on to dispose at once; anyone else's
    // request waits for a manager.
    const bool manager = context.user().isManager();
    const bool noPolicy = manager && actionType == QLatin1String("ASSET_DISPOSE");
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool known = true;
    store.batch([&](RecordTables &tables) {
        const auto asset = tables.assetByQr(qrCode);
        known = asset.has_value();
        // Nothing has been written at this point, so an unknown QR code leaves neither a request
        // nor a log entry.
        if (!known) return;
        if (!manager)
            tables.put(Collection::Approvals,
                       ApprovalRecord::pending(requestId, actionType, *asset, context.user(),
                                               payload.toObject(), RecordTables::nowText()));
        // The log keeps the client's body plus the outcome. The inserts come after the copy, so
        // they replace members of the same names that the client sent.
        QJsonObject entry = *body;
        entry.insert("requestId", requestId);
        entry.insert("status", noPolicy ? "Approved" : "Pending");
        tables.log(QStringLiteral("approvals/request"), context.user().id, entry);
    });
    if (!known) {
        context.error(404, QStringLiteral("No asset with QR code \"%1\"").arg(qrCode));
        return;
    }
    context.reply(200, QJsonObject{{"success", true},
                                   {"requestId", requestId},
                                   {"noPolicyRequired", noPolicy},
                                   {"status", noPolicy ? "Approved" : "Pending"}});
}

void batchDispose(RequestContext &context, Store &store)
{
    const auto body = context.jsonObject();
    if (!body) return;
    if (!context.user().isManager()) {
        context.error(403, QStringLiteral("Only managers may dispose assets"));
        return;
    }
    const QJsonValue ids = body->value("assetIds");
    QStringList assetIds;
    // Entries that are not texts or are empty are dropped here, and the size comparison below
    // notices them: ["a", 7] yields one id out of two and is refused. A value that is not a list
    // reads as an empty one, so the loop does nothing.
    for (const QJsonValue &id : ids.toArray())
        if (id.isString() && !id.toString().isEmpty()) assetIds.append(id.toString());
    if (!ids.isArray() || ids.toArray().isEmpty() || assetIds.size() != ids.toArray().size()) {
        context.error(400, QStringLiteral("Field \"assetIds\" must be a non-empty list of texts"));
        return;
    }
    std::optional<QString> reason, performedBy;
    QString error;
    // Both are only checked for their type; their values reach the log as part of the body, beside
    // the signed-in user's id.
    if (!optionalText(*body, "reason", &reason, &error) ||
        !optionalText(*body, "performedBy", &performedBy, &error)) {
        context.error(400, error);
        return;
    }
    QStringList unknown;
    store.batch([&](RecordTables &tables) {
        QList<QJsonObject> assets;
        // All ids are looked up before the first write. With one unknown id among three, no asset
        // changes, nothing is logged, and the 404 can name every unknown id at once.
        for (const QString &id : assetIds) {
            if (const auto asset = tables.record(Collection::Assets, id))
                assets.append(*asset);
            else
                unknown.append(id);
        }
        if (!unknown.isEmpty()) return; // all or nothing
        // Taken once, so all assets of the request carry the same time.
        const QString now = RecordTables::nowText();
        for (QJsonObject asset : assets) {
            asset.insert("status", "Disposed");
            asset.insert("updated_at", now);
            // Storing the asset also moves it to the newest position, which is how later pulls
            // come to deliver the new status.
            tables.put(Collection::Assets, asset);
        }
        tables.log(QStringLiteral("assets/batch-dispose"), context.user().id, *body);
    });
    if (!unknown.isEmpty()) {
        context.error(404, QStringLiteral("Unknown assets: %1").arg(unknown.join(QStringLiteral(", "))));
        return;
    }
    // The count is the number of ids sent, so an id sent twice counts twice.
    context.reply(200, QJsonObject{{"success", true}, {"count", static_cast<int>(assetIds.size())}});
}

void workOrderStatus(RequestContext &context, Store &store)
{
    const auto body = context.jsonObject();
    if (!body) return;
    QString id, status, error;
    if (!requiredText(*body, "id", &id, &error) || !requiredText(*body, "status", &status, &error)) {
        context.error(400, error);
        return;
    }
    // Serves as both the found flag and the reply: it stays empty for an unknown id, and otherwise
    // holds the record as changed and stored in the batch.
    std::optional<QJsonObject> order;
    store.batch([&](RecordTables &tables) {
        order = tables.record(Collection::WorkOrders, id);
        if (!order) return;
        order->insert("status", status);
        order->insert("updated_at", RecordTables::nowText());
        tables.put(Collection::WorkOrders, *order);
        tables.log(QStringLiteral("work-orders/update-status"), context.user().id, *body);
    });
    if (!order) {
        context.error(404, QStringLiteral("No work order \"%1\"").arg(id));
        return;
    }
    context.reply(200, QJsonObject{{"success", true}, {"workOrder", *order}});
}

} // namespace

// The handlers hold the store by reference, so it must outlive the router.
void addActionRoutes(Router &router, Store &store)
{
    router.post(QStringLiteral("/api/approvals/request"), Access::User,
                [&store](RequestContext &context) { approvalRequest(context, store); });
    router.post(QStringLiteral("/api/assets/batch-dispose"), Access::User,
                [&store](RequestContext &context) { batchDispose(context, store); });
    router.post(QStringLiteral("/api/work-orders/update-status"), Access::User,
                [&store](RequestContext &context) { workOrderStatus(context, store); });
}
