#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Checks of the members of a request body. Each returns false and sets `error` to a message naming the
// member when the member does not have the expected type.
namespace RequestFields {

// A text with at least one non-blank character.
bool requiredText(const QJsonObject &json, const char *key, QString *out, QString *error);
// Absent, null or a text.
bool optionalText(const QJsonObject &json, const char *key, std::optional<QString> *out, QString *error);
// Absent, null or a bool; absent and null read as false.
bool optionalBool(const QJsonObject &json, const char *key, bool *out, QString *error);

} // namespace RequestFields
