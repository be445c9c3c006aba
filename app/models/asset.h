/*
 * Holds one register record as typed members and hands it out either value by value through the
 * getters or as a whole database row through toRow() or visitColumns(). A record has no setters,
 * so its values stay as they were read unless the whole object is assigned over. Names from
 * columnNames() and values from visitColumns() are matched by position alone, so the names,
 * columnCount and the visiting sequence have to change together.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <array>
#include <optional>

// One asset of the register as the server sends it, location names included. Built only by fromJson,
// which checks every member; optional texts without a default stay absent (NULL in the row).
class Asset {
public:
    static Asset fromJson(const QJsonObject &json);
    // Column name → value for the assets table.
    QVariantMap toRow() const;

    // The same row without a map, for the bulk of a pull: visit(index, value) for each column of
    // columnNames() in turn, the value a QString, a std::optional<QString> (absent: NULL), a qint64
    // or a double.
    static constexpr std::size_t columnCount = 43;
    // The length is part of the array's type: more than columnCount names do not compile, while a
    // shorter list would be filled up with empty names.
    static const std::array<QLatin1String, columnCount> &columnNames();
    template <typename Visit> void visitColumns(Visit &&visit) const;

    // Getters that return a reference point into this object, so a reference bound to
    // Asset::fromJson(json).id() dangles once that statement ends; copy the value instead.
    const QString &id() const { return m_id; }
    const std::optional<QString> &rfidTag() const { return m_rfidTag; }
    const std::optional<QString> &legacyRfidTag() const { return m_legacyRfidTag; }
    const QString &qrCode() const { return m_qrCode; }
    const QString &name() const { return m_name; }
    const QString &category() const { return m_category; }
    const QString &status() const { return m_status; }
    const QString &spaceId() const { return m_spaceId; }
    const QString &spaceName() const { return m_spaceName; }
    const QString &spaceType() const { return m_spaceType; }
    const QString &floorId() const { return m_floorId; }
    const QString &floorName() const { return m_floorName; }
    qint64 floorLevel() const { return m_floorLevel; }
    const QString &propertyId() const { return m_propertyId; }
    const QString &propertyName() const { return m_propertyName; }
    const QString &propertyCode() const { return m_propertyCode; }
    qint64 propertyEpcCode() const { return m_propertyEpcCode; }
    qint64 spaceEpcCode() const { return m_spaceEpcCode; }
    const std::optional<QString> &templateId() const { return m_templateId; }
    const std::optional<QString> &templateName() const { return m_templateName; }
    const QString &supplierName() const { return m_supplierName; }
    const QString &invoiceNumber() const { return m_invoiceNumber; }
    double acquisitionCost() const { return m_acquisitionCost; }
    const QString &currencyBase() const { return m_currencyBase; }
    const QString &acquisitionDate() const { return m_acquisitionDate; }
    const std::optional<QString> &warrantyExpiration() const { return m_warrantyExpiration; }
    const QString &depreciationCurve() const { return m_depreciationCurve; }
    qint64 usefulLifeMonths() const { return m_usefulLifeMonths; }
    double salvageValue() const { return m_salvageValue; }
    const QString &capexOpex() const { return m_capexOpex; }
    const std::optional<QString> &poNumber() const { return m_poNumber; }
    const std::optional<QString> &rrNumber() const { return m_rrNumber; }
    const std::optional<QString> &heosCode() const { return m_heosCode; }
    const std::optional<QString> &accountCode() const { return m_accountCode; }
    const std::optional<QString> &carNumber() const { return m_carNumber; }
    const std::optional<QString> &serialNumber() const { return m_serialNumber; }
    const std::optional<QString> &manufacturer() const { return m_manufacturer; }
    const std::optional<QString> &modelNumber() const { return m_modelNumber; }
    const std::optional<QString> &department() const { return m_department; }
    const std::optional<QString> &remarks() const { return m_remarks; }
    const QJsonObject &customAttributes() const { return m_customAttributes; }
    const QString &createdAt() const { return m_createdAt; }
    const QString &updatedAt() const { return m_updatedAt; }

private:
    // Private so that a blank record cannot be made outside the class; copying and moving stay
    // public.
    Asset() = default;
    // Supplies the text for the one column whose member is of a type visitors have no case for, a
    // QJsonObject.
    QString customAttributesJson() const;

    QString m_id;
    std::optional<QString> m_rfidTag;
    std::optional<QString> m_legacyRfidTag;
    QString m_qrCode;
    QString m_name;
    QString m_category;
    QString m_status;
    QString m_spaceId;
    QString m_spaceName;
    QString m_spaceType;
    QString m_floorId;
    QString m_floorName;
    // The numbers need their initialisers: without one a qint64 or double would start
    // indeterminate, while a QString starts empty and an optional absent.
    qint64 m_floorLevel = 0;
    QString m_propertyId;
    QString m_propertyName;
    QString m_propertyCode;
    qint64 m_propertyEpcCode = 0;
    qint64 m_spaceEpcCode = 0;
    std::optional<QString> m_templateId;
    std::optional<QString> m_templateName;
    QString m_supplierName;
    QString m_invoiceNumber;
    double m_acquisitionCost = 0.0;
    QString m_currencyBase;
    QString m_acquisitionDate;
    std::optional<QString> m_warrantyExpiration;
    QString m_depreciationCurve;
    qint64 m_usefulLifeMonths = 0;
    double m_salvageValue = 0.0;
    QString m_capexOpex;
    std::optional<QString> m_poNumber;
    std::optional<QString> m_rrNumber;
    std::optional<QString> m_heosCode;
    std::optional<QString> m_accountCode;
    std::optional<QString> m_carNumber;
    std::optional<QString> m_serialNumber;
    std::optional<QString> m_manufacturer;
    std::optional<QString> m_modelNumber;
    std::optional<QString> m_department;
    std::optional<QString> m_remarks;
    QJsonObject m_customAttributes;
    QString m_createdAt;
    QString m_updatedAt;
};

// Defined in the header because each visitor type needs its own instantiation. The visitor must
// compile for all four value types, whatever the record holds.
template <typename Visit> void Asset::visitColumns(Visit &&visit) const
{
    // Runs from 0 to 42: m_id goes out with 0, m_floorLevel with 12, m_acquisitionCost with 22 and
    // m_updatedAt with 42. A call inserted in the middle shifts the index of every later one.
    std::size_t i = 0;
    // The const reference keeps the member's own type, so an absent optional reaches the visitor
    // still as an optional. visit is called as an lvalue and not forwarded, because it has to
    // survive all 43 calls.
    const auto each = [&](const auto &value) { visit(i++, value); };
    each(m_id);
    each(m_rfidTag);
    each(m_legacyRfidTag);
    each(m_qrCode);
    each(m_name);
    each(m_category);
    each(m_status);
    each(m_spaceId);
    each(m_spaceName);
    each(m_spaceType);
    each(m_floorId);
    each(m_floorName);
    each(m_floorLevel);
    each(m_propertyId);
    each(m_propertyName);
    each(m_propertyCode);
    each(m_propertyEpcCode);
    each(m_spaceEpcCode);
    each(m_templateId);
    each(m_templateName);
    each(m_supplierName);
    each(m_invoiceNumber);
    each(m_acquisitionCost);
    each(m_currencyBase);
    each(m_acquisitionDate);
    each(m_warrantyExpiration);
    each(m_depreciationCurve);
    each(m_usefulLifeMonths);
    each(m_salvageValue);
    each(m_capexOpex);
    each(m_poNumber);
    each(m_rrNumber);
    each(m_heosCode);
    each(m_accountCode);
    each(m_carNumber);
    each(m_serialNumber);
    each(m_manufacturer);
    each(m_modelNumber);
    each(m_department);
    each(m_remarks);
    // Index 40. This text is a temporary that lives until the call returns, so a visitor that
    // keeps values for longer has to copy them.
    each(customAttributesJson());
    each(m_createdAt);
    each(m_updatedAt);
}
