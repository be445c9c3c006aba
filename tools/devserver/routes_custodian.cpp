/*
 * Serves the demo data of a custodian's workspace: custody records joined with their assets, guest
 * loans, shift handovers and notifications. Loans and handovers are generated in memory from the
 * register and are not edited by requests; resolving or accepting one writes a log entry, and
 * reads lay the log over the generated record. Notifications are worked out on each call from the
 * generation time and the read-all log. The handlers that need generated data call ensure() first,
 * while the custody listing uses only the store.
 */
#include "request_fields.h"
#include "router.h"
#include "routes.h"
#include "store.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <memory>
#include <mutex>

using namespace RequestFields;

namespace {

// These three are log kinds. What is written under one is read back under the same text, so a
// change must reach both sides or resolved loans would show as "Out" again.
const QString kResolved = QStringLiteral("guest-loans/resolve");
const QString kAccepted = QStringLiteral("shift-handovers/accept");
const QString kReadAll = QStringLiteral("notifications/read-all");
// "Out" is left out on purpose of the check in resolveLoan(): a resolution can only end a loan,
// not reopen it.
const QStringList kLoanOutcomes{QStringLiteral("Returned"), QStringLiteral("Damaged"),
                                QStringLiteral("Lost")};
// A named JSON value, so that a conditional expression can choose between it and another JSON
// value with one common type.
const QJsonValue kNull = QJsonValue(QJsonValue::Null);

// Converts to UTC before formatting, so the text ends in "Z" with three digits of milliseconds,
// whatever zone the given time was in.
QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Gives an empty text for a username outside the table, which userSummary() turns into a JSON
// null.
QString displayName(const QString &username)
{
    static const QHash<QString, QString> names{{"technician", "Terry Tech"},
                                               {"manager", "Morgan Manager"},
                                               {"admin", "Ada Admin"},
                                               {"custodian", "Casey Custodian"}};
    return names.value(username);
}

QJsonObject userSummary(const UserRecord &user)
{
    const QString name = displayName(user.username);
    return {{"id", user.id},
            {"username", user.username},
            {"display_name", name.isEmpty() ? kNull : QJsonValue(name)}};
}

// The guest loans and shift handovers of the demo, and everyone's notifications: made once per register
// generation, with due times around the moment they were made. What clients changed lives in the log.
class CustodianDesk {
public:
    // Holds the lock from the check to the end of the build, so requests that arrive together
    // build the data once and none reads half of it. build() therefore must not lock m_mutex or
    // call the public readers.
    void ensure(Store &store)
    {
        const std::lock_guard lock(m_mutex);
        const QString generation = store.seed() + QLatin1Char('#') + store.position().epoch;
        if (m_built && generation == m_generation) return;
        m_generation = generation;
        m_built = true;
        // Must be set before build(), which reckons the issue, due and creation times from it.
        m_madeAt = QDateTime::currentDateTimeUtc();
        m_loans.clear();
        m_handovers.clear();
        build(store);
    }

    // Hands out a copy taken under the lock, so the caller can loop over it without holding the
    // lock while another request rebuilds the desk.
    QList<QJsonObject> loans() const
    {
        const std::lock_guard lock(m_mutex);
        return m_loans;
    }
    QList<QJsonObject> handovers() const
    {
        const std::lock_guard lock(m_mutex);
        return m_handovers;
    }
    // notificationsFor() counts back from this time, so a note keeps its creation time from one
    // call to the next until the desk is rebuilt.
    QDateTime madeAt() const
    {
        const std::lock_guard lock(m_mutex);
        return m_madeAt;
    }

private:
    // Takes the first user with exactly this role, in the order the store lists them; several
    // users of one role do not share the demo data.
    static std::optional<UserRecord> withRole(const QList<UserRecord> &users, const QString &role)
    {
        for (const UserRecord &user : users)
            if (user.role == role) return user;
        return std::nullopt;
    }

    void build(Store &store)
    {
        const QList<UserRecord> users = store.users();
        const auto custodian = withRole(users, QStringLiteral("velquin_custodian"));
        const auto technician = withRole(users, QStringLiteral("technician"));
        const auto manager = withRole(users, QStringLiteral("velquin_manager"));
        const QList<QJsonObject> assets = store.records(Collection::Assets).mid(0, 12);
        // All or nothing: if one role is missing or there are fewer than 12 assets, both lists
        // stay empty and the list routes answer with empty arrays. The check also guards the at()
        // calls and the dereferenced users below. Loans use assets 0 to 2 and the handovers 3 to
        // 7, 8 to 9 and 10, so no asset appears twice.
        if (!custodian || !technician || !manager || assets.size() < 12) return;

        // Builds one loan under the id "loan-<n>", issued by the custodian three days before
        // m_madeAt. The reference captures are sound because the lambda is used only inside
        // build().
        const auto loan = [&](int n, const QJsonObject &asset, const char *guest, const char *room,
                              const QDateTime &due, const char *status) {
            m_loans.append({{"id", QStringLiteral("loan-%1").arg(n)},
                            {"asset_id", asset.value("id")},
                            {"assets", QJsonObject{{"id", asset.value("id")}, {"name", asset.value("name")}}},
                            {"guest_name", guest},
                            {"guest_room", room},
                            {"issued_by", custodian->id},
                            {"issued_at", timeText(m_madeAt.addDays(-3))},
                            {"expected_return", timeText(due)},
                            {"status", status}});
        };
        // Due one day before the desk was made, so this loan is overdue from the start; the next
        // one still has three days to go.
        loan(1, assets.at(0), "Amelia Hart", "204", m_madeAt.addDays(-1), "Out");
        loan(2, assets.at(1), "Jonas Berg", "512", m_madeAt.addDays(3), "Out");
        // Starts as "Returned" without a log entry, so an attempt to resolve it is answered with
        // 409.
        loan(3, assets.at(2), "Priya Natarajan", "118", m_madeAt.addDays(-5), "Returned");

        // `n` sets both the id and the age: handover 2 is "handover-2", created 3600 * 2 = 7200
        // seconds, or two hours, before m_madeAt.
        const auto handover = [&](int n, const char *department, const char *shift, const UserRecord &from,
                                  const UserRecord &to, const char *status, const QList<QJsonObject> &items) {
            QJsonArray listed;
            for (const QJsonObject &asset : items)
                listed.append(QJsonObject{
                    {"asset_id", asset.value("id")},
                    {"assets", QJsonObject{{"id", asset.value("id")}, {"name", asset.value("name")}}}});
            m_handovers.append({{"id", QStringLiteral("handover-%1").arg(n)},
                                {"departments", QJsonObject{{"name", department}}},
                                {"shift_label", shift},
                                {"status", status},
                                {"handed_off_by", from.id},
                                {"handed_over_to", to.id},
                                {"users_shift_handovers_handed_off_byTousers", userSummary(from)},
                                {"users_shift_handovers_handed_over_toTousers", userSummary(to)},
                                {"created_at", timeText(m_madeAt.addSecs(-3600 * n))},
                                {"accepted_at", kNull},
                                {"shift_handover_items", listed}});
        };
        // Only the receiver may accept, so the custodian can accept this one and the manager the
        // next. mid(3, 5) takes the assets at 3 to 7, the five that the first notification speaks
        // of.
        handover(1, "Housekeeping", "Morning", *technician, *custodian, "Pending", assets.mid(3, 5));
        handover(2, "Front Office", "Evening", *custodian, *manager, "Pending", assets.mid(8, 2));
        handover(3, "Engineering", "Night", *manager, *custodian, "Accepted", assets.mid(10, 1));
    }

    // Guards the members below; mutable because the const readers lock it as well.
    mutable std::mutex m_mutex;
    bool m_built = false;
    QString m_generation;
    QDateTime m_madeAt;
    QList<QJsonObject> m_loans;
    QList<QJsonObject> m_handovers;
};

// The first logged entry whose body names `id` under `key`.
std::optional<LogEntry> loggedFor(const QList<LogEntry> &log, const char *key, const QString &id)
{
    // Entries are searched in log order and the first match counts. The handlers that write these
    // kinds log an id only while it is still unresolved or unaccepted.
    for (const LogEntry &entry : log)
        if (entry.body.toObject().value(QLatin1String(key)).toString() == id) return entry;
    return std::nullopt;
}

// Takes the loan by value, so the generated one stays as it was. With "loan-1" still "Out" and a
// logged {"loanId":"loan-1","status":"Lost"}, the copy comes back as "Lost" with the time of the
// entry; without an entry it comes back unchanged.
QJsonObject currentLoan(QJsonObject loan, const QList<LogEntry> &log)
{
    if (const auto resolved = loggedFor(log, "loanId", loan.value("id").toString())) {
        loan.insert("status", resolved->body.toObject().value("status"));
        loan.insert("resolved_at", resolved->receivedAt);
    }
    return loan;
}

// Works like currentLoan(), but a logged acceptance carries no status of its own, so the status is
// set here.
QJsonObject currentHandover(QJsonObject handover, const QList<LogEntry> &log)
{
    if (const auto accepted = loggedFor(log, "handoverId", handover.value("id").toString())) {
        handover.insert("status", "Accepted");
        handover.insert("accepted_at", accepted->receivedAt);
    }
    return handover;
}

// Every user has the same few notifications, two of them unread until they mark all read.
QJsonArray notificationsFor(const UserRecord &user, const QDateTime &madeAt, const QList<LogEntry> &readAll)
{
    // Only the user's first read-all entry is used, so marking all as read again does not move the
    // time at which the notes were read.
    std::optional<QString> readAt;
    for (const LogEntry &entry : readAll)
        if (entry.userId == user.id) {
            readAt = entry.receivedAt;
            break;
        }
    // `hoursAgo` counts back from the time the desk was made, not from the request, and `read`
    // marks notes that count as read without any log entry.
    struct Note {
        const char *title;
        const char *body;
        int hoursAgo;
        bool read;
    };
    // Fixed texts that repeat facts from CustodianDesk::build(), such as the 5 Housekeeping assets
    // and room 204. A change to the demo data there must be made here too.
    static const Note notes[] = {
        {"Shift handover waiting", "The Housekeeping morning shift handed 5 assets to you.", 1, false},
        {"Guest loan overdue", "The loan to room 204 is past its return date.", 3, false},
        {"Custody assigned", "New assets were assigned to your custody.", 26, true},
        {"Welcome to V.E.L.Q.U.I.N.", "Your custodian workspace is ready.", 72, true},
    };
    QJsonArray list;
    int n = 0;
    for (const Note &note : notes) {
        const QDateTime created = madeAt.addSecs(-3600 * note.hoursAgo);
        // Three cases: a note read from the start gets a time 600 seconds, or ten minutes, after
        // its creation; another gets the time of the user's read-all entry; without such an entry
        // it is null, which the read-all route counts as unread.
        const QJsonValue read = note.read ? QJsonValue(timeText(created.addSecs(600)))
                                : readAt  ? QJsonValue(*readAt)
                                          : kNull;
        // The number follows the order of the table, so user id "abcdefgh12" gives
        // "note-abcdefgh-1" to "note-abcdefgh-4". A note inserted in the middle of the table would
        // shift the ids after it.
        list.append(QJsonObject{{"id", QStringLiteral("note-%1-%2").arg(user.id.left(8)).arg(++n)},
                                {"user_id", user.id},
                                {"title", note.title},
                                {"body", note.body},
                                {"created_at", timeText(created)},
                                {"read_at", read}});
    }
    return list;
}

// Joins each of the caller's custody records with a short form of its asset, all within one batch.
// An asset that is not found gives a null under "assets" and the record is still listed.
void myAssets(RequestContext &context, Store &store)
{
    QJsonArray records;
    store.batch([&](RecordTables &tables) {
        for (QJsonObject record :
             tables.findBy(Collection::Custody, QStringLiteral("custodian_user_id"), context.user().id)) {
            const auto asset = tables.record(Collection::Assets, record.value("asset_id").toString());
            record.insert("assets", asset ? QJsonObject{{"id", asset->value("id")},
                                                        {"name", asset->value("name")},
                                                        {"category", asset->value("category")},
                                                        {"qr_code", asset->value("qr_code")}}
                                          : kNull);
            records.append(record);
        }
    });
    context.reply(200, QJsonObject{{"records", records}});
}

// Expects the caller to have run ensure() on the desk, since the loan is looked up there. The loan
// itself is not changed; taking the resolution means logging it.
void resolveLoan(RequestContext &context, Store &store, const CustodianDesk &desk)
{
    const auto body = context.jsonObject();
    if (!body) return;
    QString loanId, status, error;
    if (!requiredText(*body, "loanId", &loanId, &error) || !requiredText(*body, "status", &status, &error)) {
        context.error(400, error);
        return;
    }
    if (!kLoanOutcomes.contains(status)) {
        context.error(400,
                      QStringLiteral("Status \"%1\" is not one of %2").arg(status, kLoanOutcomes.join(", ")));
        return;
    }
    std::optional<QJsonObject> loan;
    for (const QJsonObject &candidate : desk.loans())
        if (candidate.value("id").toString() == loanId) loan = candidate;
    if (!loan) {
        context.error(404, QStringLiteral("No guest loan \"%1\"").arg(loanId));
        return;
    }
    // Checked and logged in one step, so two resolutions sent at once cannot both be taken.
    QString was;
    store.batch([&](RecordTables &tables) {
        // The log must be laid over the loan before the test, because the generated status alone
        // would still say "Out" after an earlier resolution.
        was = currentLoan(*loan, tables.logEntries(kResolved)).value("status").toString();
        if (was == QLatin1String("Out"))
            tables.log(kResolved, context.user().id, QJsonObject{{"loanId", loanId}, {"status", status}});
    });
    // "Out" means that this request wrote the entry. Any other status means that nothing was
    // logged: for "loan-3" the reply says it is already Returned.
    if (was != QLatin1String("Out")) {
        context.error(409, QStringLiteral("Guest loan \"%1\" is already %2").arg(loanId, was));
        return;
    }
    context.reply(200, QJsonObject{{"success", true}, {"loanId", loanId}, {"status", status}});
}

// Needs ensure() to have run, like resolveLoan(), and follows the same pattern of check and log in
// one batch, with the receiver as an added condition.
void acceptHandover(RequestContext &context, Store &store, const CustodianDesk &desk)
{
    const auto body = context.jsonObject();
    if (!body) return;
    QString id, error;
    if (!requiredText(*body, "handoverId", &id, &error)) {
        context.error(400, error);
        return;
    }
    std::optional<QJsonObject> handover;
    for (const QJsonObject &candidate : desk.handovers())
        if (candidate.value("id").toString() == id) handover = candidate;
    if (!handover) {
        context.error(404, QStringLiteral("No shift handover \"%1\"").arg(id));
        return;
    }
    // Tested before the state, so another user gets 403 even for a handover that is already
    // accepted. The receiver comes from the generated record, which the log does not alter.
    if (handover->value("handed_over_to").toString() != context.user().id) {
        context.error(403, QStringLiteral("Only the receiving user may accept this handover"));
        return;
    }
    QString was;
    store.batch([&](RecordTables &tables) {
        was = currentHandover(*handover, tables.logEntries(kAccepted)).value("status").toString();
        // Only a pending handover is logged, so a second acceptance finds "Accepted" through the
        // first entry and ends in the 409 below.
        if (was == QLatin1String("Pending"))
            tables.log(kAccepted, context.user().id, QJsonObject{{"handoverId", id}});
    });
    if (was != QLatin1String("Pending")) {
        context.error(409, QStringLiteral("Shift handover \"%1\" is already %2").arg(id, was));
        return;
    }
    context.reply(200, QJsonObject{{"success", true}, {"handoverId", id}, {"status", "Accepted"}});
}

} // namespace

void addCustodianRoutes(Router &router, Store &store)
{
    // The handlers below that capture this pointer share one desk and keep it alive. The store is
    // held by reference and must outlive them.
    auto desk = std::make_shared<CustodianDesk>();

    router.get("/api/custody/my-assets", Access::User,
               [&store](RequestContext &context) { myAssets(context, store); });

    // The loans, those with the given "status" only when one is asked for.
    router.get("/api/guest-loans/list", Access::User, [&store, desk](RequestContext &context) {
        desk->ensure(store);
        const QString status = context.query("status");
        const QList<LogEntry> log = store.received(kResolved);
        QJsonArray loans;
        for (const QJsonObject &loan : desk->loans()) {
            const QJsonObject current = currentLoan(loan, log);
            // Compares the status after the log is applied, so a loan resolved as "Lost" is found
            // under "Lost" and no longer under "Out".
            if (status.isEmpty() || current.value("status").toString() == status) loans.append(current);
        }
        context.reply(200, QJsonObject{{"loans", loans}});
    });
    router.post("/api/guest-loans/resolve", Access::User, [&store, desk](RequestContext &context) {
        desk->ensure(store);
        resolveLoan(context, store, *desk);
    });

    router.get("/api/shift-handovers/list", Access::User, [&store, desk](RequestContext &context) {
        desk->ensure(store);
        const QList<LogEntry> log = store.received(kAccepted);
        QJsonArray handovers;
        for (const QJsonObject &handover : desk->handovers())
            handovers.append(currentHandover(handover, log));
        context.reply(200, QJsonObject{{"handovers", handovers}});
    });
    router.post("/api/shift-handovers/accept", Access::User, [&store, desk](RequestContext &context) {
        desk->ensure(store);
        acceptHandover(context, store, *desk);
    });

    router.get("/api/notifications", Access::User, [&store, desk](RequestContext &context) {
        desk->ensure(store);
        context.reply(200, QJsonObject{{"notifications", notificationsFor(context.user(), desk->madeAt(),
                                                                          store.received(kReadAll))}});
    });
    router.patch("/api/notifications/read-all", Access::User, [&store, desk](RequestContext &context) {
        desk->ensure(store);
        // Counted before the new entry is logged, since afterwards no note would be unread: the
        // first call of a user reports 2, and later ones 0 until the data or the log starts anew.
        const QJsonArray before = notificationsFor(context.user(), desk->madeAt(), store.received(kReadAll));
        int unread = 0;
        for (const QJsonValue &note : before)
            if (note.toObject().value("read_at").isNull()) ++unread;
        // The body stays empty because notificationsFor() needs only the entry's user and time.
        store.batch([&](RecordTables &tables) { tables.log(kReadAll, context.user().id, QJsonObject{}); });
        context.reply(200, QJsonObject{{"success", true}, {"updated", unread}});
    });
}
