#pragma once

#include <QString>
#include <optional>

// What the device knows of the server's users (the pulled `users` table).
namespace LocalUsers {

// The user's e-mail address, when the user has been pulled and has one. Throws when the database fails.
std::optional<QString> email(const QString &userId);

} // namespace LocalUsers
