/*
 * Converts an asset from its JSON form into a typed record and from there into a row keyed by
 * column name. fromJson() decides which fields must be present, which may be missing and which get
 * a default; toRow() writes the result under the same keys, with missing optional values as null.
 * columnNames() lists those keys in a fixed order, which the row, a map sorted by key, does not
 * keep. The three must stay in step: a new column needs an entry in each of them and a matching
 * columnCount.
 */
#include "models/asset.h"

#include "models/json_fields.h"

using namespace JsonFields;
using namespace Qt::StringLiterals;

Asset Asset::fromJson(const QJsonObject &json)
{
    // The reader chosen for a field sets its rule: the "required" readers have no fallback, the
    // "optional" ones keep absence as a state of its own, and the "Or" ones replace a missing
    // value with the default given. Changing the reader changes which records are accepted.
    Asset record;
    record.m_id = requiredText(json, "id"_L1);
    // Both tag fields are optional, so an asset without a tag is a valid record, while the QR code
    // below is required.
    record.m_rfidTag = optionalText(json, "rfid_tag"_L1);
    record.m_legacyRfidTag = optionalText(json, "legacy_rfid_tag"_L1);
    record.m_qrCode = requiredText(json, "qr_code"_L1);
    record.m_name = requiredText(json, "name"_L1);
    record.m_category = requiredText(json, "category"_L1);
    record.m_status = requiredText(json, "status"_L1);
    record.m_spaceId = requiredText(json, "space_id"_L1);
    record.m_spaceName = requiredText(json, "space_name"_L1);
    // The one space field with a default: its absence becomes empty text, so the row holds a
    // string here and not null.
    record.m_spaceType = textOr(json, "space_type"_L1, u""_s);
    record.m_floorId = requiredText(json, "floor_id"_L1);
    record.m_floorName = requiredText(json, "floor_name"_L1);
    record.m_floorLevel = requiredInteger(json, "floor_level"_L1);
    record.m_propertyId = requiredText(json, "property_id"_L1);
    record.m_propertyName = requiredText(json, "property_name"_L1);
    record.m_propertyCode = requiredText(json, "property_code"_L1);
    // Both codes fall back to 0, so a 0 in the record can mean that the field was missing as well
    // as a real zero.
    record.m_propertyEpcCode = integerOr(json, "property_epc_code"_L1, 0);
    record.m_spaceEpcCode = integerOr(json, "space_epc_code"_L1, 0);
    record.m_templateId = optionalText(json, "template_id"_L1);
    record.m_templateName = optionalText(json, "template_name"_L1);
    record.m_supplierName = requiredText(json, "supplier_name"_L1);
    record.m_invoiceNumber = requiredText(json, "invoice_number"_L1);
    // The cost has no default, unlike the salvage value below, so a missing price is not turned
    // into 0.
    record.m_acquisitionCost = requiredNumber(json, "acquisition_cost"_L1);
    record.m_currencyBase = requiredText(json, "currency_base"_L1);
    record.m_acquisitionDate = requiredText(json, "acquisition_date"_L1);
    // Optional, so an asset without a warranty date is stored with null and not with an empty
    // date.
    record.m_warrantyExpiration = optionalText(json, "warranty_expiration"_L1);
    // The depreciation inputs have defaults, so a record without them reads as Straight-Line over
    // 60 months, five years, with a salvage value of 0. Once read, it cannot be told from a record
    // that states these values.
    record.m_depreciationCurve = textOr(json, "depreciation_curve"_L1, u"Straight-Line"_s);
    record.m_usefulLifeMonths = integerOr(json, "useful_life_months"_L1, 60);
    record.m_salvageValue = numberOr(json, "salvage_value"_L1, 0.0);
    record.m_capexOpex = textOr(json, "capex_opex"_L1, u"CAPEX"_s);
    // From here to the remarks each field is optional and reaches the row as null when absent.
    // Giving one of them a text default would make "not recorded" look like an empty entry.
    record.m_poNumber = optionalText(json, "po_number"_L1);
    record.m_rrNumber = optionalText(json, "rr_number"_L1);
    record.m_heosCode = optionalText(json, "heos_code"_L1);
    record.m_accountCode = optionalText(json, "account_code"_L1);
    record.m_carNumber = optionalText(json, "car_number"_L1);
    record.m_serialNumber = optionalText(json, "serial_number"_L1);
    record.m_manufacturer = optionalText(json, "manufacturer"_L1);
    record.m_modelNumber = optionalText(json, "model_number"_L1);
    record.m_department = optionalText(json, "department"_L1);
    record.m_remarks = optionalText(json, "remarks"_L1);
    // Kept as an object in the record and turned into text only on the way out; a missing value
    // becomes an empty object, so later code needs no null case.
    record.m_customAttributes = objectOr(json, "custom_attributes"_L1, QJsonObject());
    // Both times stay as the text received, with no parsing or time zone conversion, and go into
    // the row unchanged.
    record.m_createdAt = requiredText(json, "created_at"_L1);
    record.m_updatedAt = requiredText(json, "updated_at"_L1);
    return record;
}

QVariantMap Asset::toRow() const
{
    // The keys equal the JSON names read in fromJson(). The order of the inserts has no effect on
    // the map; it follows columnNames() so that the two lists can be compared line by line.
    QVariantMap row;
    row.insert(u"id"_s, m_id);
    // orNull() separates a missing tag from an empty one: a missing value is stored as null.
    row.insert(u"rfid_tag"_s, orNull(m_rfidTag));
    row.insert(u"legacy_rfid_tag"_s, orNull(m_legacyRfidTag));
    row.insert(u"qr_code"_s, m_qrCode);
    row.insert(u"name"_s, m_name);
    row.insert(u"category"_s, m_category);
    row.insert(u"status"_s, m_status);
    row.insert(u"space_id"_s, m_spaceId);
    row.insert(u"space_name"_s, m_spaceName);
    row.insert(u"space_type"_s, m_spaceType);
    row.insert(u"floor_id"_s, m_floorId);
    row.insert(u"floor_name"_s, m_floorName);
    // Numbers go in as numbers and not as text, so the level, the codes, the cost and the useful
    // life keep their numeric type in the row.
    row.insert(u"floor_level"_s, m_floorLevel);
    row.insert(u"property_id"_s, m_propertyId);
    row.insert(u"property_name"_s, m_propertyName);
    row.insert(u"property_code"_s, m_propertyCode);
    row.insert(u"property_epc_code"_s, m_propertyEpcCode);
    row.insert(u"space_epc_code"_s, m_spaceEpcCode);
    row.insert(u"template_id"_s, orNull(m_templateId));
    row.insert(u"template_name"_s, orNull(m_templateName));
    row.insert(u"supplier_name"_s, m_supplierName);
    row.insert(u"invoice_number"_s, m_invoiceNumber);
    row.insert(u"acquisition_cost"_s, m_acquisitionCost);
    row.insert(u"currency_base"_s, m_currencyBase);
    row.insert(u"acquisition_date"_s, m_acquisitionDate);
    row.insert(u"warranty_expiration"_s, orNull(m_warrantyExpiration));
    row.insert(u"depreciation_curve"_s, m_depreciationCurve);
    row.insert(u"useful_life_months"_s, m_usefulLifeMonths);
    row.insert(u"salvage_value"_s, m_salvageValue);
    row.insert(u"capex_opex"_s, m_capexOpex);
    row.insert(u"po_number"_s, orNull(m_poNumber));
    row.insert(u"rr_number"_s, orNull(m_rrNumber));
    row.insert(u"heos_code"_s, orNull(m_heosCode));
    row.insert(u"account_code"_s, orNull(m_accountCode));
    row.insert(u"car_number"_s, orNull(m_carNumber));
    row.insert(u"serial_number"_s, orNull(m_serialNumber));
    row.insert(u"manufacturer"_s, orNull(m_manufacturer));
    row.insert(u"model_number"_s, orNull(m_modelNumber));
    row.insert(u"department"_s, orNull(m_department));
    row.insert(u"remarks"_s, orNull(m_remarks));
    // A row holds plain values, so the nested object is flattened into a single JSON text.
    // customAttributesJson() gives the same text, since both use compactJson().
    row.insert(u"custom_attributes"_s, JsonFields::compactJson(m_customAttributes));
    row.insert(u"created_at"_s, m_createdAt);
    row.insert(u"updated_at"_s, m_updatedAt);
    return row;
}

const std::array<QLatin1String, Asset::columnCount> &Asset::columnNames()
{
    // Built once on the first call and kept until the program ends, so callers may hold on to the
    // reference. The array has exactly columnCount entries: one name too many does not compile,
    // but one too few leaves an empty name at the end without any error. The 43 names match the 43
    // inserts in toRow().
    static const std::array<QLatin1String, columnCount> names{"id"_L1,
                                                              "rfid_tag"_L1,
                                                              "legacy_rfid_tag"_L1,
                                                              "qr_code"_L1,
                                                              "name"_L1,
                                                              "category"_L1,
                                                              "status"_L1,
                                                              "space_id"_L1,
                                                              "space_name"_L1,
                                                              "space_type"_L1,
                                                              "floor_id"_L1,
                                                              "floor_name"_L1,
                                                              "floor_level"_L1,
                                                              "property_id"_L1,
                                                              "property_name"_L1,
                                                              "property_code"_L1,
                                                              "property_epc_code"_L1,
                                                              "space_epc_code"_L1,
                                                              "template_id"_L1,
                                                              "template_name"_L1,
                                                              "supplier_name"_L1,
                                                              "invoice_number"_L1,
                                                              "acquisition_cost"_L1,
                                                              "currency_base"_L1,
                                                              "acquisition_date"_L1,
                                                              "warranty_expiration"_L1,
                                                              "depreciation_curve"_L1,
                                                              "useful_life_months"_L1,
                                                              "salvage_value"_L1,
                                                              "capex_opex"_L1,
                                                              "po_number"_L1,
                                                              "rr_number"_L1,
                                                              "heos_code"_L1,
                                                              "account_code"_L1,
                                                              "car_number"_L1,
                                                              "serial_number"_L1,
                                                              "manufacturer"_L1,
                                                              "model_number"_L1,
                                                              "department"_L1,
                                                              "remarks"_L1,
                                                              "custom_attributes"_L1,
                                                              "created_at"_L1,
                                                              "updated_at"_L1};
    return names;
}

QString Asset::customAttributesJson() const
{
    // Serialised anew on each call, so a caller that needs the text repeatedly should keep it.
    return JsonFields::compactJson(m_customAttributes);
}
