/*
 * Reads single members of a parsed JSON body and tells the caller by the bool result whether to go
 * on. A failure writes only the error text and leaves the output as it was, so calls can be
 * chained with || and the first bad member supplies the message.
 */
#include "request_fields.h"

namespace RequestFields {

bool requiredText(const QJsonObject &json, const char *key, QString *out, QString *error)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // Trimming serves only the test: "  " is refused, while " A1 " passes and is handed on with
    // its blanks.
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        *error = QStringLiteral("Field \"%1\" must be a non-empty text").arg(QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}

bool optionalText(const QJsonObject &json, const char *key, std::optional<QString> *out, QString *error)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        // Absent and null clear the output, whereas an empty text is kept as a value.
        out->reset();
        return true;
    }
    if (!value.isString()) {
        *error = QStringLiteral("Field \"%1\" must be a text or null").arg(QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}

bool optionalBool(const QJsonObject &json, const char *key, bool *out, QString *error)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        *out = false;
        return true;
    }
    if (!value.isBool()) {
        *error = QStringLiteral("Field \"%1\" must be true, false or null").arg(QLatin1String(key));
        return false;
    }
    *out = value.toBool();
    return true;
}

} // namespace RequestFields
