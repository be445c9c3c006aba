/*
 * Lists the requests waiting for a decision and records the decisions. ApprovalRecord::decides
 * guards both endpoints: other users get an empty list, but a 403 when they try to decide. A
 * request leaves "Pending" once, and an approved ASSET_DISPOSE marks its asset as disposed in the
 * same batch, so the two changes are committed together.
 */
#include "approval_record.h"
#include "request_fields.h"
#include "router.h"
#include "routes.h"
#include "store.h"

#include <QJsonArray>

using namespace RequestFields;

namespace {

// Every pending request waits for any manager: the policy here has one stage.
void list(RequestContext &context, Store &store)
{
    QJsonArray requests;
    if (ApprovalRecord::decides(context.user())) {
        store.batch([&](RecordTables &tables) {
            // findBy looks only at indexed members, so "status" has to remain one for approvals.
            for (const QJsonObject &request :
                 tables.findBy(Collection::Approvals, QStringLiteral("status"), QStringLiteral("Pending")))
                requests.append(request);
        });
    }
    context.reply(200, QJsonObject{{"requests", requests}});
}

void decision(RequestContext &context, Store &store)
{
    const auto body = context.jsonObject();
    if (!body) return;
    QString requestId, stageId, decided, error;
    std::optional<QString> notes;
    if (!requiredText(*body, "requestId", &requestId, &error) ||
        !requiredText(*body, "stageId", &stageId, &error) ||
        !requiredText(*body, "decision", &decided, &error) || !optionalText(*body, "notes", &notes, &error)) {
        context.error(400, error);
        return;
    }
    // The comparison is exact, so "approved" is refused; the accepted word is stored unchanged as
    // the request's status.
    if (decided != QLatin1String("Approved") && decided != QLatin1String("Rejected")) {
        context.error(400, QStringLiteral("Field \"decision\" must be \"Approved\" or \"Rejected\""));
        return;
    }
    if (!ApprovalRecord::decides(context.user())) {
        context.error(403, QStringLiteral("Only managers and administrators decide approvals"));
        return;
    }
    // Stays 200 unless a check in the batch sets another code together with its message; the reply
    // is sent after the batch.
    int status = 200;
    QString message;
    QJsonObject request;
    store.batch([&](RecordTables &tables) {
        const auto found = tables.record(Collection::Approvals, requestId);
        if (!found) {
            status = 404;
            message = QStringLiteral("No approval request \"%1\"").arg(requestId);
            return;
        }
        request = *found;
        // Checked in the same batch as the write, and the store serialises its uses. If one
        // manager approves and another then rejects, the second finds "Approved" and gets 409.
        if (request.value("status").toString() != QLatin1String("Pending")) {
            status = 409;
            message = QStringLiteral("Request \"%1\" was already %2")
                          .arg(requestId, request.value("status").toString());
            return;
        }
        // A request without an active stage reads as an empty id here, which cannot equal stageId
        // because requiredText refuses blanks.
        if (request.value("active_stage").toObject().value("id").toString() != stageId) {
            status = 409;
            message = QStringLiteral("Stage \"%1\" is not the request's active stage").arg(stageId);
            return;
        }
        const QString now = RecordTables::nowText();
        request.insert("status", decided);
        request.insert("decided_by", context.user().id);
        request.insert("decided_at", now);
        // Without notes the member is written as null, so a decided request has it in either case.
        request.insert("notes", notes ? QJsonValue(*notes) : QJsonValue(QJsonValue::Null));
        tables.put(Collection::Approvals, request);
        tables.log(QStringLiteral("approvals/decision"), context.user().id, *body);
        // The decision is already stored and logged; rejections and other action types need
        // nothing more.
        if (decided != QLatin1String("Approved") ||
            request.value("action_type").toString() != QLatin1String("ASSET_DISPOSE"))
            return;
        // When the asset is not in the register, the decision still stands and the reply is 200.
        if (auto asset = tables.record(Collection::Assets, request.value("subject_asset_id").toString())) {
            asset->insert("status", "Disposed");
            asset->insert("updated_at", now);
            tables.put(Collection::Assets, *asset);
        }
    });
    if (status != 200) {
        context.error(status, message);
        return;
    }
    context.reply(200, QJsonObject{{"success", true}, {"request", request}});
}

} // namespace

void addApprovalRoutes(Router &router, Store &store)
{
    router.get(QStringLiteral("/api/approvals/list"), Access::User,
               [&store](RequestContext &context) { list(context, store); });
    router.post(QStringLiteral("/api/approvals/decision"), Access::User,
                [&store](RequestContext &context) { decision(context, store); });
}
