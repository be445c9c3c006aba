/*
 * Builds the JSON records of a synchronisation reply, with fixed values except where a test needs
 * to tell records apart. A test makes single records, or a numbered run of assets, and wraps them
 * into one reply with page(). The functions share no state and the same arguments give the same
 * JSON, so expected values can be written out literally.
 */
#include "support/sync_pages.h"

namespace SyncPages {

// The number n reaches the id, tag, QR code, name, invoice number and serial number, so assets
// with different numbers differ in all of these. The other members stay the same unless
// overridden.
QJsonObject asset(int n, const QJsonObject &overrides)
{
    const QString number = QString::number(n);
    // The tag is a fixed 16-digit prefix plus n padded to 8 digits: n = 7 ends in 00000007, 24
    // digits in all. Larger numbers than 8 digits would lengthen it.
    QJsonObject json{{"id", "asset-" + number},
                     {"rfid_tag", QStringLiteral("0001200100050004%1").arg(n, 8, 10, QLatin1Char('0'))},
                     {"qr_code", "QR-" + number},
                     {"name", "Office chair " + number},
                     {"category", "Furniture"},
                     {"status", "Active"},
                     {"space_id", "s1"},
                     {"space_name", "Room 101"},
                     {"space_type", "Office"},
                     {"floor_id", "f1"},
                     {"floor_name", "Ground floor"},
                     {"floor_level", 0},
                     {"property_id", "p1"},
                     {"property_name", "Head Office"},
                     {"property_code", "HQ"},
                     {"property_epc_code", 1},
                     {"space_epc_code", 5},
                     {"template_id", "tpl-1"},
                     {"template_name", "Chair"},
                     {"supplier_name", "Acme Supplies"},
                     {"invoice_number", "INV-" + number},
                     {"acquisition_cost", 12500.5},
                     {"currency_base", "PHP"},
                     {"acquisition_date", "2024-03-01"},
                     {"warranty_expiration", "2026-03-01"},
                     {"depreciation_curve", "Straight-Line"},
                     {"useful_life_months", 60},
                     {"salvage_value", 250},
                     {"capex_opex", "CAPEX"},
                     {"serial_number", "SN-" + number},
                     {"manufacturer", "Herman Miller"},
                     {"department", "Finance"},
                     {"custom_attributes", QJsonObject{{"colour", "grey"}}},
                     {"created_at", "2024-03-01T08:00:00Z"},
                     {"updated_at", "2024-05-02T09:30:00Z"}};
    // Overrides are applied last so that they win over the defaults.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        // Null means removal, so a record with an explicit null member cannot be made through
        // `overrides`; insert it into the result instead.
        if (it.value().isNull())
            json.remove(it.key());
        else
            json.insert(it.key(), it.value());
    }
    return json;
}

// The half-open range means assets(100, 50) gives 100 to 149, and a count of zero gives an empty
// list. Consecutive calls with adjoining ranges therefore never repeat an id.
QJsonArray assets(int first, int count)
{
    QJsonArray list;
    for (int n = first; n < first + count; ++n) {
        // The floor is derived from the space and the property from the floor, so a space keeps
        // the same floor and property in every record. For n = 47: space 7, "Room 107", floor 7,
        // property 1.
        const int space = n % 40;
        const int floor = space % 8;
        const int property = floor % 2;
        list.append(asset(n, {{"space_id", QStringLiteral("s%1").arg(space)},
                              {"space_name", QStringLiteral("Room %1").arg(100 + space)},
                              {"floor_id", QStringLiteral("f%1").arg(floor)},
                              {"floor_name", QStringLiteral("Floor %1").arg(floor)},
                              {"floor_level", floor},
                              {"property_id", QStringLiteral("p%1").arg(property)},
                              {"property_name", QStringLiteral("Building %1").arg(property)}}));
    }
    return list;
}

// Only the two ids vary; the asset name and QR code are fixed text and do not follow the asset
// that `assetId` names.
QJsonObject workOrder(const QString &id, const QString &assetId)
{
    return {{"id", id},
            {"asset_id", assetId},
            {"asset_name", "Office chair"},
            {"asset_qr_code", "QR-x"},
            {"title", "Fix armrest"},
            {"description", "Left armrest loose"},
            {"priority", "High"},
            {"status", "Open"},
            {"assigned_to", "u-1"},
            {"created_at", "2024-05-02T09:30:00Z"},
            {"updated_at", "2024-05-03T10:00:00Z"}};
}

// The id also serves as user name and as the local part of the e-mail address, so distinct ids
// keep all three distinct.
QJsonObject user(const QString &id)
{
    return {{"id", id}, {"email", id + "@site.test"}, {"username", id}, {"role", "velquin_manager"}};
}

QJsonObject campaign(const QString &id, const QString &name)
{
    return {{"id", id},
            {"name", name},
            {"year", 2024},
            {"start_date", "2024-01-01"},
            {"end_date", "2024-12-31"},
            {"status", "Active"},
            {"created_at", "2024-01-01T00:00:00Z"},
            {"created_by", "u-admin"}};
}

// The expected space "s1" matches the default space of asset(), so an asset without overrides is
// where the assignment expects it.
QJsonObject assignment(const QString &id, const QString &campaignId, const QString &assetId)
{
    return {{"id", id}, {"campaign_id", campaignId}, {"asset_id", assetId}, {"expected_space", "s1"}};
}

// Lists left at their defaults still appear, as empty arrays, rather than being absent from the
// reply.
QJsonObject page(const QJsonArray &assets, const QString &timestamp, bool hasMore,
                 const QJsonArray &workOrders, const QJsonArray &users)
{
    return {{"assets", assets},
            {"workOrders", workOrders},
            {"users", users},
            {"serverTimestamp", timestamp},
            {"hasMore", hasMore}};
}

} // namespace SyncPages
