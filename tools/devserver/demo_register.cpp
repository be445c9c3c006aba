/*
 * Builds a property register from a seed and an asset count and hands it to a sink, collection by
 * collection. Properties, floors and rooms come first, and describeRooms condenses them so that
 * assets can copy their location cheaply. The main loop then builds one asset at a time and fills
 * an AssetFacts, from which work orders, assignments, custody records and approvals take their
 * references. Assets leave in batches, while the records that refer to them wait until the loop
 * ends. Content depends on the order of draws, so adding or moving one changes what follows in its
 * DemoRandom stream.
 */
#include "approval_record.h"
#include "asset_location.h"
#include "demo_catalog.h"
#include "demo_data.h"
#include "json_text.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtMath>
#include <algorithm>
#include <cstdio>

using namespace DemoCatalog;

namespace {

// Assets handed over per call of the sink, which bounds how many encoded assets are held at once.
constexpr int kBatch = 2000;
// A target for sizing the layout, not a limit: most rooms' contents are drawn at random and can
// exceed it.
constexpr int kAssetsPerRoom = 25;
// The campaign covers rooms 0 to 5, which all lie in the first property, as each property gets at
// least 12.
constexpr int kCampaignRooms = 6;
// Typed as QJsonValue so that it can stand opposite another QJsonValue in a conditional
// expression.
const QJsonValue kNull = QJsonValue(QJsonValue::Null);
const QDate kFirstPurchase(2016, 1, 4);
const QDate kLastChange(2025, 6, 30);

// Dates by hand: QDate::toString goes through a formatter that dominates generating a large register.
QString isoDate(const QDate &date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return QString::fromLatin1(text);
}

// Minutes count from midnight, so 540 gives 09:00 and 1080 gives 18:00. The hour wraps at 24
// without moving the date, so callers have to stay below 1440.
QString stamp(const QDate &date, int minuteOfDay)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00.000Z", date.year(), date.month(),
                  date.day(), minuteOfDay / 60 % 24, minuteOfDay % 60);
    return QString::fromLatin1(text);
}

struct Place {
    int property; // index into Layout::properties
    // Like `space`, this counts over the whole register and not within the property.
    int floor;
    int space;
};

struct Layout {
    QList<QJsonObject> properties, floors, spaces;
    QList<Place> places; // one per space, in the order of `spaces`
};

// Room types by floor: service areas below ground, public areas on the ground floor, rooms above.
QString roomType(int floorRole, int n)
{
    static const QStringList basement{"Parking", "Plant Room", "Storage"};
    static const QStringList ground{"Lobby", "Office", "Restaurant", "Kitchen", "Conference Room", "Storage"};
    // n is the room's position on its floor, so the types repeat along it: the fourth basement
    // room is Parking again.
    if (floorRole < 0) return basement.at(n % basement.size());
    if (floorRole == 0) return ground.at(n % ground.size());
    // The order of the two tests decides position 39, which meets both and becomes an Office.
    // Otherwise 7 and 15 are Storage, 9 and 19 are Office.
    if (n % 10 == 9) return QStringLiteral("Office");
    if (n % 8 == 7) return QStringLiteral("Storage");
    return QStringLiteral("Guest Room");
}

// With 300 assets and at least three properties in the catalog, 300 / 25 = 12 rooms spread over 3
// properties make 4 each, raised to the minimum of 12. sqrt(12 / 3) = 2 floors is raised to 3,
// with 4 rooms on each, so the register has 36 rooms.
Layout buildLayout(const QString &seed, int assets)
{
    Layout layout;
    const int propertyCount = std::min<int>(3 + assets / 50000, properties().size());
    // Rounded up, as is the number per floor below, so that the divisions lose no rooms.
    const int roomsPerProperty = std::max(12, (assets / kAssetsPerRoom + propertyCount - 1) / propertyCount);
    const int floorCount = std::clamp(qRound(std::sqrt(roomsPerProperty / 3.0)), 3, 60);
    const int roomsPerFloor = (roomsPerProperty + floorCount - 1) / floorCount;
    const int basements = floorCount >= 10 ? 2 : 1;

    for (int p = 0; p < propertyCount; ++p) {
        const PropertySpec &spec = properties().at(p);
        // Creation dates step back 30 days per property, starting from 2015-12-05, so each
        // property is older than the earliest possible purchase.
        layout.properties.append({{"id", demoId(seed, "property", p)},
                                  {"name", spec.name},
                                  {"code", spec.code},
                                  {"epc_code", p + 1},
                                  {"created_at", stamp(kFirstPurchase.addDays(-30 * (p + 1)), 540)}});
        // Runs on through the floors and restarts for each property, so a space's code identifies
        // it only together with the property's.
        int roomNumber = 0;
        for (int f = 0; f < floorCount; ++f) {
            // Level numbers as tag codes carry them: 1001 is B001, 2000 the ground floor (G), 2001 L002.
            const int role = f < basements ? -1 : f - basements;
            // With two basements, f = 0 gives 1002 and f = 1 gives 1001, so floors are listed from
            // the deepest up.
            const int level = role < 0 ? 1000 + basements - f : 2000 + role;
            // The ground floor counts as the first, so role 1 is named "Level 2".
            const QString floorName = role < 0    ? QStringLiteral("Basement %1").arg(basements - f)
                                      : role == 0 ? QStringLiteral("Ground Floor")
                                                  : QStringLiteral("Level %1").arg(role + 1);
            const int floorIndex = static_cast<int>(layout.floors.size());
            layout.floors.append({{"id", demoId(seed, "floor", floorIndex)},
                                  {"property_id", layout.properties.last().value("id")},
                                  {"name", floorName},
                                  {"level", level}});
            // Stops at 9999 because a tag code has four digits for the space; larger numbers would
            // be clamped and rooms would share a code.
            for (int r = 0; r < roomsPerFloor && roomNumber < 9999; ++r) {
                const QString type = roomType(role, r);
                // The first room at role 1 becomes "Room 201", the third in a single basement
                // "Storage B1-3" and the first on the ground floor "Lobby G-1".
                QString name;
                if (type == QLatin1String("Guest Room"))
                    name = QStringLiteral("Room %1%2").arg(role + 1).arg(r + 1, 2, 10, QLatin1Char('0'));
                else if (role < 0)
                    name = QStringLiteral("%1 B%2-%3").arg(type).arg(basements - f).arg(r + 1);
                else
                    name = QStringLiteral("%1 %2-%3")
                               .arg(type, role == 0 ? QStringLiteral("G") : QString::number(role + 1))
                               .arg(r + 1);
                const int spaceIndex = static_cast<int>(layout.spaces.size());
                layout.spaces.append({{"id", demoId(seed, "space", spaceIndex)},
                                      {"floor_id", layout.floors.last().value("id")},
                                      {"name", name},
                                      {"space_type", type},
                                      {"epc_code", ++roomNumber}});
                layout.places.append({p, floorIndex, spaceIndex});
            }
        }
    }
    return layout;
}

// Keeps the catalog's order, because buildAsset uses one index for both the catalog entry and the
// id of its record.
QList<QJsonObject> buildTemplates(const QString &seed)
{
    QList<QJsonObject> list;
    for (const TemplateSpec &spec : templates())
        list.append({{"id", demoId(seed, "template", list.size())},
                     {"canonical_name", spec.name},
                     {"category", spec.category},
                     {"description", spec.description}});
    return list;
}

// In 85 of 100 cases the template comes from a category usual for the room. The rest, and a
// category without templates, fall through to a draw from the whole catalog.
int pickTemplate(DemoRandom &random, const QString &spaceTypeName)
{
    const QStringList &preferred = spaceType(spaceTypeName).categories;
    const int count = static_cast<int>(templates().size());
    if (random.chance(85)) {
        const QString category = random.pick(preferred);
        QList<int> fitting;
        for (int t = 0; t < count; ++t)
            if (QLatin1String(templates().at(t).category) == category) fitting.append(t);
        // The check is needed because pick takes a remainder by the list's size, which must not be
        // zero.
        if (!fitting.isEmpty()) return random.pick(fitting);
    }
    return random.bounded(count);
}

QString pickStatus(DemoRandom &random)
{
    // The thresholds are cumulative and give shares of 80, 8, 5, 4 and 3 percent.
    const int r = random.bounded(100);
    if (r < 80) return QStringLiteral("Active");
    if (r < 88) return QStringLiteral("Operational");
    if (r < 93) return QStringLiteral("Under Maintenance");
    if (r < 97) return QStringLiteral("In Storage");
    return QStringLiteral("Out-of-Order");
}

QString accountCode(const QString &category)
{
    // Linens have a fixed code and are also the one category that buildAsset marks as OPEX. The
    // others end in their two-digit category number: 3 gives 1-2403, and an empty category counts
    // as 10 and gives 1-2410.
    return category == QLatin1String("Linens")
               ? QStringLiteral("5-1100")
               : QStringLiteral("1-24%1").arg(epcCategoryNumber(category), 2, 10, QLatin1Char('0'));
}

// What the records that refer to an asset repeat of it.
struct AssetFacts {
    QString id, name, qrCode, category, spaceId, spaceName;
    // Empty while the asset has no tag; a work order then writes null for it.
    std::optional<QString> rfidTag;
};

// What every asset of one room repeats, worked out once per room.
struct Room {
    QByteArray location; // the location members, as JSON text
    QString spaceId, spaceName, spaceType, propertyCode;
    // The numbers that stand before the category in a tag code.
    int propertyEpc, level, spaceEpc;
};

struct AssetContext {
    // Held by reference, so the seed must outlive the context; generateDemoRecords uses both
    // within a single call.
    const QString &seed;
    QList<Room> rooms; // one per place
    QStringList templateIds;
};

QList<Room> describeRooms(const Layout &layout)
{
    QList<Room> rooms;
    for (const Place &place : layout.places) {
        const QJsonObject &property = layout.properties.at(place.property);
        const QJsonObject &floor = layout.floors.at(place.floor);
        const QJsonObject &space = layout.spaces.at(place.space);
        QJsonObject location;
        setAssetLocation(location, property, floor, space);
        const QByteArray json = QJsonDocument(location).toJson(QJsonDocument::Compact);
        // Cuts off the outer braces, so {"a":1} becomes "a":1 and can be spliced between an
        // asset's other members. Compact output has the braces as its first and last bytes.
        rooms.append({json.mid(1, json.size() - 2), space.value("id").toString(),
                      space.value("name").toString(), space.value("space_type").toString(),
                      property.value("code").toString(), property.value("epc_code").toInt(),
                      floor.value("level").toInt(), space.value("epc_code").toInt()});
    }
    return rooms;
}

// `index` counts over the whole register and feeds the id, while `assetNumber` counts within the
// property and goes into the QR and tag codes. Each member of `facts` is overwritten, so the
// caller can reuse one object.
EncodedRecord buildAsset(const AssetContext &context, DemoRandom &random, qint64 index, int room,
                         qint64 assetNumber, AssetFacts *facts)
{
    const Room &where = context.rooms.at(room);
    const int templateIndex = pickTemplate(random, where.spaceType);
    const TemplateSpec &spec = templates().at(templateIndex);
    const QString category = QString::fromLatin1(spec.category);
    // Offsets of 0 to 3199 days put purchases between 2016-01-04 and 2024-10-07. That is before
    // kLastChange, so the cap on `touched` cannot move a change ahead of its purchase.
    const QDate bought = kFirstPurchase.addDays(random.bounded(3200));
    // 80 to 129 percent of the catalog price in whole cents: a price of 999 at 105 percent gives
    // 104895 / 100 = 1048.95.
    const double cost = std::round(spec.price * (80 + random.bounded(50))) / 100.0;
    const QString created = stamp(bought, 480 + random.bounded(600));
    const QDate touched = std::min(bought.addDays(random.bounded(500)), kLastChange);

    facts->id = demoId(context.seed, "asset", index);
    facts->name = QString::fromLatin1(spec.name);
    // The number restarts per property, so the property code is what keeps codes from different
    // properties apart.
    facts->qrCode =
        QStringLiteral("QR-%1-%2").arg(where.propertyCode).arg(assetNumber, 6, 10, QLatin1Char('0'));
    facts->category = category;
    facts->spaceId = where.spaceId;
    facts->spaceName = where.spaceName;
    // Most assets carry a tag whose code says where they belong; the rest are waiting for one.
    facts->rfidTag.reset();
    // Without the reset above, an untagged asset would inherit the tag of the asset before it.
    if (random.chance(88))
        facts->rfidTag =
            epcCode(where.propertyEpc, where.level, where.spaceEpc, epcCategoryNumber(category), assetNumber);

    JsonText json;
    json.text("id", facts->id);
    facts->rfidTag ? json.text("rfid_tag", *facts->rfidTag) : json.null("rfid_tag");
    json.null("legacy_rfid_tag").text("qr_code", facts->qrCode).text("name", facts->name);
    json.text("category", category).text("status", pickStatus(random));
    // Goes in as ready JSON text, which spares encoding the same location again for each asset in
    // the room.
    json.members(where.location);
    json.text("template_id", context.templateIds.at(templateIndex));
    json.text("template_name", spec.name).text("supplier_name", random.pick(suppliers()));
    json.text(
        "invoice_number",
        QStringLiteral("INV-%1-%2").arg(bought.year()).arg(random.bounded(100000), 5, 10, QLatin1Char('0')));
    json.real("acquisition_cost", cost).text("currency_base", "PHP");
    json.text("acquisition_date", isoDate(bought));
    random.chance(70) ? json.text("warranty_expiration", isoDate(bought.addYears(1 + random.bounded(3))))
                      : json.null("warranty_expiration");
    json.text("depreciation_curve", random.chance(90) ? "Straight-Line" : "Declining Balance");
    json.integer("useful_life_months", spec.lifeMonths);
    // 5 to 10 percent of the cost, rounded to cents: 1048.95 at 7 percent gives 7343 / 100 =
    // 73.43.
    json.real("salvage_value", std::round(cost * (5 + random.bounded(6))) / 100.0);
    json.text("capex_opex", category == QLatin1String("Linens") ? "OPEX" : "CAPEX");
    json.text(
        "po_number",
        QStringLiteral("PO-%1-%2").arg(bought.year()).arg(random.bounded(10000), 4, 10, QLatin1Char('0')));
    random.chance(80) ? json.text("rr_number", QStringLiteral("RR-%1").arg(100000 + random.bounded(900000)))
                      : json.null("rr_number");
    random.chance(10) ? json.text("heos_code", QStringLiteral("HEOS-%1").arg(random.bounded(1000)))
                      : json.null("heos_code");
    json.text("account_code", accountCode(category));
    category == QLatin1String("Vehicles")
        ? json.text("car_number", QStringLiteral("CAR-%1-%2").arg(bought.year()).arg(index))
        : json.null("car_number");
    // Eight hex digits padded with zeros, so 255 gives SN000000FF.
    json.text("serial_number",
              QStringLiteral("SN%1").arg(random.next() % 0xFFFFFFFFULL, 8, 16, QLatin1Char('0')).toUpper());
    json.text("manufacturer", spec.manufacturer).text("model_number", spec.model);
    json.text("department", spaceType(where.spaceType).department);
    random.chance(5) ? json.text("remarks", "Minor wear noted at last audit") : json.null("remarks");
    // This member takes finished JSON, so the colour has to be quoted here.
    json.encoded("custom_attributes",
                 random.chance(60) ? "{\"color\":" + JsonText::quoted(random.pick(colours())) + '}' : "{}");
    // A change on the day of purchase reuses the creation time, because creation falls between
    // 08:00 and 17:59 and a fixed 10:00 could come before it.
    json.text("created_at", created).text("updated_at", touched > bought ? stamp(touched, 600) : created);
    return EncodedRecord{facts->id, json.finish(), {facts->qrCode}};
}

QJsonObject buildWorkOrder(const QString &seed, DemoRandom &random, int n, const AssetFacts &asset,
                           const QList<UserRecord> &users)
{
    static const QStringList statuses{"Open",           "Open",      "In Progress", "In Progress",
                                      "Awaiting Parts", "Completed", "Resolved",    "Closed"};
    static const QStringList priorities{"Low", "Medium", "Medium", "High", "Critical"};
    // Mostly for the technician, who is the one demos sign in as; the first always is.
    const int r = random.bounded(100);
    // Users 0, 1 and 2 get shares of 70, 15 and 15 percent. The draw is made for order 0 too,
    // although its assignee does not depend on it.
    const UserRecord &assignee = n == 0 || r < 70 ? users.at(0) : r < 85 ? users.at(1) : users.at(2);
    // Has to be a copy: pick returns a reference into a temporary list that is gone after this
    // statement.
    const QString title = random.pick(workOrderTitles(asset.category));
    // Orders open between 2025-01-02 and 2025-06-20, no later than 16:59. The update follows zero
    // to nine days later at 18:00, so it comes after the opening even on the same day.
    const QDate opened = QDate(2025, 1, 2).addDays(random.bounded(170));
    // A braced list is evaluated from first to last, so the draws inside it happen in the order
    // written and moving a member changes the generated content.
    return {{"id", demoId(seed, "work-order", n)},
            {"asset_id", asset.id},
            {"asset_name", asset.name},
            {"asset_rfid_tag", asset.rfidTag ? QJsonValue(*asset.rfidTag) : kNull},
            {"asset_qr_code", asset.qrCode},
            {"title", title},
            {"description", QStringLiteral("%1: %2 in %3.").arg(title, asset.name, asset.spaceName)},
            {"priority", random.pick(priorities)},
            {"status", random.pick(statuses)},
            {"assigned_to", assignee.id},
            {"created_at", stamp(opened, 420 + random.bounded(600))},
            {"updated_at", stamp(opened.addDays(random.bounded(10)), 1080)},
            {"attachments", QJsonObject{{"photos", QJsonArray()}}},
            {"parts_cost", random.bounded(50) * 100.0},
            {"labor_hours", random.bounded(16) / 2.0}};
}

// The technician's work orders (at least one per status while the register has enough) run through
// every status in turn and the first carries a photo, so that a demo shows each filter and the photo
// strip at once.
void showEveryStatus(QList<QJsonObject> &orders, const QString &technicianId)
{
    static const QStringList statuses{"Open",      "In Progress", "Awaiting Parts",
                                      "Completed", "Resolved",    "Closed"};
    // Counted ahead, so that orders are taken from others only while the technician has fewer than
    // six in the whole list. With 4 of 7, the first two belonging to others are reassigned and the
    // third is left alone.
    qsizetype mine = 0;
    for (const QJsonObject &order : std::as_const(orders))
        mine += order.value("assigned_to").toString() == technicianId ? 1 : 0;
    qsizetype next = 0;
    for (QJsonObject &order : orders) {
        if (order.value("assigned_to").toString() != technicianId) {
            if (mine >= statuses.size()) continue;
            order.insert("assigned_to", technicianId); // too few of their own in a small register
            ++mine;
        }
        // Replaces the drawn status: the technician's first order is Open, the sixth Closed and
        // the seventh Open again. Orders left with others keep what they drew.
        order.insert("status", statuses.at(next % statuses.size()));
        if (next == 0) {
            const QJsonObject photo{{"url", QString::fromLatin1(kDemoWorkOrderPhotoPath)},
                                    {"name", "Leaking_valve.png"}};
            // Takes the place of the empty photo list that buildWorkOrder wrote.
            order.insert("attachments", QJsonObject{{"photos", QJsonArray{photo}}});
        }
        ++next;
    }
}

QList<EncodedRecord> encodeAll(Collection collection, const QList<QJsonObject> &records)
{
    QList<EncodedRecord> encoded;
    for (const QJsonObject &record : records)
        encoded.append(encodeRecord(collection, record));
    return encoded;
}

// Pending disposals the demo custodian asked for, waiting for the demo manager.
constexpr int kDemoApprovals = 3;

// For n = 0, 1 and 2 the requests are dated 2 June 09:00, 5 June 09:45 and 8 June 10:30, each with
// a different reason.
QJsonObject demoDisposalRequest(const QString &seed, int n, const AssetFacts &asset,
                                const UserRecord &custodian)
{
    static const char *const reasons[] = {"Beyond economical repair", "Water damage after the roof leak",
                                          "Obsolete, replaced by a newer model"};
    const QJsonObject subject{{"id", asset.id}, {"name", asset.name}, {"qr_code", asset.qrCode}};
    return ApprovalRecord::pending(demoId(seed, "approval", n), QStringLiteral("ASSET_DISPOSE"), subject,
                                   custodian,
                                   QJsonObject{{"reason", reasons[n % 3]}, {"physicallyPresent", true}},
                                   stamp(QDate(2025, 6, 2).addDays(n * 3), 540 + 45 * n));
}

} // namespace

void generateDemoRecords(const QString &seed, int assets, const RecordSink &sink)
{
    const QList<UserRecord> users = demoUsers(seed); // technician, manager, admin, custodian
    const Layout layout = buildLayout(seed, assets);
    const QList<QJsonObject> templateRecords = buildTemplates(seed);
    sink(Collection::Properties, encodeAll(Collection::Properties, layout.properties));
    sink(Collection::Floors, encodeAll(Collection::Floors, layout.floors));
    sink(Collection::Spaces, encodeAll(Collection::Spaces, layout.spaces));
    sink(Collection::AssetTemplates, encodeAll(Collection::AssetTemplates, templateRecords));

    const QString campaignId = demoId(seed, "campaign", 0);
    // Separate streams keep the parts independent: an extra draw for a work order alters neither
    // the assets nor the rooms they are placed in.
    DemoRandom placing(seed, "placing"), assetRandom(seed, "assets"), orderRandom(seed, "work-orders");
    QList<EncodedRecord> batch;
    QList<QJsonObject> orders, assignments, custody, approvals;
    QList<qint64> numbers(layout.properties.size(), 0); // asset numbers run per property
    AssetContext context{seed, describeRooms(layout), {}};
    for (const QJsonObject &record : templateRecords)
        context.templateIds.append(record.value("id").toString());
    AssetFacts asset;
    // With 36 rooms and 300 assets, assets 0 to 35 take rooms 0 to 35 and the other 264 are placed
    // by draw.
    for (qint64 i = 0; i < assets; ++i) {
        // Every room gets one asset before any gets a second.
        const int room = i < layout.places.size() ? static_cast<int>(i)
                                                  : placing.bounded(static_cast<int>(layout.places.size()));
        // Must run before the blocks below, which read the `asset` it fills. The counter is raised
        // before use, so numbers start at 1 in each property.
        batch.append(
            buildAsset(context, assetRandom, i, room, ++numbers[layout.places.at(room).property], &asset));
        // The draw stands on the left so that it is made for each asset. The first asset gets an
        // order whatever the draw says, which gives showEveryStatus one to carry the photo.
        if (orderRandom.chance(4) || (i == 0 && assets > 0))
            orders.append(buildWorkOrder(seed, orderRandom, static_cast<int>(orders.size()), asset, users));
        // An assignment names the room where the asset is expected and leaves the results of the
        // check null.
        if (room < kCampaignRooms)
            assignments.append({{"id", demoId(seed, "assignment", assignments.size())},
                                {"campaign_id", campaignId},
                                {"asset_id", asset.id},
                                {"auditor_id", kNull},
                                {"expected_space", asset.spaceId},
                                {"actual_space", kNull},
                                {"variance", kNull},
                                {"notes", kNull},
                                {"checked_at", kNull}});
        // Takes assets 5, 72, 139 and so on. A custody record's id is the asset's own, so no asset
        // may get two; 9 and 13 below lie outside this series. Their records do count in
        // custody.size(), so with 300 assets the five statuses run Pending Acceptance twice,
        // Active twice, then Pending Acceptance.
        if (i % 67 == 5)
            custody.append({{"id", asset.id},
                            {"asset_id", asset.id},
                            {"status", custody.size() % 3 == 0 ? "Pending Acceptance" : "Active"},
                            {"custodian_user_id", users.at(3).id},
                            {"assigned_by", users.at(1).id},
                            {"assigned_at", stamp(QDate(2025, 3, 3).addDays(custody.size() % 90), 600)}});
        // Picks assets 7, 19 and 31, so a register of fewer than 32 assets has fewer requests.
        if (i % 12 == 7 && approvals.size() < kDemoApprovals)
            approvals.append(
                demoDisposalRequest(seed, static_cast<int>(approvals.size()), asset, users.at(3)));
        // Someone else's asset in use, and one handed back: what a custodian's scan must also meet.
        if (i == 9 || i == 13)
            custody.append({{"id", asset.id},
                            {"asset_id", asset.id},
                            {"status", i == 9 ? "Active" : "Unassigned"},
                            {"custodian_user_id", i == 9 ? QJsonValue(users.at(0).id) : kNull},
                            {"assigned_by", users.at(1).id},
                            {"assigned_at", stamp(QDate(2025, 2, 17), 540)}});
        // 4500 assets leave as 2000, 2000 and, after the loop, 500.
        if (batch.size() == kBatch) {
            sink(Collection::Assets, batch);
            batch.clear();
        }
    }
    // The remainder is an empty list when the asset count is a multiple of 2000.
    sink(Collection::Assets, batch);
    // Has to wait until all orders exist, since it counts the technician's share, and has to come
    // before they are encoded.
    showEveryStatus(orders, users.at(0).id);
    sink(Collection::WorkOrders, encodeAll(Collection::WorkOrders, orders));
    const QJsonObject campaign{{"id", campaignId},
                               {"name", "Annual Physical Count 2025"},
                               {"year", 2025},
                               {"start_date", "2025-01-06T00:00:00.000Z"},
                               {"end_date", "2025-12-19T00:00:00.000Z"},
                               {"status", "Active"},
                               {"created_at", "2025-01-02T09:00:00.000Z"},
                               {"created_by", users.at(2).id}};
    sink(Collection::InventoryCampaigns, encodeAll(Collection::InventoryCampaigns, {campaign}));
    sink(Collection::InventoryAssignments, encodeAll(Collection::InventoryAssignments, assignments));
    sink(Collection::Custody, encodeAll(Collection::Custody, custody));
    sink(Collection::Approvals, encodeAll(Collection::Approvals, approvals));
}
