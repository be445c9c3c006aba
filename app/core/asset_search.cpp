#include "core/asset_search.h"

#include "core/asset_name_order.h"
#include "core/asset_search_index.h"
#include "core/database.h"
#include "core/database_statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// How many of a trigram's rows the rarity probe reads. Rows come in rowid order, so where the probe
// stops tells how dense the trigram is over the rest of the register.
constexpr int kProbeRows = 256;
// At most this many trigrams go into the index query: each adds a list to intersect, and beyond the
// rarest two or three they rarely remove a candidate.
constexpr int kMaxTerms = 3;
// A walk of the name index reads about limit * assets / matches rows, the candidates route about
// `matches` rows, at a similar cost per row; bench_search puts the break-even where the matches
// outnumber sqrt(limit * assets / 2).
constexpr double kCandidateCost = 2.0;
// A walk gives up after twice the rows it should need, in case the matches lie late in name order,
// and the candidates route takes over; and never reads more than this many, as the estimate of the
// matches can be far too low when they cluster.
constexpr double kWalkSlack = 2.0;
constexpr qint64 kWalkCeiling = 2500;
constexpr qint64 kOrderedWalkCeiling = 1000;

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

// Both routes first find the rowids of the page in order, so that only those rows are read whole.
// The index only narrows the rows down; the LIKE test decides, so that the index's own folding of
// non-ASCII letters (which LOWER() leaves alone) never adds a row the scan would not give.
const QString kCandidates = QStringLiteral("SELECT rowid FROM assets WHERE rowid IN (SELECT rowid FROM "
                                           "assets_search WHERE assets_search MATCH ?3) AND ") +
                            kMatches + QStringLiteral(" ORDER BY name, rowid LIMIT ?2");

// The first ?3 rows in name order, tested as they come; stops at the limit.
const QString kWalk =
    QStringLiteral("SELECT rowid FROM (SELECT rowid, name, qr_code, rfid_tag, property_name, "
                   "space_name, category FROM assets INDEXED BY idx_assets_name "
                   "ORDER BY name, rowid LIMIT ?3) WHERE ") +
    kMatches + QStringLiteral(" LIMIT ?2");

// Every candidate the index names, and then those candidates (in name order, as a JSON list) tested in
// that order until the page is full.
const QByteArray kAllCandidates =
    QByteArrayLiteral("SELECT rowid FROM assets_search WHERE assets_search MATCH ?");
const QString kTestInOrder =
    QStringLiteral("SELECT a.rowid FROM json_each(?3) j CROSS JOIN assets a ON a.rowid = j.value WHERE ") +
    kMatches + QStringLiteral(" ORDER BY j.key LIMIT ?2");
// The first batch of ordered candidates tested; each next one is twice as large.
constexpr qsizetype kFirstBatch = 256;

const QString kRowsById =
    QStringLiteral("SELECT a.* FROM json_each(?1) j CROSS JOIN assets a ON a.rowid = j.value ORDER BY j.key");

const QString kProbe = QStringLiteral("SELECT count(*) AS n, max(rowid) AS last FROM (SELECT rowid FROM "
                                      "assets_search WHERE assets_search MATCH ?1 LIMIT ?2)");

// Rowids grow with every row a pull writes: the largest is a fair count of the register, and cheap.
const QString kRegisterSize = QStringLiteral("SELECT max(rowid) AS n FROM assets");

QString likePattern(const QString &query)
{
    QString escaped = query;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

struct Plan {
    AssetSearch::Route route = AssetSearch::Route::Scan;
    QString match;       // the index query of the rarest trigrams
    qint64 rarest = 0;   // estimated rows of the rarest trigram: none means no row holds the text
    qint64 walkRows = 0; // how far a walk goes before it gives up
};

struct Term {
    QString trigram;
    qint64 rows;
};

Plan plan(AppDatabase &db, const QString &text, int limit)
{
    Plan chosen;
    if (!db.hasSearchIndex() || !AssetSearchIndex::serves(text)) return chosen;
    const qint64 assets = db.queryOne(kRegisterSize)->value(QStringLiteral("n")).toLongLong();
    QList<Term> terms;
    DbStatement probe(db.handle().getHandle(), kProbe);
    for (const QString &trigram : AssetSearchIndex::trigrams(text)) {
        probe.bind(1, AssetSearchIndex::matchExpression({trigram}), QStringLiteral("trigram"));
        probe.bind(2, kProbeRows, QStringLiteral("limit"));
        probe.step();
        const QVariantMap counted = probe.row();
        probe.reset();
        const qint64 seen = counted.value(QStringLiteral("n")).toLongLong();
        const qint64 last = counted.value(QStringLiteral("last")).toLongLong();
        terms.append(
            {trigram, seen < kProbeRows ? seen : seen * std::max(assets, last) / std::max<qint64>(last, 1)});
    }
    std::stable_sort(terms.begin(), terms.end(),
                     [](const Term &a, const Term &b) { return a.rows < b.rows; });
    chosen.rarest = terms.first().rows;
    // A trigram most rows hold narrows nothing down and costs its whole list.
    QStringList rare{terms.first().trigram};
    // The matches, were the trigrams independent: they are not (digits come in runs), so this is low,
    // and a walk that trusted it too far gives up.
    double matches = double(chosen.rarest);
    for (qsizetype i = 1; i < terms.size() && rare.size() < kMaxTerms && terms.at(i).rows * 2 < assets; ++i) {
        rare.append(terms.at(i).trigram);
        matches *= double(terms.at(i).rows) / double(std::max<qint64>(assets, 1));
    }
    chosen.match = AssetSearchIndex::matchExpression(rare);
    const double broad = std::max<double>(limit, std::sqrt(limit * double(assets) / kCandidateCost));
    if (matches < broad) {
        chosen.route = AssetSearch::Route::Candidates;
    } else {
        chosen.route = AssetSearch::Route::NameWalk;
        chosen.walkRows =
            std::min(kWalkCeiling, qint64(kWalkSlack * limit * double(assets) / matches) + limit);
    }
    return chosen;
}

QList<qint64> rowids(AppDatabase &db, const QString &sql, const QVariantList &params)
{
    QList<qint64> list;
    for (const QVariantMap &row : db.query(sql, params))
        list.append(row.value(QStringLiteral("rowid")).toLongLong());
    return list;
}

QByteArray jsonList(const QList<qint64> &ids)
{
    QJsonArray list;
    for (const qint64 id : ids)
        list.append(id);
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// The candidates put in name order without reading their rows, then tested in that order: only about
// as many rows are read as the page needs, however many candidates there are and wherever their names
// fall.
QList<qint64> orderedCandidates(AppDatabase &db, AssetNameOrder &order, const QString &pattern,
                                const QString &match, int limit)
{
    sqlite3 *handle = db.handle().getHandle();
    QList<qint64> candidates;
    {
        // Thousands of bare rowids: read straight from SQLite rather than as rows of maps.
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql = kAllCandidates;
        if (const int rc = sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr);
            rc != SQLITE_OK)
            throwSqliteError(handle, rc);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owner(statement, sqlite3_finalize);
        const QByteArray text = match.toUtf8();
        sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_STATIC);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            candidates.append(sqlite3_column_int64(statement, 0));
        if (rc != SQLITE_DONE) throwSqliteError(handle, rc);
    }
    const QList<qint64> ordered = order.sorted(db, candidates);
    QList<qint64> found;
    qsizetype batch = kFirstBatch;
    for (qsizetype start = 0; start < ordered.size() && found.size() < limit; start += batch, batch *= 2) {
        const QList<qint64> slice = ordered.mid(start, batch);
        found += rowids(db, kTestInOrder,
                        {pattern, limit - int(found.size()), QString::fromUtf8(jsonList(slice))});
    }
    return found;
}

// Texts a column repeats from row to row (a category, a status, a date) are made once per search and
// shared: allocating each copy anew costs more than reading the rows.
class SharedTexts {
public:
    explicit SharedTexts(int columns) : m_columns(std::size_t(columns)) {}

    QString text(int column, const char *utf8, int size)
    {
        const std::string_view bytes(utf8, std::size_t(size));
        if (size > kLongest) return QString::fromUtf8(utf8, size);
        auto &known = m_columns[std::size_t(column)];
        if (const auto found = known.find(bytes); found != known.end()) return found->second;
        return known.emplace(std::string(bytes), QString::fromUtf8(utf8, size)).first->second;
    }

private:
    static constexpr int kLongest = 64;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::vector<std::unordered_map<std::string, QString, Hash, std::equal_to<>>> m_columns;
};

// The rows in the order given, built as AppDatabase::query builds them but with the column names
// looked up once: the keys of every row are the same, so each row starts as a copy of the first.
QList<QVariantMap> rowsById(AppDatabase &db, const QList<qint64> &ids)
{
    QList<QVariantMap> rows;
    if (ids.isEmpty()) return rows;
    const QByteArray json = jsonList(ids);
    const QByteArray sql = kRowsById.toUtf8();
    sqlite3 *handle = db.handle().getHandle();
    sqlite3_stmt *statement = nullptr;
    if (const int rc = sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr);
        rc != SQLITE_OK)
        throwSqliteError(handle, rc);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owner(statement, sqlite3_finalize);
    sqlite3_bind_text(statement, 1, json.constData(), int(json.size()), SQLITE_STATIC);
    const int count = sqlite3_column_count(statement);
    QVariantMap blank;
    for (int i = 0; i < count; ++i)
        blank.insert(QString::fromUtf8(sqlite3_column_name(statement, i)), QVariant());
    // For each key in the map's order, the column it comes from (the last of equal names, as insert keeps).
    QList<int> columnOf;
    for (auto it = blank.cbegin(); it != blank.cend(); ++it) {
        int column = count - 1;
        while (QString::fromUtf8(sqlite3_column_name(statement, column)) != it.key())
            --column;
        columnOf.append(column);
    }
    rows.reserve(ids.size());
    SharedTexts texts(count);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        QVariantMap row = blank;
        qsizetype key = 0;
        for (auto it = row.begin(); it != row.end(); ++it, ++key) {
            const int i = columnOf.at(key);
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                *it = qint64(sqlite3_column_int64(statement, i));
                break;
            case SQLITE_FLOAT:
                *it = sqlite3_column_double(statement, i);
                break;
            case SQLITE_TEXT:
                *it = texts.text(i, reinterpret_cast<const char *>(sqlite3_column_text(statement, i)),
                                 sqlite3_column_bytes(statement, i));
                break;
            case SQLITE_BLOB:
                *it = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, i)),
                                 sqlite3_column_bytes(statement, i));
                break;
            default:
                break;
            }
        }
        rows.append(std::move(row));
    }
    if (rc != SQLITE_DONE) throwSqliteError(handle, rc);
    return rows;
}

} // namespace

QString AssetSearch::normalized(const QString &query)
{
    return query.trimmed().toLower();
}

AssetSearch::Route AssetSearch::route(AppDatabase &db, const QString &query)
{
    return plan(db, normalized(query), kLimit).route;
}

QList<QVariantMap> AssetSearch::find(AppDatabase &db, const QString &query, int limit, AssetNameOrder *order)
{
    const QString text = normalized(query);
    const Plan chosen = plan(db, text, limit);
    if (chosen.route == Route::Scan) return scan(db, text, limit);
    if (chosen.rarest == 0) return {};
    const QString pattern = likePattern(text);
    if (chosen.route == Route::NameWalk) {
        // With the name order at hand the candidates route is cheap enough that a walk which does not
        // pay off quickly is not worth finishing.
        const qint64 walkRows = order ? std::min(chosen.walkRows, kOrderedWalkCeiling) : chosen.walkRows;
        const QList<qint64> found = rowids(db, kWalk, {pattern, limit, walkRows});
        // Fewer than asked within the budget: the rest may lie further on.
        if (found.size() >= limit) return rowsById(db, found);
    }
    if (order) return rowsById(db, orderedCandidates(db, *order, pattern, chosen.match, limit));
    return rowsById(db, rowids(db, kCandidates, {pattern, limit, chosen.match}));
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
