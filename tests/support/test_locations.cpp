/*
 * Fills the properties, floors and spaces tables with a small fixed register and builds asset rows
 * that fit into it. The rows are tied by id, so a space leads through its floor to its property,
 * and asset() repeats the names along that path for room s1 as plain columns. addLocations()
 * writes to the database, whereas asset() returns a map that the caller still has to insert.
 */
#include "support/test_locations.h"

#include "core/database.h"

void TestLocations::addLocations()
{
    AppDatabase &db = AppDatabase::instance();
    // Parents go in before children: floors name a property_id and spaces a floor_id, so this
    // order also holds where foreign keys are enforced.
    db.bulkInsert("properties",
                  {{{"id", "p1"}, {"name", "Head Office"}, {"code", "HQ"}, {"created_at", "2024"}},
                   {{"id", "p2"}, {"name", "Warehouse"}, {"code", "WH"}, {"created_at", "2024"}}});
    db.bulkInsert("floors", {{{"id", "f1"}, {"property_id", "p1"}, {"name", "Ground"}, {"level", 2000}},
                             {{"id", "f2"}, {"property_id", "p1"}, {"name", "Roof"}, {"level", 9999}},
                             {{"id", "f3"}, {"property_id", "p2"}, {"name", "Basement"}, {"level", 1002}}});
    db.bulkInsert("spaces",
                  {{{"id", "s1"}, {"floor_id", "f1"}, {"name", "Room 101"}, {"space_type", "Office"}},
                   {{"id", "s2"}, {"floor_id", "f1"}, {"name", "Room 102"}, {"space_type", "Office"}},
                   {{"id", "s3"}, {"floor_id", "f2"}, {"name", "Plant Room"}, {"space_type", "Plant"}},
                   {{"id", "s4"}, {"floor_id", "f3"}, {"name", "Store"}, {"space_type", "Store"}}});
}

QVariantMap TestLocations::asset(const QString &id, const QVariant &rfidTag, const QVariantMap &overrides)
{
    // The id feeds several columns, so "a1" gives "QR-a1", "Asset a1", "INV-a1" and "SN-a1", and
    // rows with different ids differ there too.
    QVariantMap row{{"id", id},
                    {"rfid_tag", rfidTag},
                    {"qr_code", "QR-" + id},
                    {"space_id", "s1"},
                    {"name", "Asset " + id},
                    {"category", "Furniture"},
                    {"status", "Operational"},
                    {"space_name", "Room 101"},
                    {"space_type", "Office"},
                    {"floor_id", "f1"},
                    {"floor_name", "Ground"},
                    {"floor_level", 2000},
                    {"property_id", "p1"},
                    {"property_name", "Head Office"},
                    {"property_code", "HQ"},
                    {"supplier_name", "Acme"},
                    {"invoice_number", "INV-" + id},
                    {"acquisition_cost", 100.0},
                    {"acquisition_date", "2024-01-01"},
                    {"depreciation_curve", "Straight-Line"},
                    {"serial_number", "SN-" + id},
                    {"created_at", "2024-01-01T00:00:00"},
                    {"updated_at", "2024-01-01T00:00:00"}};
    // insert() replaces the value of an existing key and adds a new one, so overrides win over the
    // defaults and can bring extra columns.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}
