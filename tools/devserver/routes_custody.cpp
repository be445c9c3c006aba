/*
 * Moves assets between custody states and looks up an asset by its QR code. One handler serves all
 * four actions: it checks the body, then within a single store batch finds the asset, loads or
 * makes up its custody record, asks refusal() whether the step is allowed and has applied() build
 * the new record, which is stored and logged. A refused step writes nothing. Custody records are
 * looked up by the id of their asset. The last function lists sample codes with the custody state
 * each one shows.
 */
#include "record_tables.h"
#include "request_fields.h"
#include "router.h"
#include "routes.h"
#include "store.h"

#include <QHash>
#include <QSet>

using namespace RequestFields;

namespace {

const QJsonValue kNull = QJsonValue(QJsonValue::Null);
const QString kPending = QStringLiteral("Pending Acceptance");
const QString kActive = QStringLiteral("Active");
const QString kUnassigned = QStringLiteral("Unassigned");

// The asset a scanned code names and its custody record, or nulls for each.
void byQr(RequestContext &context, Store &store)
{
    const QString qrCode = context.query(QStringLiteral("qrCode"));
    // Trimming serves only this test; the code is looked up exactly as it was sent.
    if (qrCode.trimmed().isEmpty()) {
        context.error(400, QStringLiteral("Query parameter \"qrCode\" is required"));
        return;
    }
    std::optional<QJsonObject> asset, custody;
    store.batch([&](RecordTables &tables) {
        asset = tables.assetByQr(qrCode);
        if (asset) custody = tables.record(Collection::Custody, asset->value("id").toString());
    });
    if (!asset) {
        context.error(404, QStringLiteral("No asset with QR code \"%1\"").arg(qrCode));
        return;
    }
    context.reply(200, QJsonObject{{"asset", *asset}, {"custody", custody ? QJsonValue(*custody) : kNull}});
}

enum class CustodyAction { Accept, Reject, Return, Transfer };

// An HTTP status and message, handed out of the batch so that the reply is made after it ends.
struct Refusal {
    int status = 0;
    QString message;
};

// Pending acceptance → active → returned (unassigned again) or transferred (pending for the recipient).
// Only the record's custodian answers an assignment or returns; a manager may assign or transfer anything,
// anyone may take up an asset nobody holds, and a holder may pass on what they hold.
std::optional<Refusal> refusal(CustodyAction action, const QJsonObject &record, const UserRecord &user)
{
    // A record without a status text counts as unassigned.
    const QString status = record.value("status").toString(kUnassigned);
    const bool mine = record.value("custodian_user_id").toString() == user.id;
    const auto wrongState = [&](const QString &needed) {
        return Refusal{409, QStringLiteral("Custody is \"%1\", not \"%2\"").arg(status, needed)};
    };
    const Refusal notYours{403, QStringLiteral("Only the asset's custodian may do this")};
    switch (action) {
    case CustodyAction::Accept:
    case CustodyAction::Reject:
        // The state is tested before the holder, so a stranger who answers an active custody gets
        // 409 rather than 403.
        if (status != kPending) return wrongState(kPending);
        if (!mine) return notYours;
        return std::nullopt;
    case CustodyAction::Return:
        if (status != kActive) return wrongState(kActive);
        if (!mine) return notYours;
        return std::nullopt;
    case CustodyAction::Transfer:
        // A manager passes in every state. For others, an active asset held by someone else falls
        // through to the 403, and a pending one to the 409, even when the caller is its intended
        // recipient.
        if (user.isManager() || status == kUnassigned || (status == kActive && mine)) return std::nullopt;
        if (status == kActive) return Refusal{403, QStringLiteral("The asset is in another user's custody")};
        return Refusal{409, QStringLiteral("Custody is \"%1\"; only a manager may reassign it").arg(status)};
    }
    return std::nullopt;
}

// Makes no checks of its own, so refusal() must have allowed the action first. The record is a
// copy, and the caller has to store the result.
QJsonObject applied(CustodyAction action, QJsonObject record, const UserRecord &user, const QString &toUserId,
                    const std::optional<QString> &notes)
{
    const QString now = RecordTables::nowText();
    switch (action) {
    case CustodyAction::Accept:
        record.insert("status", kActive);
        record.insert("accepted_at", now);
        return record;
    case CustodyAction::Reject:
    case CustodyAction::Return:
        record.insert("status", kUnassigned);
        record.insert("custodian_user_id", kNull);
        // The only difference between the two actions. Other members, such as "assigned_by", stay
        // on the record until the next transfer replaces it.
        record.insert(action == CustodyAction::Reject ? "rejected_at" : "returned_at", now);
        return record;
    case CustodyAction::Transfer:
        // A new assignment: nothing of the previous holder's record carries over.
        return QJsonObject{{"id", record.value("id")},
                           {"asset_id", record.value("asset_id")},
                           {"status", kPending},
                           {"custodian_user_id", toUserId},
                           {"previous_custodian_user_id", record.value("custodian_user_id")},
                           {"assigned_by", user.id},
                           {"assigned_at", now},
                           {"notes", notes ? QJsonValue(*notes) : kNull}};
    }
    return record;
}

// `kind` is the log kind of the action. The recipient and notes are read only for a transfer and
// stay empty otherwise.
void custody(RequestContext &context, Store &store, CustodyAction action, const QString &kind)
{
    const auto body = context.jsonObject();
    if (!body) return;
    QString qrCode, error, toUserId;
    std::optional<QString> notes;
    if (!requiredText(*body, "qrCode", &qrCode, &error) ||
        (action == CustodyAction::Transfer && (!requiredText(*body, "toUserId", &toUserId, &error) ||
                                               !optionalText(*body, "notes", &notes, &error)))) {
        context.error(400, error);
        return;
    }
    // Checked before the batch, so that an asset is not made pending for a user who could not be
    // found.
    if (action == CustodyAction::Transfer && !store.userById(toUserId)) {
        context.error(400, QStringLiteral("Unknown recipient \"%1\"").arg(toUserId));
        return;
    }
    QJsonObject record;
    std::optional<Refusal> refused;
    store.batch([&](RecordTables &tables) {
        const auto asset = tables.assetByQr(qrCode);
        if (!asset) {
            refused = Refusal{404, QStringLiteral("No asset with QR code \"%1\"").arg(qrCode)};
            return;
        }
        const QString assetId = asset->value("id").toString();
        // An asset without a stored record gets one made up as "Unassigned", so refusal() needs no
        // special case: a transfer is allowed, while accepting gives 409 with 'Custody is
        // "Unassigned", not "Pending Acceptance"'. The made-up record is stored only if the action
        // goes through.
        record = tables.record(Collection::Custody, assetId)
                     .value_or(QJsonObject{{"id", assetId}, {"asset_id", assetId}, {"status", kUnassigned}});
        refused = refusal(action, record, context.user());
        // Leaves the batch before put() and log(), so a refused request leaves no trace in either.
        if (refused) return;
        record = applied(action, record, context.user(), toUserId, notes);
        tables.put(Collection::Custody, record);
        tables.log(kind, context.user().id, *body);
    });
    if (refused) {
        context.error(refused->status, refused->message);
        return;
    }
    context.reply(200, QJsonObject{{"success", true}, {"custody", record}});
}

} // namespace

void addCustodyRoutes(Router &router, Store &store)
{
    router.get(QStringLiteral("/api/assets/by-qr"), Access::User,
               [&store](RequestContext &context) { byQr(context, store); });
    // The word makes both the log kind and the path: "accept" gives "custody/accept" and
    // "/api/custody/accept". Renaming one changes the other.
    const QList<std::pair<const char *, CustodyAction>> actions{{"accept", CustodyAction::Accept},
                                                                {"reject", CustodyAction::Reject},
                                                                {"return", CustodyAction::Return},
                                                                {"transfer", CustodyAction::Transfer}};
    for (const auto &entry : actions) {
        // Copied for the handler, which runs long after this loop and its list are gone.
        const CustodyAction action = entry.second;
        const QString kind = QStringLiteral("custody/%1").arg(QLatin1String(entry.first));
        router.post(
            QStringLiteral("/api/") + kind, Access::User,
            [&store, action, kind](RequestContext &context) { custody(context, store, action, kind); });
    }
}

// Picks one asset for each kind of custody found, plus one without any record, and gives a line
// for each in the order of the assets.
QStringList custodyDemoCodes(const Store &store)
{
    QHash<QString, QString> usernames;
    for (const UserRecord &user : store.users())
        usernames.insert(user.id, user.username);
    QHash<QString, QString> held; // asset id -> how it is held
    QSet<QString> kinds;
    for (const QJsonObject &record : store.records(Collection::Custody)) {
        const QString holder = usernames.value(record.value("custodian_user_id").toString());
        const QString status = record.value("status").toString();
        // A record whose holder is known reads like "Active for custodian"; without a known holder
        // the status stands alone.
        const QString kind = holder.isEmpty() ? status : QStringLiteral("%1 for %2").arg(status, holder);
        // Only the first record of a kind puts its asset forward, which keeps the list short.
        if (!kinds.contains(kind)) held.insert(record.value("asset_id").toString(), kind);
        kinds.insert(kind);
    }
    QStringList lines;
    bool freeShown = false;
    for (const QJsonObject &asset : store.records(Collection::Assets)) {
        const QString id = asset.value("id").toString();
        const bool hasRecord = store.record(Collection::Custody, id).has_value();
        QString kind = held.value(id);
        // The first asset without a custody record stands for all such assets.
        if (kind.isEmpty() && !hasRecord && !freeShown) {
            kind = QStringLiteral("no custody");
            freeShown = true;
        }
        if (!kind.isEmpty())
            lines.append(QStringLiteral("%1 (%2)").arg(asset.value("qr_code").toString(), kind));
        // Stops early once each kind and the free asset are shown: with 3 kinds, at 4 lines. If
        // every asset has a record, the loop runs to its end.
        if (lines.size() == kinds.size() + 1) break;
    }
    return lines;
}
