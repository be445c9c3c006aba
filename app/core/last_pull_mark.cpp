/*
 * Keeps the last pull as two sync_meta rows, written by one statement and put back together by key
 * in `read`.
 */
#include "core/last_pull_mark.h"

#include "core/database.h"

using namespace Qt::StringLiterals;

namespace LastPullMark {

void write(AppDatabase &db, const QString &time, const QString &user)
{
    db.execute(u"INSERT OR REPLACE INTO sync_meta (key, value) VALUES ('last_synced_at', ?), "
               "('last_synced_by', ?)"_s,
               {time, user});
}

std::optional<Mark> read(AppDatabase &db)
{
    Mark mark;
    const QList<QVariantMap> rows =
        db.query(u"SELECT key, value FROM sync_meta WHERE key IN ('last_synced_at', 'last_synced_by')"_s);
    for (const QVariantMap &row : rows) {
        const QString key = row.value(u"key"_s).toString();
        if (key == "last_synced_at"_L1)
            mark.time = row.value(u"value"_s).toString();
        else
            mark.user = row.value(u"value"_s).toString();
    }
    // Clearing overwrites both rows with null strings instead of deleting them, so an empty time
    // means no mark, whatever the user row holds.
    if (mark.time.isEmpty()) return std::nullopt;
    return mark;
}

void clear(AppDatabase &db)
{
    write(db, QString(), QString());
}

} // namespace LastPullMark
