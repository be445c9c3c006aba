#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class AppDatabase;
class AssetNameOrder;

// Free-text search of the local register: the assets whose name, QR code, RFID tag, property name,
// space name or category holds the query, compared as SQLite's LOWER() and LIKE compare (ASCII letters
// without regard to case, every other character exactly), in name order (equal names by rowid), at
// most `limit` rows. '%' and '_' in a query are plain characters.
//
// Queries the trigram index serves (AssetSearchIndex::serves) take one of two routes to the same rows:
// when the query's rarest trigrams leave few candidates, those rows are tested and sorted; when they
// leave many, the name index is walked and rows tested until enough are found (or, after a bounded
// walk, the candidates route takes over). With a name order at hand the candidates route reads only
// the rows the page needs, so a walk is taken only where it should cost less. Shorter queries scan the
// table.
class AssetSearch {
public:
    static constexpr int kLimit = 200;
    // Fewer characters than this is no search yet, for a search field.
    static constexpr int kMinimumLength = 2;

    enum class Route { Scan, Candidates, NameWalk };

    // The query is trimmed and lower-cased first. Every column of each found row. Throws
    // DatabaseException when the database fails. Without a connection: the shared one. A connection
    // that searches again and again passes its name order: the candidates route then reads only the
    // rows that may make the page (the same rows come back either way).
    static QList<QVariantMap> find(AppDatabase &db, const QString &query, int limit = kLimit,
                                   AssetNameOrder *order = nullptr);
    static QList<QVariantMap> find(const QString &query, int limit = kLimit);
    // The same rows by the plain statement over the whole table, whatever the query.
    static QList<QVariantMap> scan(AppDatabase &db, const QString &query, int limit = kLimit);
    static QList<QVariantMap> scan(const QString &query, int limit = kLimit);

    // The query as find() searches for it, and the route find() takes for it with this name order (or
    // without one).
    static QString normalized(const QString &query);
    static Route route(AppDatabase &db, const QString &query, const AssetNameOrder *order = nullptr);
};
