#include "models/user.h"

#include "models/json_fields.h"

#include <QJsonArray>

using namespace JsonFields;
using namespace Qt::StringLiterals;

namespace {

// Texts are taken as they are; any other element (number, boolean, null, list, object) as its compact
// JSON text, so 5 becomes "5" and true becomes "true".
QString roleText(const QJsonValue &element)
{
    return element.isString() ? element.toString() : compactJson(element);
}

} // namespace

User User::fromJson(const QJsonObject &json)
{
    User record;
    record.m_id = requiredText(json, "id"_L1);
    record.m_email = requiredText(json, "email"_L1);
    record.m_username = requiredText(json, "username"_L1);
    record.m_role = textOr(json, "role"_L1, u""_s);

    const QJsonValue roles = json.value("roles"_L1);
    if (roles.isArray()) {
        const QJsonArray list = roles.toArray();
        record.m_roles.reserve(list.size());
        for (const QJsonValue &element : list)
            record.m_roles.append(roleText(element));
    } else if (roles.isString()) {
        record.m_roles = {roles.toString()};
    }
    // An empty list would leave the user without any role; treat it like a missing member.
    if (record.m_roles.isEmpty()) record.m_roles = {record.m_role};
    return record;
}

QVariantMap User::toRow() const
{
    return {{u"id"_s, m_id}, {u"email"_s, m_email}, {u"username"_s, m_username}, {u"role"_s, m_role}};
}

QJsonObject User::toJson() const
{
    return {{u"id"_s, m_id},
            {u"email"_s, m_email},
            {u"username"_s, m_username},
            {u"role"_s, m_role},
            {u"roles"_s, QJsonArray::fromStringList(m_roles)}};
}
