#pragma once

#include <QString>
#include <optional>

class AppDatabase;

// The last-pull time as the database keeps it, in sync_meta next to the rows it describes. Each pulled
// page writes it inside its own transaction, so that the time never runs ahead of or behind the stored
// rows; the preferences get their copy once per pull. While set, it is newer than the preferences' copy.
namespace LastPullMark {

struct Mark {
    QString time;
    QString user; // the user the pull was made for; empty when made without one
};

// Inside the caller's transaction, as one statement.
void write(AppDatabase &db, const QString &time, const QString &user);
// Absent when no page has been stored since the database was made, reset or cleared.
std::optional<Mark> read(AppDatabase &db);
void clear(AppDatabase &db);

} // namespace LastPullMark
