#include "core/asset_search.h"

#include "core/asset_search_index.h"
#include "core/database.h"

namespace {

// Where the two routes of an indexed query meet in cost on a register of 100,000 assets (bench_search):
// more candidates than this and walking the names finds the first rows sooner than sorting them all.
constexpr int kBroadCandidates = 4000;
// How many rows in name order a walk looks at before it gives the query to the candidates route.
constexpr int kWalkBudget = 20000;

// ?1 is the LIKE pattern, ?2 the row limit.
const QString kMatches =
    QStringLiteral("(LOWER(name) LIKE ?1 ESCAPE '\\' OR LOWER(qr_code) LIKE ?1 ESCAPE '\\' "
                   "OR LOWER(rfid_tag) LIKE ?1 ESCAPE '\\' OR LOWER(property_name) LIKE ?1 ESCAPE '\\' "
                   "OR LOWER(space_name) LIKE ?1 ESCAPE '\\' OR LOWER(category) LIKE ?1 ESCAPE '\\')");
const QString kOrder = QStringLiteral(" ORDER BY name, rowid LIMIT ?2");

const QString kScan = QStringLiteral("SELECT * FROM assets WHERE ") + kMatches + kOrder;

// The index only narrows the rows down; the LIKE test decides, so that the index's own folding of
// non-ASCII letters (which LOWER() leaves alone) never adds a row the scan would not give.
const QString kCandidates = QStringLiteral("SELECT * FROM assets WHERE rowid IN (SELECT rowid FROM "
                                           "assets_search WHERE assets_search MATCH ?3) AND ") +
                            kMatches + kOrder;

const QString kCountCandidates = QStringLiteral(
    "SELECT count(*) AS n FROM (SELECT rowid FROM assets_search WHERE assets_search MATCH ? LIMIT ?)");

// The first ?3 rows in name order, tested as they come; stops at the limit.
const QString kWalk = QStringLiteral("SELECT * FROM (SELECT * FROM assets INDEXED BY idx_assets_name "
                                     "ORDER BY name, rowid LIMIT ?3) WHERE ") +
                      kMatches + QStringLiteral(" LIMIT ?2");

QString likePattern(const QString &query)
{
    QString escaped = query;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

} // namespace

QString AssetSearch::normalized(const QString &query)
{
    return query.trimmed().toLower();
}

AssetSearch::Route AssetSearch::route(AppDatabase &db, const QString &query)
{
    const QString text = normalized(query);
    if (!db.hasSearchIndex() || !AssetSearchIndex::serves(text)) return Route::Scan;
    const qint64 candidates =
        db.queryOne(kCountCandidates, {AssetSearchIndex::matchExpression(text), kBroadCandidates})
            ->value(QStringLiteral("n"))
            .toLongLong();
    return candidates >= kBroadCandidates ? Route::NameWalk : Route::Candidates;
}

QList<QVariantMap> AssetSearch::find(AppDatabase &db, const QString &query, int limit)
{
    const QString text = normalized(query);
    const Route chosen = route(db, text);
    if (chosen == Route::Scan) return scan(db, text, limit);
    const QString pattern = likePattern(text);
    if (chosen == Route::NameWalk) {
        QList<QVariantMap> rows = db.query(kWalk, {pattern, limit, kWalkBudget});
        // Fewer than asked within the budget: the rest may lie further on.
        if (rows.size() >= limit) return rows;
    }
    return db.query(kCandidates, {pattern, limit, AssetSearchIndex::matchExpression(text)});
}

QList<QVariantMap> AssetSearch::find(const QString &query, int limit)
{
    return find(AppDatabase::instance(), query, limit);
}

QList<QVariantMap> AssetSearch::scan(AppDatabase &db, const QString &query, int limit)
{
    return db.query(kScan, {likePattern(normalized(query)), limit});
}

QList<QVariantMap> AssetSearch::scan(const QString &query, int limit)
{
    return scan(AppDatabase::instance(), query, limit);
}
