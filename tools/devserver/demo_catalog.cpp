/*
 * Supplies the fixed lists and small rules from which demo data can be made. The lists are static
 * locals, built on first use and returned by reference, so they stay valid and unchanged while the
 * program runs. Category names tie the parts together: the templates, the space types, the work
 * order titles and the category numbers use the same spelling. Lookups fall back to a default
 * instead of failing.
 */
#include "demo_catalog.h"

#include <QHash>
#include <algorithm>

namespace DemoCatalog {

// Values are matched to members by position, so a new entry must keep this order. The second value
// is the category. A misspelled one would go unnoticed: it would get the general work order titles
// and category number 1.
const QList<TemplateSpec> &templates()
{
    static const QList<TemplateSpec> list{
        {"Split-Type Air Conditioner 1.5HP", "HVAC", "Carrier", "CRS-150", 38000, 84,
         "Wall-mounted inverter split unit"},
        {"Ceiling Cassette Air Conditioner 3HP", "HVAC", "Daikin", "FCQ-71", 95000, 120,
         "Four-way ceiling cassette for open areas"},
        {"Exhaust Fan", "HVAC", "Panasonic", "FV-20", 3500, 60, "Ceiling-mounted ventilation fan"},
        {"LED Television 43in", "Electronics", "Samsung", "UA43T5300", 22000, 60,
         "Smart TV with wall bracket"},
        {"Desktop Computer", "Electronics", "Dell", "OptiPlex 7010", 45000, 48, "Office workstation"},
        {"Laptop", "Electronics", "Lenovo", "ThinkPad E14", 52000, 36, "Staff notebook computer"},
        {"Laser Printer", "Electronics", "Brother", "HL-L2350DW", 9500, 48, "Monochrome network printer"},
        {"Projector", "Electronics", "Epson", "EB-X51", 32000, 60, "Conference room projector"},
        {"Bed Sheet Set (Queen)", "Linens", "Canadian Linen", "QS-300", 2500, 24, "300-thread-count cotton"},
        {"Bath Towel Set", "Linens", "Cannon", "BT-600", 900, 12, "Towel, hand towel and face cloth"},
        {"Duvet (Queen)", "Linens", "Uratex", "DV-Q", 3800, 36, "Hypoallergenic duvet"},
        {"Office Chair", "Furniture", "Steelcase", "Series 1", 18000, 96, "Ergonomic task chair"},
        {"Executive Desk", "Furniture", "Mandaue Foam", "ED-160", 24000, 120, "160 cm desk with drawers"},
        {"Queen Bed Frame", "Furniture", "Uratex", "QB-200", 30000, 120, "Upholstered bed frame"},
        {"Wardrobe Cabinet", "Furniture", "Mandaue Foam", "WC-90", 16000, 120, "Two-door wardrobe"},
        {"Conference Table", "Furniture", "Steelcase", "CT-12", 45000, 120, "Twelve-seat table"},
        {"Lobby Sofa", "Furniture", "Mandaue Foam", "LS-3", 38000, 96, "Three-seat leather sofa"},
        {"Commercial Refrigerator", "Kitchen", "Sanden", "SRC-1000", 85000, 120, "Two-door upright chiller"},
        {"Gas Range 6-Burner", "Kitchen", "La Germania", "GR-6", 65000, 120, "Range with oven"},
        {"Microwave Oven", "Kitchen", "Sharp", "R-20", 6500, 60, "20-litre microwave"},
        {"Coffee Machine", "Kitchen", "De'Longhi", "EC-685", 15000, 60, "Espresso machine"},
        {"CCTV Dome Camera", "Security", "Hikvision", "DS-2CD1123", 4500, 60, "2 MP indoor dome camera"},
        {"Electronic Door Lock", "Security", "Salto", "XS4", 18000, 96, "RFID card door lock"},
        {"Fire Extinguisher 10lb", "Security", "Powerfire", "ABC-10", 2800, 60, "Dry chemical extinguisher"},
        {"Water Heater", "Plumbing", "Ariston", "SMC-33", 9000, 84, "Single-point shower heater"},
        {"Water Pump 1HP", "Plumbing", "Grundfos", "CM3-5", 28000, 120, "Booster pump"},
        {"LED Panel Light", "Lighting", "Philips", "RC048B", 2200, 60, "60 x 60 cm recessed panel"},
        {"Emergency Light", "Lighting", "Omni", "ELX-200", 1800, 48, "Twin-head emergency lamp"},
        {"Chandelier", "Lighting", "Firefly", "CH-24", 55000, 120, "Crystal chandelier"},
        {"Service Golf Cart", "Vehicles", "Club Car", "Carryall 500", 480000, 120, "Electric utility cart"},
        {"Shuttle Van", "Vehicles", "Toyota", "Hiace Commuter", 1650000, 120, "15-seat guest shuttle"},
        {"Luggage Trolley", "Other", "Forbes", "LT-2", 12000, 84, "Brass bellman's cart"},
        {"Floor Polisher", "Other", "Karcher", "BDS 43", 42000, 84, "Single-disc floor machine"},
    };
    return list;
}

// Names and codes are each unique in this list; a new entry should keep them so.
const QList<PropertySpec> &properties()
{
    static const QList<PropertySpec> list{
        {"Velquin Grand Hotel", "VGH"},   {"Harbor View Tower", "HVT"},
        {"Riverside Residences", "RSR"},  {"Northpoint Business Park", "NBP"},
        {"Sunset Bay Resort", "SBR"},     {"Metro Central Plaza", "MCP"},
        {"Highland Suites", "HLS"},       {"Lakeside Conference Centre", "LCC"},
        {"Airport Transit Hotel", "ATH"},
    };
    return list;
}

// Finds the entry by its exact, case-sensitive name. An unknown type gets the first entry, Guest
// Room, so the caller always has a valid reference, and moving another entry to the front would
// change that default.
const SpaceTypeSpec &spaceType(const QString &type)
{
    // The inner list holds template categories. Each name in it has at least one entry in
    // templates(), so choosing templates by these categories never comes up empty.
    static const QList<SpaceTypeSpec> list{
        {"Guest Room",
         "Housekeeping",
         {"Furniture", "Linens", "Electronics", "HVAC", "Lighting", "Security"}},
        {"Office", "Administration", {"Furniture", "Electronics", "HVAC", "Lighting"}},
        {"Lobby", "Front Office", {"Furniture", "Lighting", "Security", "Other"}},
        {"Kitchen", "Food & Beverage", {"Kitchen", "Plumbing", "HVAC"}},
        {"Restaurant", "Food & Beverage", {"Furniture", "Kitchen", "Lighting"}},
        {"Conference Room", "Sales & Events", {"Furniture", "Electronics", "Lighting"}},
        {"Storage", "Housekeeping", {"Linens", "Other", "Furniture"}},
        {"Plant Room", "Engineering", {"HVAC", "Plumbing", "Security"}},
        {"Parking", "Security", {"Vehicles", "Lighting", "Security"}},
    };
    for (const SpaceTypeSpec &spec : list)
        if (QLatin1String(spec.type) == type) return spec;
    return list.first();
}

// The order is part of the data for a caller that picks by position: add new names at the end to
// leave earlier picks alone.
const QStringList &suppliers()
{
    static const QStringList list{"Metro Hotel Supply Co.",      "Pacific Office Solutions",
                                  "Island Appliance Center",     "Prime Linen Trading",
                                  "Allied Engineering Services", "Summit Motors"};
    return list;
}

const QStringList &colours()
{
    static const QStringList list{"Black", "White", "Walnut", "Grey", "Navy", "Beige", "Silver"};
    return list;
}

// The number of titles differs, with two for Linens and three for the other listed categories, so
// a caller must go by the list's size. The result is never empty: "Other" and unknown categories
// get the general pair.
QStringList workOrderTitles(const QString &category)
{
    static const QHash<QString, QStringList> titles{
        {"HVAC", {"Not cooling", "Water leaking from indoor unit", "Clean filters and coils"}},
        {"Electronics", {"Screen flickering", "Does not power on", "Replace remote control"}},
        {"Linens", {"Stained, send to laundry", "Torn, replace"}},
        {"Furniture", {"Broken caster", "Loose hinge", "Upholstery torn"}},
        {"Kitchen", {"Temperature out of range", "Burner not igniting", "Door gasket worn"}},
        {"Security", {"Camera offline", "Lock battery low", "Pressure gauge in red zone"}},
        {"Plumbing", {"No hot water", "Pump making noise", "Leak at fitting"}},
        {"Lighting", {"Lamp flickering", "Battery test failed", "Replace bulbs"}},
        {"Vehicles", {"Preventive maintenance due", "Battery not charging", "Brake check"}},
    };
    return titles.value(category, {"General inspection", "Repair requested"});
}

// The number is the place in the list counted from 1, so HVAC is 1 and Other is 10. Reordering or
// inserting names would change the numbers, and with them the codes built from them.
int epcCategoryNumber(const QString &category)
{
    static const QStringList order{"HVAC",     "Electronics", "Linens",   "Furniture", "Kitchen",
                                   "Security", "Plumbing",    "Lighting", "Vehicles",  "Other"};
    // No category counts as Other, which is also 10.
    if (category.isEmpty()) return 10;
    const qsizetype index = order.indexOf(category);
    // An unknown name gives index -1 and becomes 1, the same number as HVAC, so the number alone
    // does not show that a name was unknown.
    return index < 0 ? 1 : static_cast<int>(index) + 1;
}

// Joins four fields of four digits and one of eight into 24 digits. Property 1, level 2, space 5,
// category 4 and asset 1 give 0001 0002 0005 0004 00000001, without the spaces.
QString epcCode(int property, int level, int space, int category, qint64 assetNumber)
{
    // Padding never shortens a text, so the clamp is what keeps each field to its width: 12345
    // becomes 9999 in a field of four. A negative value becomes 0, so level -1 gives the same
    // digits as level 0. Values outside the range can therefore share a code.
    const auto digits = [](qint64 value, int width, qint64 maximum) {
        return QString::number(std::clamp<qint64>(value, 0, maximum)).rightJustified(width, QLatin1Char('0'));
    };
    return digits(property, 4, 9999) + digits(level, 4, 9999) + digits(space, 4, 9999) +
           digits(category, 4, 9999) + digits(assetNumber, 8, 99999999);
}

} // namespace DemoCatalog
