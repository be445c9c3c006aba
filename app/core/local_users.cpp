/*
 * Looks up one user's e-mail in the local users table; an unknown user and an empty address both
 * come back as absent.
 */
#include "core/local_users.h"

#include "core/database.h"

namespace LocalUsers {

std::optional<QString> email(const QString &userId)
{
    const std::optional<QVariantMap> row =
        AppDatabase::instance().queryOne(QStringLiteral("SELECT email FROM users WHERE id = ?"), {userId});
    if (!row) return std::nullopt;
    const QString address = row->value(QStringLiteral("email")).toString();
    if (address.isEmpty()) return std::nullopt;
    return address;
}

} // namespace LocalUsers
