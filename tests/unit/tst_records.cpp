/*
 * Checks how Asset, WorkOrder and User are read from JSON objects, which input they refuse, and
 * what they write to database rows. The tests start from a valid object in a shared JSON fixture,
 * change members through with(), and then compare either the resulting record or the text of the
 * TypeError. The larger tests are table-driven: a _data function lists the cases, and the test of
 * the same name runs once for each. An undefined JSON value stands for a missing member
 * throughout, which lets one table column cover both absent and present members.
 */
#include "core/errors.h"
#include "models/asset.h"
#include "models/user.h"
#include "models/work_order.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The file is read afresh on each call, so a test can alter its copy freely. A name the file lacks
// gives an empty object, not an error.
QJsonObject fixture(const QString &name)
{
    QFile file(QStringLiteral(VELQUIN_FIXTURES_DIR "/records.json"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("records.json fixture missing");
    return QJsonDocument::fromJson(file.readAll()).object().value(name).toObject();
}

// A JSON value exactly as the parser produces it from the literal.
QJsonValue parsed(const QByteArray &literal)
{
    QJsonParseError error;
    // The literal is wrapped in a list because a JSON document needs a list or object at the top:
    // 2.5 is parsed as [2.5] and taken out again. Going through the parser matters for numbers,
    // which it stores as integer or double depending on their value.
    const QJsonDocument document = QJsonDocument::fromJson("[" + literal + "]", &error);
    if (error.error != QJsonParseError::NoError) qFatal("bad literal %s", literal.constData());
    return document.array().at(0);
}

// Returns a changed copy, as the object is passed by value. An undefined value removes the key,
// while null is inserted as a real null.
QJsonObject with(QJsonObject json, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        json.remove(key);
    else
        json.insert(key, value);
    return json;
}

QStringList words(const QString &text)
{
    // Empty parts are kept, so words must be separated by exactly one space. A literal continued
    // on the next line therefore ends in a space; a doubled one would add an empty key.
    return text.split(u' ');
}

// The 20 members an asset cannot do without. The list builds the minimal asset and the refusal
// cases, and assetDefaults() treats the other fixture members as optional, so a change here shifts
// three tests.
const QStringList assetRequired =
    words(u"id qr_code name category status space_id space_name floor_id floor_name floor_level property_id "
          "property_name property_code supplier_name invoice_number acquisition_cost currency_base "
          "acquisition_date created_at updated_at"_s);

// Takes its values from the full fixture, so that a failure with this object points to a missing
// optional member and not to a different value.
QJsonObject minimalAsset()
{
    QJsonObject json;
    const QJsonObject full = fixture(u"asset"_s);
    for (const QString &key : assetRequired)
        json.insert(key, full.value(key));
    return json;
}

enum Kind { AssetKind, WorkOrderKind, UserKind };

// The record is thrown away; what counts is whether reading it throws.
void parse(Kind kind, const QJsonObject &json)
{
    if (kind == AssetKind)
        Asset::fromJson(json);
    else if (kind == WorkOrderKind)
        WorkOrder::fromJson(json);
    else
        User::fromJson(json);
}

// Returns the message of the refusal, or an empty string when the object was accepted, so a test
// that expects a message fails on acceptance too. Exceptions of other types pass through to the
// caller.
QString typeErrorOf(Kind kind, const QJsonObject &json)
{
    try {
        parse(kind, json);
    } catch (const TypeError &error) {
        // The text form that screens show must carry the same message.
        if (error.toString() != u"TypeError: "_s + error.message() || error.toString() != error.what())
            return u"inconsistent text form"_s;
        return error.message();
    }
    return QString();
}

} // namespace

// Lets Kind be a column type in the test tables. The macro has to stand outside the anonymous
// namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(Kind)

class TstRecords : public QObject {
    Q_OBJECT

private slots:
    void assetRow();
    void assetDefaults_data();
    void assetDefaults();
    void requiredMember_data();
    void requiredMember();
    void optionalMemberOfWrongType_data();
    void optionalMemberOfWrongType();
    void numericMembers_data();
    void numericMembers();
    void workOrderRow();
    void attachments_data();
    void attachments();
    void roles_data();
    void roles();
    void userRowAndJson();
};

void TstRecords::assetRow()
{
    const QJsonObject json = fixture(u"asset"_s);
    // Both the row and the JSON object list their keys in sorted order, so the key lists can be
    // compared directly.
    const QVariantMap row = Asset::fromJson(json).toRow();

    // Every member becomes the column of the same name; nothing else is added.
    QCOMPARE(QStringList(row.keys()), QStringList(json.keys()));
    // Only text members are compared here, since they pass unchanged. Numbers and the attribute
    // object change type on the way, so they are checked one by one below.
    for (const QString &key : json.keys()) {
        const QJsonValue value = json.value(key);
        if (value.isString()) QCOMPARE(row.value(key), QVariant(value.toString()));
    }
    QCOMPARE(row.value(u"floor_level"_s), QVariant(qint64(2001)));
    QCOMPARE(row.value(u"property_epc_code"_s), QVariant(qint64(1)));
    QCOMPARE(row.value(u"space_epc_code"_s), QVariant(qint64(5)));
    QCOMPARE(row.value(u"useful_life_months"_s), QVariant(qint64(36)));
    QCOMPARE(row.value(u"acquisition_cost"_s), QVariant(12500.0));
    QCOMPARE(row.value(u"salvage_value"_s), QVariant(250.75));
    // The object is stored as compact JSON text, without spaces between its parts.
    QCOMPARE(row.value(u"custom_attributes"_s), QVariant(u"{\"colour\":\"grey\",\"seats\":1}"_s));
}

void TstRecords::assetDefaults_data()
{
    // An absent member and a null one must lead to the same defaults, so both cases run through
    // the same checks.
    QTest::addColumn<bool>("nulls");
    QTest::newRow("optional members absent") << false;
    QTest::newRow("optional members null") << true;
}

void TstRecords::assetDefaults()
{
    QFETCH(bool, nulls);
    // Optional members that have no default: their columns stay NULL instead of getting an empty
    // text or a zero.
    const QStringList nullable =
        words(u"rfid_tag legacy_rfid_tag template_id template_name warranty_expiration "
              "po_number rr_number heos_code account_code car_number serial_number "
              "manufacturer model_number department remarks"_s);
    QJsonObject json = minimalAsset();
    if (nulls) {
        // Optional members are found as those in the full fixture that are not required, so a new
        // fixture member is covered without a change here.
        for (const QString &key : fixture(u"asset"_s).keys())
            if (!assetRequired.contains(key)) json.insert(key, QJsonValue::Null);
    }

    const Asset asset = Asset::fromJson(json);
    QCOMPARE(asset.spaceType(), QString());
    QCOMPARE(asset.depreciationCurve(), u"Straight-Line"_s);
    QCOMPARE(asset.capexOpex(), u"CAPEX"_s);
    QCOMPARE(asset.usefulLifeMonths(), 60);
    QCOMPARE(asset.salvageValue(), 0.0);
    QCOMPARE(asset.propertyEpcCode(), 0);
    QCOMPARE(asset.spaceEpcCode(), 0);
    QCOMPARE(asset.customAttributes(), QJsonObject());
    QVERIFY(!asset.rfidTag());

    const QVariantMap row = asset.toRow();
    // The row keeps its full width whatever was left out: 20 required columns, 15 nullable ones
    // and 8 with a default make 43.
    QCOMPARE(row.size(), 43);
    QCOMPARE(row.value(u"custom_attributes"_s), QVariant(u"{}"_s));
    QCOMPARE(row.value(u"salvage_value"_s), QVariant(0.0));
    QCOMPARE(row.value(u"useful_life_months"_s), QVariant(qint64(60)));
    QCOMPARE(row.value(u"property_epc_code"_s), QVariant(qint64(0)));
    // NOT NULL columns must get an empty text, not a null QString a binder may turn into NULL.
    QVERIFY(!row.value(u"space_type"_s).toString().isNull());
    for (const QString &column : nullable) {
        // Looking up a missing key also gives an invalid value, so the presence of the column has
        // to be checked separately.
        QVERIFY2(row.contains(column), qPrintable(column));
        QVERIFY2(!row.value(column).isValid(), qPrintable(column));
    }
}

// Three cases for each required member: missing, null and of the wrong type. With 20 asset, 11
// work order and 3 user members that makes 102 rows.
void TstRecords::requiredMember_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QJsonObject>("base");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");

    const auto add = [](Kind kind, const QJsonObject &base, const QString &key, const QString &expected,
                        const QJsonValue &wrong, const QString &wrongName) {
        // For the member id this gives: member "id": expected a text, got, followed by what was
        // found.
        const QString prefix = u"member \"%1\": expected %2, got "_s.arg(key, expected);
        const QByteArray name = key.toUtf8();
        QTest::addRow("%s missing", name.constData())
            << kind << base << key << QJsonValue(QJsonValue::Undefined)
            << prefix + u"nothing (the member is missing)"_s;
        // A default-built QJsonValue is null, not undefined, so with() inserts it instead of
        // removing the member.
        QTest::addRow("%s null", name.constData())
            << kind << base << key << QJsonValue() << prefix + u"null"_s;
        QTest::addRow("%s wrong type", name.constData())
            << kind << base << key << wrong << prefix + wrongName;
    };

    const QJsonObject asset = fixture(u"asset"_s);
    for (const QString &key : assetRequired) {
        // These two are the only required asset members that are not texts. The text "3" is
        // refused for the level although it looks like a number, so texts are not converted.
        if (key == u"floor_level")
            add(AssetKind, asset, key, u"an integer"_s, QJsonValue(u"3"_s), u"a text"_s);
        else if (key == u"acquisition_cost")
            add(AssetKind, asset, key, u"a number"_s, QJsonValue(true), u"a boolean"_s);
        else
            add(AssetKind, asset, key, u"a text"_s, QJsonValue(qint64(5)), u"an integer"_s);
    }
    const QJsonObject order = fixture(u"work_order"_s);
    for (const char *key : {"id", "asset_id", "asset_name", "asset_qr_code", "title", "description",
                            "priority", "status", "assigned_to", "created_at", "updated_at"})
        add(WorkOrderKind, order, QString::fromLatin1(key), u"a text"_s, QJsonArray{u"x"_s}, u"a list"_s);
    const QJsonObject user = fixture(u"user"_s);
    for (const char *key : {"id", "email", "username"})
        add(UserKind, user, QString::fromLatin1(key), u"a text"_s, QJsonObject{{u"a"_s, 1}}, u"an object"_s);
}

void TstRecords::requiredMember()
{
    QFETCH(Kind, kind);
    QFETCH(QJsonObject, base);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);

    // If the fixture itself were invalid, this call would throw, and the failure could not be
    // mistaken for the effect of the changed member.
    parse(kind, base); // the untouched object is valid
    QTEST(typeErrorOf(kind, with(base, key, value)), "message");
}

// Optional members may be absent or null, but a value of the wrong type is refused, not replaced
// by the default.
void TstRecords::optionalMemberOfWrongType_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");

    const auto add = [](Kind kind, const char *key, const QJsonValue &value, const char *expected,
                        const char *found) {
        // The found type is part of the row name because a member can occur twice, as
        // custom_attributes does.
        QTest::addRow("%s %s", key, found)
            << kind << QString::fromLatin1(key) << value
            << QString::fromLatin1("member \"%1\": expected %2, got %3").arg(key, expected, found);
    };
    add(AssetKind, "rfid_tag", QJsonValue(5), "a text", "an integer");
    add(AssetKind, "space_type", QJsonValue(false), "a text", "a boolean");
    add(AssetKind, "custom_attributes", QJsonArray(), "an object", "a list");
    // The text {} is what an empty object looks like in the row, yet as input it is refused: the
    // member must be a real object.
    add(AssetKind, "custom_attributes", u"{}"_s, "an object", "a text");
    add(AssetKind, "salvage_value", u"0"_s, "a number", "a text");
    add(AssetKind, "useful_life_months", parsed("12.5"), "an integer", "a real number");
    add(WorkOrderKind, "labor_hours", QJsonObject(), "a number", "an object");
    add(UserKind, "role", QJsonValue(1), "a text", "an integer");
}

void TstRecords::optionalMemberOfWrongType()
{
    QFETCH(Kind, kind);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);

    const QString name = kind == AssetKind ? u"asset"_s : kind == WorkOrderKind ? u"work_order"_s : u"user"_s;
    QTEST(typeErrorOf(kind, with(fixture(name), key, value)), "message");
}

// Covers integer members first, then those stored as real numbers. A case gives either the stored
// value or, for a refusal, the words that follow "got" in the message.
void TstRecords::numericMembers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QVariant>("stored"); // invalid when the member is refused
    QTest::addColumn<QString>("found");

    const QVariant refused;
    for (const char *name : {"floor_level", "property_epc_code", "space_epc_code", "useful_life_months"}) {
        const QString key = QString::fromLatin1(name);
        QTest::addRow("%s 2", name) << key << parsed("2") << QVariant(qint64(2)) << QString();
        QTest::addRow("%s -3", name) << key << parsed("-3") << QVariant(qint64(-3)) << QString();
        // Fractions are refused and not rounded, so 2.5 never becomes 2 or 3.
        QTest::addRow("%s 2.5", name) << key << parsed("2.5") << refused << u"a real number"_s;
        // The value is whole but above the qint64 limit of about 9.22e18, so the parser can only
        // hold it as a double. The message names the range, not a real number.
        QTest::addRow("%s 1e20", name) << key << parsed("100000000000000000000") << refused
                                       << u"a number outside the 64-bit integer range"_s;
        QTest::addRow("%s -1e30", name)
            << key << parsed("-1e30") << refused << u"a number outside the 64-bit integer range"_s;
    }
    // A double cannot hold 9223372036854775807 and would round it up by one, so this case fails if
    // the value passes through a double on its way to the row.
    QTest::newRow("largest qint64") << u"floor_level"_s << parsed("9223372036854775807")
                                    << QVariant(std::numeric_limits<qint64>::max()) << QString();
    // JSON has no literal for infinity or NaN, so these values are built directly instead of being
    // parsed.
    QTest::newRow("integer infinity")
        << u"floor_level"_s << QJsonValue(qInf()) << refused << u"a non-finite number"_s;
    QTest::newRow("integer NaN") << u"space_epc_code"_s << QJsonValue(qQNaN()) << refused
                                 << u"a non-finite number"_s;
    // Qt 6.4 keeps every integral number that fits in 64 bits as an integer, whether it was written 2,
    // 2.0 or 2e3, or built from the double 2.0; it cannot tell them apart, so all are accepted.
    QTest::newRow("text 2.0") << u"floor_level"_s << parsed("2.0") << QVariant(qint64(2)) << QString();
    QTest::newRow("text 2e3") << u"floor_level"_s << parsed("2e3") << QVariant(qint64(2000)) << QString();
    QTest::newRow("double 2.0") << u"floor_level"_s << QJsonValue(2.0) << QVariant(qint64(2)) << QString();

    // Real members take whole numbers too and store them as doubles, so 12 becomes 12.0. The
    // 64-bit limit does not apply to them: 1e20 is stored, and only non-finite values are refused.
    for (const char *name : {"acquisition_cost", "salvage_value", "parts_cost", "labor_hours"}) {
        const QString key = QString::fromLatin1(name);
        QTest::addRow("%s integer", name) << key << parsed("12") << QVariant(12.0) << QString();
        QTest::addRow("%s real", name) << key << parsed("-12.25") << QVariant(-12.25) << QString();
        QTest::addRow("%s huge", name) << key << parsed("1e300") << QVariant(1e300) << QString();
        QTest::addRow("%s beyond qint64", name)
            << key << parsed("100000000000000000000") << QVariant(1e20) << QString();
        QTest::addRow("%s infinity", name)
            << key << QJsonValue(-qInf()) << refused << u"a non-finite number"_s;
    }
}

void TstRecords::numericMembers()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QVariant, stored);
    QFETCH(QString, found);

    // The table does not name the record type; it is found from the fixture that holds the key. A
    // key absent from the asset is taken to belong to the work order.
    const bool isAsset = fixture(u"asset"_s).contains(key);
    const QJsonObject json = with(fixture(isAsset ? u"asset"_s : u"work_order"_s), key, value);
    if (!stored.isValid()) {
        const bool integer =
            words(u"floor_level property_epc_code space_epc_code useful_life_months"_s).contains(key);
        QCOMPARE(typeErrorOf(isAsset ? AssetKind : WorkOrderKind, json),
                 u"member \"%1\": expected %2, got %3"_s.arg(key, integer ? u"an integer"_s : u"a number"_s,
                                                             found));
        // Reading the refused object again below would throw out of the test.
        return;
    }
    const QVariantMap row = isAsset ? Asset::fromJson(json).toRow() : WorkOrder::fromJson(json).toRow();
    // Type and value both matter: integers go to INTEGER columns, numbers to REAL ones.
    QCOMPARE(row.value(key).typeId(), stored.typeId());
    QCOMPARE(row.value(key), stored);
}

void TstRecords::workOrderRow()
{
    const QJsonObject json = fixture(u"work_order"_s);
    const QVariantMap row = WorkOrder::fromJson(json).toRow();
    QCOMPARE(QStringList(row.keys()), QStringList(json.keys()));
    QCOMPARE(row.value(u"asset_rfid_tag"_s), QVariant(u"000120010005000400000123"_s));
    QCOMPARE(row.value(u"parts_cost"_s), QVariant(120.5));
    QCOMPARE(row.value(u"labor_hours"_s), QVariant(2.0));

    // Two optional members are removed and two set to null, so both ways of leaving a value out
    // are covered in one record.
    QJsonObject minimal = json;
    minimal.remove(u"asset_rfid_tag"_s);
    minimal.remove(u"parts_cost"_s);
    minimal.insert(u"attachments"_s, QJsonValue::Null);
    minimal.insert(u"labor_hours"_s, QJsonValue::Null);
    const QVariantMap defaults = WorkOrder::fromJson(minimal).toRow();
    // 11 required columns and 4 optional ones. Of those four only the tag stays NULL; the others
    // fall back to {} or 0.0.
    QCOMPARE(defaults.size(), 15);
    QVERIFY(defaults.contains(u"asset_rfid_tag"_s));
    QVERIFY(!defaults.value(u"asset_rfid_tag"_s).isValid());
    QCOMPARE(defaults.value(u"attachments"_s), QVariant(u"{}"_s));
    QCOMPARE(defaults.value(u"parts_cost"_s), QVariant(0.0));
    QCOMPARE(defaults.value(u"labor_hours"_s), QVariant(0.0));
}

// Unlike custom_attributes, this member may hold JSON of any kind tried here and is kept as its
// compact text.
void TstRecords::attachments_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("stored");

    QTest::newRow("photo list") << fixture(u"work_order"_s).value(u"attachments"_s)
                                << u"[{\"kind\":\"photo\",\"url\":\"/uploads/p1.jpg\"},"
                                   "{\"kind\":\"photo\",\"url\":\"/uploads/p2.jpg\"}]"_s;
    // Absent and null both become {}, while an empty list in the next but one row stays [] and is
    // not replaced by the default.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << u"{}"_s;
    QTest::newRow("null") << QJsonValue() << u"{}"_s;
    QTest::newRow("empty list") << QJsonValue(QJsonArray()) << u"[]"_s;
    QTest::newRow("object") << QJsonValue(QJsonObject{{u"photos"_s, QJsonArray{u"a.jpg"_s}}})
                            << u"{\"photos\":[\"a.jpg\"]}"_s;
    // A text is stored as a JSON text, with its outer quotes and with the inner ones escaped, so
    // it can be parsed back.
    QTest::newRow("text") << QJsonValue(u"a \"b\""_s) << u"\"a \\\"b\\\"\""_s;
    QTest::newRow("number") << parsed("5") << u"5"_s;
    QTest::newRow("boolean") << QJsonValue(true) << u"true"_s;
}

void TstRecords::attachments()
{
    QFETCH(QJsonValue, value);
    const QJsonObject json = with(fixture(u"work_order"_s), u"attachments"_s, value);
    const WorkOrder order = WorkOrder::fromJson(json);
    QTEST(order.attachments(), "stored");
    // The row must carry the same text as the accessor.
    QTEST(order.toRow().value(u"attachments"_s).toString(), "stored");
}

// The roles member wins when it is a text or a list with elements; otherwise the single role is
// used, and an empty text if that is missing too. The resulting list is therefore not empty in any
// of these cases.
void TstRecords::roles_data()
{
    // Members as JSON literal text; an empty literal leaves the member out.
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<QByteArray>("roles");
    QTest::addColumn<QStringList>("expected");

    // The inner quotes belong to the value, because it is parsed as JSON.
    const QByteArray manager = "\"velquin_manager\"";
    QTest::newRow("list kept in order") << manager << QByteArray("[\"velquin_manager\", \"velquin_admin\"]")
                                        << words(u"velquin_manager velquin_admin"_s);
    QTest::newRow("single text") << QByteArray() << QByteArray("\"velquin_custodian\"")
                                 << QStringList{u"velquin_custodian"_s};
    QTest::newRow("neither") << QByteArray() << QByteArray() << QStringList{QString()};
    QTest::newRow("role only") << manager << QByteArray() << QStringList{u"velquin_manager"_s};
    QTest::newRow("roles null") << manager << QByteArray("null") << QStringList{u"velquin_manager"_s};
    QTest::newRow("role null") << QByteArray("null") << QByteArray() << QStringList{QString()};
    // A number or an object here is passed over in favour of the role, whereas the wrong type in
    // the role member itself is refused with a TypeError.
    QTest::newRow("roles a number") << manager << QByteArray("5") << QStringList{u"velquin_manager"_s};
    QTest::newRow("roles an object") << manager << QByteArray("{}") << QStringList{u"velquin_manager"_s};
    // Numbers in the list become their text form, so 1e20 turns into 1e+20.
    QTest::newRow("numbers in the list")
        << QByteArray() << QByteArray("[7, 2.5, -1, 1e20]") << words(u"7 2.5 -1 1e+20"_s);
    // A null element becomes the word null and is not dropped, and an empty text stays in the
    // list.
    QTest::newRow("other elements as JSON text")
        << QByteArray() << QByteArray("[true, null, {\"a\": 1}, [\"x\"], \"\"]")
        << QStringList{u"true"_s, u"null"_s, u"{\"a\":1}"_s, u"[\"x\"]"_s, QString()};
    QTest::newRow("empty list falls back to the role")
        << manager << QByteArray("[]") << QStringList{u"velquin_manager"_s};
}

void TstRecords::roles()
{
    QFETCH(QByteArray, role);
    QFETCH(QByteArray, roles);

    // Turns an empty literal into an undefined value, which makes with() drop the member; parsing
    // it would give the same result less clearly.
    const auto member = [](const QByteArray &literal) {
        return literal.isEmpty() ? QJsonValue(QJsonValue::Undefined) : parsed(literal);
    };
    const QJsonValue roleValue = member(role);
    const User user =
        User::fromJson(with(with(fixture(u"user"_s), u"role"_s, roleValue), u"roles"_s, member(roles)));
    QTEST(user.roles(), "expected");
    // role() follows the role member alone. In the "single text" case it is empty, although
    // roles() holds one entry.
    QCOMPARE(user.role(), roleValue.isString() ? roleValue.toString() : QString());
}

void TstRecords::userRowAndJson()
{
    const User user = User::fromJson(fixture(u"user"_s));
    const QVariantMap row = user.toRow();
    // The row has only these four columns: the list of roles is not stored, though toJson() below
    // gives it back.
    QCOMPARE(row, (QVariantMap{{u"id"_s, u"u-7"_s},
                               {u"email"_s, u"maria@example.org"_s},
                               {u"username"_s, u"maria"_s},
                               {u"role"_s, u"velquin_manager"_s}}));
    QCOMPARE(user.toJson(), fixture(u"user"_s));

    QJsonObject bare = fixture(u"user"_s);
    bare.remove(u"role"_s);
    bare.remove(u"roles"_s);
    const User plain = User::fromJson(bare);
    QVERIFY(!plain.toRow().value(u"role"_s).toString().isNull());
    // Missing members are written out again as an empty text and a list holding one, so such a
    // record does not return to the JSON it came from.
    QCOMPARE(plain.toJson().value(u"role"_s), QJsonValue(u""_s));
    QCOMPARE(plain.toJson().value(u"roles"_s), QJsonValue(QJsonArray{u""_s}));
}

// No application object is created, so these tests must not come to depend on an event loop.
QTEST_APPLESS_MAIN(TstRecords)
#include "tst_records.moc"
