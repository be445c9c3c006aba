#include "core/asset_search.h"

#include "core/asset_name_order.h"
#include "core/asset_search_index.h"
#include "core/asset_search_rows.h"
#include "core/database.h"
#include "core/database_statement.h"

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How many of a trigram's rows the rarity probe reads. Rows come in rowid order, so where the probe
// stops tells how dense the trigram is over the rest of the register. With the name order at hand a
// rougher figure will do, as the candidates are counted again before a walk is chosen; fewer rows make
// the probes of a long query's many trigrams about half as costly.
constexpr int kProbeRows = 256;
constexpr int kOrderedProbeRows = 64;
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
// With the name order at hand, the candidates route reads every candidate's rowid from the index, at
// about a sixteenth of what testing a row on the walk costs, and then tests about as many rows as the
// page needs, each at about half of that (bench_search). A walk is taken only where it should cost
// less, and gives up once it has cost as much: at worst twice the cheaper route.
constexpr double kWalkRowsPerCandidate = 1.0 / 16;
constexpr double kWalkRowsPerTest = 0.5;

// The plain statement. ?1 is the LIKE pattern, ?2 the row limit.
const QString kScan = QStringLiteral(
    "SELECT * FROM assets WHERE (LOWER(name) LIKE ?1 ESCAPE '\\' OR LOWER(qr_code) LIKE ?1 ESCAPE '\\' "
    "OR LOWER(rfid_tag) LIKE ?1 ESCAPE '\\' OR LOWER(property_name) LIKE ?1 ESCAPE '\\' "
    "OR LOWER(space_name) LIKE ?1 ESCAPE '\\' OR LOWER(category) LIKE ?1 ESCAPE '\\') "
    "ORDER BY name, rowid LIMIT ?2");

// The same test without LOWER(): LIKE already ignores the case of ASCII letters, which is all that
// LOWER() changes, and the lower-cased copies cost more than the comparison.
const QByteArray kMatches =
    QByteArrayLiteral("(name LIKE ?1 ESCAPE '\\' OR qr_code LIKE ?1 ESCAPE '\\' OR rfid_tag LIKE ?1 ESCAPE "
                      "'\\' OR property_name LIKE ?1 ESCAPE '\\' OR space_name LIKE ?1 ESCAPE '\\' "
                      "OR category LIKE ?1 ESCAPE '\\')");

// Both routes first find the rowids of the page in order, so that only those rows are read whole.
// The index only narrows the rows down; the LIKE test decides, so that the index's own folding of
// non-ASCII letters (which LOWER() leaves alone) never adds a row the scan would not give.
const QByteArray kCandidates = QByteArrayLiteral("SELECT rowid FROM assets WHERE rowid IN (SELECT rowid FROM "
                                                 "assets_search WHERE assets_search MATCH ?3) AND ") +
                               kMatches + QByteArrayLiteral(" ORDER BY name, rowid LIMIT ?2");

// The first ?3 rows in name order, tested as they come; stops at the limit.
const QByteArray kWalk =
    QByteArrayLiteral("SELECT rowid FROM (SELECT rowid, name, qr_code, rfid_tag, property_name, "
                      "space_name, category FROM assets INDEXED BY idx_assets_name "
                      "ORDER BY name, rowid LIMIT ?3) WHERE ") +
    kMatches + QByteArrayLiteral(" LIMIT ?2");

// Every candidate the index names, and then those candidates (in name order, as a JSON list) tested in
// that order until the page is full.
const QByteArray kAllCandidates =
    QByteArrayLiteral("SELECT rowid FROM assets_search WHERE assets_search MATCH ?");
const QByteArray kTestInOrder =
    QByteArrayLiteral("SELECT a.rowid FROM json_each(?3) j CROSS JOIN assets a ON a.rowid = j.value WHERE ") +
    kMatches + QByteArrayLiteral(" ORDER BY j.key LIMIT ?2");
// The first batch of ordered candidates tested; each next one is twice as large.
constexpr qsizetype kFirstBatch = 256;

const QByteArray kProbe = QByteArrayLiteral("SELECT count(*), max(rowid) FROM (SELECT rowid FROM "
                                            "assets_search WHERE assets_search MATCH ?1 LIMIT ?2)");

// Rowids grow with every row a pull writes: the largest is a fair count of the register, and cheap.
const QByteArray kRegisterSize = QByteArrayLiteral("SELECT max(rowid) FROM assets");

QString likePattern(const QString &query)
{
    QString escaped = query;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// How many rows a list of rowids in rowid order holds, from the first `seen` of them ending at `last`.
qint64 extrapolated(qint64 seen, qint64 last, qint64 assets)
{
    return seen * std::max(assets, last) / std::max<qint64>(last, 1);
}

struct Plan {
    AssetSearch::Route route = AssetSearch::Route::Scan;
    QString match;       // the index query of the rarest trigrams
    qint64 rarest = 0;   // estimated rows of the rarest trigram: none means no row holds the text
    qint64 walkRows = 0; // how far a walk goes before it gives up
    qint64 assets = 0;
};

struct Term {
    QString trigram;
    qint64 rows;
};

// Estimates how many rows hold a trigram, by where its first rows lie.
class Probe {
public:
    Probe(AppDatabase &db, qint64 assets, int rows)
        : m_reader(db.handle().getHandle(), kProbe), m_assets(assets), m_rows(rows)
    {}

    qint64 rows(const QString &trigram)
    {
        const QByteArray match = AssetSearchIndex::matchExpression({trigram}).toUtf8();
        m_reader.bindText(1, match);
        m_reader.bindInt64(2, m_rows);
        m_reader.step();
        const qint64 seen = m_reader.int64(0);
        const qint64 last = m_reader.int64(1);
        m_reader.reset();
        return seen < m_rows ? seen : extrapolated(seen, last, m_assets);
    }

private:
    DbReader m_reader;
    qint64 m_assets;
    int m_rows;
};

// The rarest trigrams, and the route without a name order.
Plan plan(AppDatabase &db, const QString &text, int limit, bool ordered)
{
    Plan chosen;
    if (!db.hasSearchIndex() || !AssetSearchIndex::serves(text)) return chosen;
    {
        DbReader size(db.handle().getHandle(), kRegisterSize);
        size.step();
        chosen.assets = size.int64(0);
    }
    const qint64 assets = chosen.assets;
    QList<Term> terms;
    Probe probe(db, assets, ordered ? kOrderedProbeRows : kProbeRows);
    for (const QString &trigram : AssetSearchIndex::trigrams(text))
        terms.append({trigram, probe.rows(trigram)});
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

// The candidates of an index query, read as far as they are needed: the first of them tell how many
// there are (rowids come in order), and are the start of the list if the whole list is wanted.
class Candidates {
public:
    Candidates(AppDatabase &db, const QString &match) : m_reader(db.handle().getHandle(), kAllCandidates)
    {
        m_match = match.toUtf8();
        m_reader.bindText(1, m_match);
    }

    void readUpTo(qsizetype count)
    {
        while (!m_complete && m_rowids.size() < count) {
            if (m_reader.step())
                m_rowids.append(m_reader.int64(0));
            else
                m_complete = true;
        }
    }
    void readAll() { readUpTo(std::numeric_limits<qsizetype>::max()); }

    qint64 estimate(qint64 assets) const
    {
        if (m_complete || m_rowids.isEmpty()) return m_rowids.size();
        return extrapolated(m_rowids.size(), m_rowids.last(), assets);
    }
    const QList<qint64> &rowids() const { return m_rowids; }

private:
    QByteArray m_match;
    DbReader m_reader;
    QList<qint64> m_rowids;
    bool m_complete = false;
};

// With the name order at hand: how far to walk the names first, or 0 to go straight to the candidates.
// The candidates are counted rather than guessed from the trigrams, which come together far more often
// than chance would have them.
qint64 orderedWalkRows(const Plan &chosen, Candidates &candidates, int limit)
{
    candidates.readUpTo(kOrderedProbeRows);
    const double walk =
        limit * double(chosen.assets) / double(std::max<qint64>(candidates.estimate(chosen.assets), 1));
    const double cost = double(chosen.rarest) * kWalkRowsPerCandidate + limit * kWalkRowsPerTest;
    return walk < cost ? qint64(std::min(kWalkSlack * walk + limit, cost)) : 0;
}

QList<qint64> readRowids(DbReader &reader)
{
    QList<qint64> list;
    while (reader.step())
        list.append(reader.int64(0));
    return list;
}

QList<qint64> walk(AppDatabase &db, const QByteArray &pattern, int limit, qint64 rows)
{
    DbReader reader(db.handle().getHandle(), kWalk);
    reader.bindText(1, pattern);
    reader.bindInt64(2, limit);
    reader.bindInt64(3, rows);
    return readRowids(reader);
}

// Candidates in name order tested in that order: only about as many rows are read as the page needs,
// however many candidates there are and wherever their names fall.
QList<qint64> testInOrder(AppDatabase &db, const QList<qint64> &ordered, const QByteArray &pattern, int limit)
{
    DbReader reader(db.handle().getHandle(), kTestInOrder);
    reader.bindText(1, pattern);
    QList<qint64> found;
    qsizetype batch = kFirstBatch;
    for (qsizetype start = 0; start < ordered.size() && found.size() < limit; start += batch, batch *= 2) {
        const QByteArray slice = AssetSearchRows::jsonList(ordered.mid(start, batch));
        reader.bindInt64(2, limit - found.size());
        reader.bindText(3, slice);
        found += readRowids(reader);
        reader.reset();
    }
    return found;
}

QList<qint64> inNameOrder(AppDatabase &db, AssetNameOrder &order, const Plan &chosen,
                          const QByteArray &pattern, int limit)
{
    Candidates candidates(db, chosen.match);
    if (const qint64 walkRows = orderedWalkRows(chosen, candidates, limit); walkRows > 0) {
        const QList<qint64> found = walk(db, pattern, limit, walkRows);
        // Fewer than asked within the budget: the rest may lie further on.
        if (found.size() >= limit) return found;
    }
    candidates.readAll();
    return testInOrder(db, order.sorted(db, candidates.rowids()), pattern, limit);
}

} // namespace

QString AssetSearch::normalized(const QString &query)
{
    return query.trimmed().toLower();
}

AssetSearch::Route AssetSearch::route(AppDatabase &db, const QString &query, const AssetNameOrder *order)
{
    const Plan chosen = plan(db, normalized(query), kLimit, order != nullptr);
    if (!order || chosen.route == Route::Scan) return chosen.route;
    Candidates candidates(db, chosen.match);
    return orderedWalkRows(chosen, candidates, kLimit) > 0 ? Route::NameWalk : Route::Candidates;
}

QList<QVariantMap> AssetSearch::find(AppDatabase &db, const QString &query, int limit, AssetNameOrder *order)
{
    const QString text = normalized(query);
    const Plan chosen = plan(db, text, limit, order != nullptr);
    if (chosen.route == Route::Scan) return scan(db, text, limit);
    if (chosen.rarest == 0) return {};
    const QByteArray pattern = likePattern(text).toUtf8();
    if (order) return AssetSearchRows::read(db, inNameOrder(db, *order, chosen, pattern, limit));
    if (chosen.route == Route::NameWalk) {
        const QList<qint64> found = walk(db, pattern, limit, chosen.walkRows);
        if (found.size() >= limit) return AssetSearchRows::read(db, found);
    }
    DbReader candidates(db.handle().getHandle(), kCandidates);
    const QByteArray match = chosen.match.toUtf8();
    candidates.bindText(1, pattern);
    candidates.bindInt64(2, limit);
    candidates.bindText(3, match);
    return AssetSearchRows::read(db, readRowids(candidates));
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
