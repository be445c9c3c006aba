#include "support/test_locations.h"

#include "core/database.h"

void TestLocations::addLocations()
{
    AppDatabase &db = AppDatabase::instance();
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
