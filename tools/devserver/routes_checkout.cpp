/*
 * Deals out room inspections made from the register and takes one sealed report for each. The
 * inspections are held in memory and shared by the three handlers, while accepted reports live in
 * the store's log. Each handler calls ensure() before it looks up an inspection, because that call
 * builds the set or rebuilds it for a new register. A read lays the logged report over the
 * generated inspection, and a submission is checked against the same inspection before it is
 * logged.
 */
#include "request_fields.h"
#include "router.h"
#include "routes.h"
#include "store.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <memory>
#include <mutex>

using namespace RequestFields;

namespace {

// The log kind under which reports are written and read back. Both sides must use the same text,
// or a sealed inspection would still be listed as open.
const QString kSubmitted = QStringLiteral("checkout/submit");
constexpr int kInspectionsPerUser = 3;
constexpr int kMaxItems = 12;
const QStringList kReportStatuses{QStringLiteral("Present"), QStringLiteral("Missing"),
                                  QStringLiteral("Damaged")};

struct Inspection {
    QString userId;
    QJsonObject json; // as listed, items "Pending"
    // The same ids as in the items of `json`, kept as a set so that each reported asset can be
    // checked by one lookup.
    QSet<QString> assetIds;
};

// The inspections of one register: each user gets a few rooms of their own, dealt out in turn, each
// with the assets the register places there. Made once per seed; what was sealed lives in the log.
class Inspections {
public:
    // The lock is held through the whole build, so a second request waits instead of seeing half
    // the rooms. build() must not lock m_mutex itself, as a std::mutex cannot be taken twice by
    // one thread.
    void ensure(Store &store)
    {
        const std::lock_guard lock(m_mutex);
        // A register generated afresh starts a new epoch, and brings its own rooms.
        const QString generation = store.seed() + QLatin1Char('#') + store.position().epoch;
        // With seed "a" and epoch "7" the generation is "a#7"; a change in either part leads to a
        // rebuild, and otherwise the call ends here.
        if (m_built && generation == m_generation) return;
        m_generation = generation;
        m_built = true;
        m_byId.clear();
        m_order.clear();
        build(store);
    }

    // Returns a copy, so the caller can go on using it after the lock is released, even if another
    // request rebuilds the map meanwhile.
    std::optional<Inspection> find(const QString &id) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_byId.constFind(id);
        if (it == m_byId.constEnd()) return std::nullopt;
        return *it;
    }

    QList<Inspection> forUser(const QString &userId) const
    {
        const std::lock_guard lock(m_mutex);
        QList<Inspection> mine;
        // Walks m_order because a QHash has no dependable order; the list thus keeps the order in
        // which the rooms were dealt.
        for (const QString &id : m_order)
            if (m_byId.value(id).userId == userId) mine.append(m_byId.value(id));
        return mine;
    }

private:
    // Expects m_mutex to be held and both containers to be empty. The assets are grouped by space
    // and the floors and properties indexed by id first, so that the loop over the spaces needs
    // only lookups.
    void build(Store &store)
    {
        const QList<UserRecord> users = store.users();
        // Without users there is nobody to deal to, and the modulo below would divide by zero.
        if (users.isEmpty()) return;
        QHash<QString, QList<QJsonObject>> assetsBySpace;
        for (const QJsonObject &asset : store.records(Collection::Assets)) {
            const QString spaceId = asset.value("space_id").toString();
            if (!spaceId.isEmpty()) assetsBySpace[spaceId].append(asset);
        }
        QHash<QString, QJsonObject> floors, properties;
        for (const QJsonObject &floor : store.records(Collection::Floors))
            floors.insert(floor.value("id").toString(), floor);
        for (const QJsonObject &property : store.records(Collection::Properties))
            properties.insert(property.value("id").toString(), property);

        // Counts inspections made, not spaces visited, so a room skipped for having no assets
        // costs no user a turn.
        int dealt = 0;
        // An upper limit: 4 users give 4 * 3 = 12 inspections, or fewer when fewer spaces hold
        // assets.
        const int wanted = int(users.size()) * kInspectionsPerUser;
        for (const QJsonObject &space : store.records(Collection::Spaces)) {
            if (dealt >= wanted) break;
            const QString spaceId = space.value("id").toString();
            const QList<QJsonObject> assets = assetsBySpace.value(spaceId);
            if (assets.isEmpty()) continue;
            const QJsonObject floor = floors.value(space.value("floor_id").toString());
            const QJsonObject property = properties.value(floor.value("property_id").toString());

            Inspection inspection;
            // Deals in turn: with 4 users, inspection 0 goes to user 0, inspection 4 to user 0
            // again and inspection 5 to user 1.
            inspection.userId = users.at(dealt % users.size()).id;
            QJsonArray items;
            // A room with 15 assets lists only the first 12. As assetIds is filled in the same
            // loop, a report naming one of the other 3 is refused as not expected.
            for (const QJsonObject &asset : assets.mid(0, kMaxItems)) {
                const QString assetId = asset.value("id").toString();
                inspection.assetIds.insert(assetId);
                items.append(QJsonObject{{"asset", QJsonObject{{"id", assetId},
                                                               {"name", asset.value("name")},
                                                               {"rfid_tag", asset.value("rfid_tag")}}},
                                         {"status", "Pending"},
                                         {"notes", QJsonValue::Null}});
            }
            // Derived from the space, so space "s7" gives "chk-s7". Logged reports refer to the
            // inspection by this text, so a change of its form would detach them.
            const QString id = QStringLiteral("chk-") + spaceId;
            inspection.json = QJsonObject{
                {"id", id},
                {"assigned_to", inspection.userId},
                {"status", "Pending"},
                {"notes", QJsonValue::Null},
                {"space",
                 QJsonObject{
                     {"id", spaceId},
                     {"name", space.value("name")},
                     {"floor", QJsonObject{{"name", floor.value("name")},
                                           {"property", QJsonObject{{"name", property.value("name")}}}}}}},
                {"items", items}};
            m_byId.insert(id, inspection);
            m_order.append(id);
            ++dealt;
        }
    }

    // Guards all the members below. It is mutable so that the const readers can lock it too.
    mutable std::mutex m_mutex;
    bool m_built = false;
    QString m_generation;
    QHash<QString, Inspection> m_byId;
    QStringList m_order;
};

// The sealed report of an inspection, when one was accepted.
std::optional<QJsonObject> sealedReport(const QList<LogEntry> &log, const QString &id)
{
    // The first matching entry wins. submit() logs a report only when none is found here, so the
    // two together keep an inspection to one report.
    for (const LogEntry &entry : log)
        if (entry.body.toObject().value("inspection_id").toString() == id) {
            QJsonObject report = entry.body.toObject();
            // Time and sender come from the log entry, not from the report the client sent.
            report.insert("sealed_at", entry.receivedAt);
            report.insert("sealed_by", entry.userId);
            return report;
        }
    return std::nullopt;
}

// The inspection as it stands: a sealed one carries the statuses and notes of its report.
QJsonObject current(const Inspection &inspection, const std::optional<QJsonObject> &report)
{
    // Works on a copy of the generated JSON, so the shared inspection keeps its "Pending" items
    // and only the reply shows the report.
    QJsonObject json = inspection.json;
    if (!report) return json;
    // Indexes the report by asset id because the client may send the items in another order than
    // the inspection lists them.
    QHash<QString, QJsonObject> reported;
    for (const QJsonValue &item : report->value("items").toArray())
        reported.insert(item.toObject().value("assetId").toString(), item.toObject());
    QJsonArray items;
    for (const QJsonValue &value : json.value("items").toArray()) {
        QJsonObject item = value.toObject();
        const QJsonObject sent = reported.value(item.value("asset").toObject().value("id").toString());
        item.insert("status", sent.value("status"));
        item.insert("notes", sent.value("notes"));
        items.append(item);
    }
    json.insert("items", items);
    json.insert("status", "Sealed");
    json.insert("notes", report->value("notes"));
    json.insert("sealed_at", report->value("sealed_at"));
    return json;
}

// The report's items, checked against the inspection; empty with `error` set when they do not fit.
std::optional<QJsonArray> reportItems(const QJsonObject &body, const Inspection &inspection, QString *error)
{
    const QJsonValue items = body.value("items");
    if (!items.isArray()) {
        *error = QStringLiteral("Field \"items\" must be a list");
        return std::nullopt;
    }
    // Each item is rebuilt from its three known fields, so other members the client sent do not
    // reach the log.
    QJsonArray checked;
    QSet<QString> seen;
    for (const QJsonValue &value : items.toArray()) {
        if (!value.isObject()) {
            *error = QStringLiteral("Every item must be an object");
            return std::nullopt;
        }
        const QJsonObject item = value.toObject();
        QString assetId, status;
        std::optional<QString> notes;
        if (!requiredText(item, "assetId", &assetId, error) ||
            !requiredText(item, "status", &status, error) || !optionalText(item, "notes", &notes, error))
            return std::nullopt;
        if (!kReportStatuses.contains(status)) {
            *error = QStringLiteral("Status \"%1\" is not one of %2").arg(status, kReportStatuses.join(", "));
            return std::nullopt;
        }
        if (!inspection.assetIds.contains(assetId)) {
            *error = QStringLiteral("Asset \"%1\" is not expected in this inspection").arg(assetId);
            return std::nullopt;
        }
        // Two entries for one asset could carry different statuses, and current() could show only
        // one of them.
        if (seen.contains(assetId)) {
            *error = QStringLiteral("Asset \"%1\" is reported twice").arg(assetId);
            return std::nullopt;
        }
        seen.insert(assetId);
        checked.append(QJsonObject{{"assetId", assetId},
                                   {"status", status},
                                   {"notes", notes ? QJsonValue(*notes) : QJsonValue(QJsonValue::Null)}});
    }
    return checked;
}

// Answers 400 for a malformed body, 404 for an unknown inspection, 400 again for items that do not
// fit it, and 409 when it is sealed already. The items can be checked only once the inspection is
// known, hence the second 400.
void submit(RequestContext &context, Store &store, Inspections &inspections)
{
    const auto body = context.jsonObject();
    if (!body) return;
    QString id, error;
    std::optional<QString> notes;
    if (!requiredText(*body, "inspection_id", &id, &error) || !optionalText(*body, "notes", &notes, &error)) {
        context.error(400, error);
        return;
    }
    // Must come before find(): after a start or a new register the map would be empty or stale.
    inspections.ensure(store);
    const std::optional<Inspection> inspection = inspections.find(id);
    if (!inspection) {
        context.error(404, QStringLiteral("No checkout inspection \"%1\"").arg(id));
        return;
    }
    const std::optional<QJsonArray> items = reportItems(*body, *inspection, &error);
    if (!items) {
        context.error(400, error);
        return;
    }
    const QJsonObject report{{"inspection_id", id}, {"items", *items}, {"notes", notes.value_or(QString())}};
    // Checked and sealed in one step, so two reports sent at once cannot both be accepted.
    std::optional<QJsonObject> earlier;
    store.batch([&](RecordTables &tables) {
        // Reads the log through the batch's own tables, so the check and the write below it belong
        // to the same step.
        earlier = sealedReport(tables.logEntries(kSubmitted), id);
        if (!earlier) tables.log(kSubmitted, context.user().id, report);
    });
    // Set only when a report was there before this one, in which case nothing was logged; the
    // reply names the time of that first report.
    if (earlier) {
        context.error(409, QStringLiteral("Inspection \"%1\" was already sealed at %2")
                               .arg(id, earlier->value("sealed_at").toString()));
        return;
    }
    context.reply(200, QJsonObject{{"success", true}, {"inspection_id", id}, {"status", "Sealed"}});
}

} // namespace

void addCheckoutRoutes(Router &router, Store &store)
{
    // Each handler holds a copy of this pointer, so the inspections live as long as the handlers
    // do. The store is captured by reference and must outlive the router's handlers.
    auto inspections = std::make_shared<Inspections>();

    // The open inspections of a user (the caller unless "assigned_to" names another).
    router.get("/api/checkout/inspections", Access::User, [&store, inspections](RequestContext &context) {
        inspections->ensure(store);
        const QString asked = context.query("assigned_to");
        const QString userId = asked.isEmpty() ? context.user().id : asked;
        // Fetched once for the whole list; each inspection of the user is then looked up in this
        // same copy.
        const QList<LogEntry> log = store.received(kSubmitted);
        QJsonArray open;
        for (const Inspection &inspection : inspections->forUser(userId))
            if (!sealedReport(log, inspection.json.value("id").toString())) open.append(inspection.json);
        context.reply(200, open);
    });

    // One inspection, sealed or not.
    router.get("/api/checkout/inspections/([^/]+)", Access::User,
               [&store, inspections](RequestContext &context) {
                   inspections->ensure(store);
                   const QString id = context.params.value(0);
                   const std::optional<Inspection> inspection = inspections->find(id);
                   if (!inspection) {
                       context.error(404, QStringLiteral("No checkout inspection \"%1\"").arg(id));
                       return;
                   }
                   const QList<LogEntry> log = store.received(kSubmitted);
                   context.reply(200, current(*inspection, sealedReport(log, id)));
               });

    router.post("/api/checkout/submit", Access::User,
                [&store, inspections](RequestContext &context) { submit(context, store, *inspections); });
}
