#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// A small register of locations for tests that pick or sweep rooms: property "HQ" (p1, "Head Office")
// with floors f1 "Ground" (level 2000; rooms s1 "Room 101", s2 "Room 102") and f2 "Roof" (level 9999;
// s3 "Plant Room"), and property "WH" (p2, "Warehouse") with floor f3 "Basement" (level 1002; s4 "Store").
namespace TestLocations {

// Writes the register into the app's database, which must be open and hold none of these ids.
void addLocations();

// An asset row of room s1 with every column the register requires, unless `overrides` says otherwise;
// an invalid QVariant in `overrides` stores NULL.
QVariantMap asset(const QString &id, const QVariant &rfidTag, const QVariantMap &overrides = {});

} // namespace TestLocations
