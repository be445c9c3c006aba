/*
 * Reads typed members out of a JSON object and turns every mismatch into one uniform error. The
 * public readers look the member up and decide what absence means; the private read functions then
 * check type and content, and throwTypeError() words the failure with the help of describe(). A
 * fallback therefore replaces a missing or null member but never hides one of the wrong type.
 */
#include "models/json_fields.h"

#include "core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace JsonFields {

namespace {

// Qt keeps a JSON number either as a 64-bit integer or as a double; only the former counts as an
// integer. Qt itself stores every integral value that fits (2, 2e3, 2.0, QJsonValue(2.0)) as an integer,
// so the literal's spelling is lost before we see it.
bool isStoredInteger(const QJsonValue &value)
{
    // isDouble() is true for both storage forms, so the variant's type has to tell them apart: 2
    // gives LongLong, 2.5 gives Double.
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

// QJsonObject::value() returns Undefined for a missing key, which is distinct from an explicit
// null; both count as absent here.
bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

const QString textExpected = QStringLiteral("a text");
const QString integerExpected = QStringLiteral("an integer");
const QString numberExpected = QStringLiteral("a number");
const QString objectExpected = QStringLiteral("an object");

// Walks the UTF-16 units. The pair D83D DE00 passes, while D83D at the end of the text, or DE00
// before D83D, is reported. An empty text has none.
bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Steps over the low half, which the next round would otherwise take for a lone one.
            ++i;
        } else if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

} // namespace

// Descends through lists and objects to any depth and checks object keys as well as values.
// Numbers, booleans, null and undefined hold no text.
bool hasLoneSurrogate(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return hasLoneSurrogate(value.toString());
    case QJsonValue::Array: {
        // Kept in a local so that begin() and end() belong to the same list.
        const QJsonArray list = value.toArray();
        return std::any_of(list.begin(), list.end(),
                           [](const QJsonValue &element) { return hasLoneSurrogate(element); });
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (hasLoneSurrogate(it.key()) || hasLoneSurrogate(it.value())) return true;
        return false;
    }
    default:
        return false;
    }
}

namespace {

QString readText(const QJsonValue &value, QLatin1String key)
{
    // A missing member arrives as Undefined and fails isString(), so this check also enforces
    // presence. An empty text passes.
    if (!value.isString() || hasLoneSurrogate(value.toString())) throwTypeError(key, textExpected, value);
    return value.toString();
}

qint64 readInteger(const QJsonValue &value, QLatin1String key)
{
    // Checked first because toInteger() would quietly return 0 for a value of another kind.
    if (!isStoredInteger(value)) throwTypeError(key, integerExpected, value);
    return value.toInteger();
}

double readNumber(const QJsonValue &value, QLatin1String key)
{
    // Stored integers pass too, so 5 is read as 5.0; beyond 2^53 the conversion may round.
    if (!value.isDouble() || !std::isfinite(value.toDouble())) throwTypeError(key, numberExpected, value);
    return value.toDouble();
}

} // namespace

QString requiredText(const QJsonObject &json, QLatin1String key)
{
    return readText(json.value(key), key);
}

std::optional<QString> optionalText(const QJsonObject &json, QLatin1String key)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value)) return std::nullopt;
    return readText(value, key);
}

QString textOr(const QJsonObject &json, QLatin1String key, const QString &fallback)
{
    // An empty text is present and is kept; the fallback stands in for a missing or null member.
    return optionalText(json, key).value_or(fallback);
}

qint64 requiredInteger(const QJsonObject &json, QLatin1String key)
{
    return readInteger(json.value(key), key);
}

qint64 integerOr(const QJsonObject &json, QLatin1String key, qint64 fallback)
{
    const QJsonValue value = json.value(key);
    return isAbsent(value) ? fallback : readInteger(value, key);
}

double requiredNumber(const QJsonObject &json, QLatin1String key)
{
    return readNumber(json.value(key), key);
}

double numberOr(const QJsonObject &json, QLatin1String key, double fallback)
{
    const QJsonValue value = json.value(key);
    return isAbsent(value) ? fallback : readNumber(value, key);
}

QJsonObject objectOr(const QJsonObject &json, QLatin1String key, const QJsonObject &fallback)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value)) return fallback;
    // The search covers nested values and keys, so one bad text deep inside refuses the whole
    // object.
    if (!value.isObject() || hasLoneSurrogate(value)) throwTypeError(key, objectExpected, value);
    return value.toObject();
}

QVariant orNull(const std::optional<QString> &text)
{
    // A present but empty text gives a valid QVariant, so it stays distinct from NULL.
    return text ? QVariant(*text) : QVariant();
}

QString compactJson(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isUndefined()) return QStringLiteral("null");
    // A scalar is encoded inside a one-element list, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the brackets: 5 is encoded as [5], three bytes, of which mid(1, 1) leaves 5.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString describe(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double: {
        if (isStoredInteger(value)) return QStringLiteral("an integer");
        const double number = value.toDouble();
        // Must come before the range test, which an infinity would also pass, since trunc() leaves
        // it unchanged.
        if (!std::isfinite(number)) return QStringLiteral("a non-finite number");
        // Integral doubles beyond the qint64 range: the parser's fallback for integers too large to keep.
        if (std::trunc(number) == number && (number >= 0x1p63 || number < -0x1p63))
            return QStringLiteral("a number outside the 64-bit integer range");
        return QStringLiteral("a real number");
    }
    case QJsonValue::String:
        // Without this case the error would read "expected a text, got a text".
        if (hasLoneSurrogate(value.toString())) return QStringLiteral("a text with an unpaired surrogate");
        return QStringLiteral("a text");
    case QJsonValue::Array:
        if (hasLoneSurrogate(value))
            return QStringLiteral("a list holding a text with an unpaired surrogate");
        return QStringLiteral("a list");
    case QJsonValue::Object:
        if (hasLoneSurrogate(value))
            return QStringLiteral("an object holding a text with an unpaired surrogate");
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing (the member is missing)");
}

void throwTypeError(QLatin1String key, const QString &expected, const QJsonValue &found)
{
    // The three-argument arg() fills all places in one pass, so a %1 inside a key is not replaced
    // again. An example result is: member "name": expected a text, got an integer.
    throw TypeError(QStringLiteral("member \"%1\": expected %2, got %3").arg(key, expected, describe(found)));
}

} // namespace JsonFields
