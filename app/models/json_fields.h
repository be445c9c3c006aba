#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QVariant>
#include <optional>

// Member readers shared by the record parsers. Each throws TypeError naming the member, what was
// expected and what was found. "Optional" readers treat a missing or null member as absent; a member
// that is present with another type is still an error.
namespace JsonFields {

QString requiredText(const QJsonObject &json, QLatin1String key);
std::optional<QString> optionalText(const QJsonObject &json, QLatin1String key);
QString textOr(const QJsonObject &json, QLatin1String key, const QString &fallback);

// Integers: Qt keeps any integral number that fits in 64 bits as an integer and cannot tell 2.0 from 2,
// so those pass; a fractional, non-finite or out-of-range number is refused.
qint64 requiredInteger(const QJsonObject &json, QLatin1String key);
qint64 integerOr(const QJsonObject &json, QLatin1String key, qint64 fallback);

// Any finite JSON number, as a real.
double requiredNumber(const QJsonObject &json, QLatin1String key);
double numberOr(const QJsonObject &json, QLatin1String key, double fallback);

QJsonObject objectOr(const QJsonObject &json, QLatin1String key, const QJsonObject &fallback);

// A row value for an optional text: NULL (an invalid QVariant) when absent.
QVariant orNull(const std::optional<QString> &text);

// The compact JSON encoding of any value, scalars included ("5", "\"a\"", "null").
QString compactJson(const QJsonValue &value);

// JSON may escape half of a surrogate pair on its own ("\ud800"): such text, anywhere in the value, has
// no UTF-8 form and would be stored mangled. The readers above refuse it.
bool hasLoneSurrogate(const QJsonValue &value);

// What a value is, as the error messages name it ("a text", "a real number", "null", …).
QString describe(const QJsonValue &value);

[[noreturn]] void throwTypeError(QLatin1String key, const QString &expected, const QJsonValue &found);

} // namespace JsonFields
