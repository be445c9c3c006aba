#include "core/asset_search.h"

#include "core/asset_search_index.h"
#include "core/database.h"

#include <QtMath>
#include <algorithm>

namespace {

// The routes of an indexed query, per row they touch (bench_search): testing a candidate the index named
// and sorting it costs about three times what testing a row on a walk of the name index costs. A walk
// finds its rows after about limit * assets / matches rows, so it is the cheaper route once the
// candidates outnumber sqrt(limit * assets / 3).
constexpr double kCandidateCost = 3.0;
// How many rows in name order a walk looks at before it gives the query to the candidates route.
constexpr int kWalkBudget = 20000;

// The plain statement. ?1 is the LIKE pattern, ?2 the row limit.
const QString kScan = QStringLiteral(
    "SELECT * FROM assets WHERE (LOWER(name) LIKE ?1 ESCAPE '\\' OR LOWER(qr_code) LIKE ?1 ESCAPE '\\' "
    "OR LOWER(rfid_tag) LIKE ?1 ESCAPE '\\' OR LOWER(property_name) LIKE ?1 ESCAPE '\\' "
    "OR LOWER(space_name) LIKE ?1 ESCAPE '\\' OR LOWER(category) LIKE ?1 ESCAPE '\\') "
    "ORDER BY name, rowid LIMIT ?2");

// The same test without LOWER(): LIKE already ignores the case of ASCII letters, which is all that
// LOWER() changes, and the lower-cased copies cost more than the comparison.
const QString kMatches =
    QStringLiteral("(name LIKE ?1 ESCAPE '\\' OR qr_code LIKE ?1 ESCAPE '\\' OR rfid_tag LIKE ?1 ESCAPE '\\' "
                   "OR property_name LIKE ?1 ESCAPE '\\' OR space_name LIKE ?1 ESCAPE '\\' "
                   "OR category LIKE ?1 ESCAPE '\\')");

// The index only narrows the rows down; the LIKE test decides, so that the index's own folding of
// non-ASCII letters (which LOWER() leaves alone) never adds a row the scan would not give.
const QString kCandidates = QStringLiteral("SELECT * FROM assets WHERE rowid IN (SELECT rowid FROM "
                                           "assets_search WHERE assets_search MATCH ?3) AND ") +
                            kMatches + QStringLiteral(" ORDER BY name, rowid LIMIT ?2");

const QString kCountCandidates = QStringLiteral(
    "SELECT count(*) AS n FROM (SELECT rowid FROM assets_search WHERE assets_search MATCH ? LIMIT ?)");

// Rowids grow with every row a pull writes: the largest is a fair count of the register, and cheap.
const QString kRegisterSize = QStringLiteral("SELECT max(rowid) AS n FROM assets");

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
    const qint64 assets = db.queryOne(kRegisterSize)->value(QStringLiteral("n")).toLongLong();
    // Fewer matches than a page of results never make a walk worth it.
    const qint64 broad = std::max<qint64>(kLimit, qCeil(qSqrt(kLimit * double(assets) / kCandidateCost)));
    const qint64 candidates = db.queryOne(kCountCandidates, {AssetSearchIndex::matchExpression(text), broad})
                                  ->value(QStringLiteral("n"))
                                  .toLongLong();
    return candidates >= broad ? Route::NameWalk : Route::Candidates;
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
