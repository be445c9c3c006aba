/*
 * Maintains a full-text trigram index over six text columns of assets and turns search text into
 * queries for it. The index keeps no copy of its text, so removing a row means supplying exactly
 * the text that was indexed; document() builds that text for every writer. Triggers follow updates
 * and deletes, but new rows enter only through fill or addRows. Callers check serves before using
 * trigrams.
 */
#include "core/asset_search_index.h"

#include "core/database_statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <sqlite3.h>

namespace {

// The unit separator never comes from a search field, so no trigram of a query spans two columns.
constexpr char32_t kSeparator = 0x1f;

// Builds an SQL expression such as coalesce(a.name, '') || char(31) || coalesce(a.qr_code, ''),
// and so on. Without coalesce one NULL column would make the whole text NULL. Changing the columns
// or their order calls for a rebuilt index, as old entries could no longer be removed correctly.
QByteArray document(const char *row)
{
    QByteArray text;
    for (const char *column : {"name", "qr_code", "rfid_tag", "property_name", "space_name", "category"}) {
        if (!text.isEmpty()) text += " || char(31) || ";
        text += QByteArray("coalesce(") + row + '.' + column + ", '')";
    }
    return text;
}

QByteArray statement(const char *format, const QByteArray &document)
{
    return QByteArray(format).replace("DOC", document);
}

// All ids travel as one JSON array in a single bound value, so their number never meets SQLite's
// limit on parameters.
QString idList(const QStringList &ids)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

// The index takes rows in rising rowid order cheaply; a rowid lower than the last one makes it write out
// what it holds so far, so rows picked by id (in id order) would cost a segment each.
void runWithIds(sqlite3 *db, const QByteArray &sql, const QStringList &ids)
{
    if (ids.isEmpty()) return;
    DbStatement write(db, sql);
    write.bind(1, idList(ids), QStringLiteral("ids"));
    write.runToEnd();
}

} // namespace

namespace AssetSearchIndex {

// With detail='none' the index knows which rows hold a trigram but not where, so it cannot check
// that trigrams adjoin. Existing assets are not indexed here; that is fill's work.
void create(sqlite3 *db)
{
    execSql(db, "CREATE VIRTUAL TABLE IF NOT EXISTS assets_search USING fts5("
                "doc, content='', tokenize='trigram', detail='none', columnsize=0)");
    execSql(db, "CREATE INDEX IF NOT EXISTS idx_assets_name ON assets(name)");
    // The old text is removed before the new is added under the same rowid. The replacements are
    // case-sensitive, so old.rowid and new.rowid stay as written.
    const QByteArray update =
        QByteArray("CREATE TRIGGER IF NOT EXISTS assets_search_update "
                   "AFTER UPDATE OF name, qr_code, rfid_tag, property_name, "
                   "space_name, category ON assets BEGIN "
                   "INSERT INTO assets_search (assets_search, rowid, doc) "
                   "VALUES ('delete', old.rowid, OLD); "
                   "INSERT INTO assets_search (rowid, doc) VALUES (new.rowid, NEW); END")
            .replace("OLD", document("old"))
            .replace("NEW", document("new"));
    execSql(db, update.constData());
    execSql(db, statement("CREATE TRIGGER IF NOT EXISTS assets_search_delete AFTER DELETE ON assets BEGIN "
                          "INSERT INTO assets_search (assets_search, rowid, doc) "
                          "VALUES ('delete', old.rowid, DOC); END",
                          document("old"))
                    .constData());
}

// Adds every asset without checking what is indexed already, so it expects an empty index.
void fill(sqlite3 *db)
{
    execSql(db,
            statement("INSERT INTO assets_search (rowid, doc) SELECT rowid, DOC FROM assets a", document("a"))
                .constData());
}

void drop(sqlite3 *db)
{
    // The triggers go too, since one left behind would make asset updates or deletes fail on the
    // missing table.
    execSql(db, "DROP TRIGGER IF EXISTS assets_search_update; DROP TRIGGER IF EXISTS assets_search_delete; "
                "DROP TABLE IF EXISTS assets_search");
}

bool exists(sqlite3 *db)
{
    DbStatement found(db, QByteArrayLiteral("SELECT 1 FROM sqlite_master WHERE name = 'assets_search'"));
    return found.step();
}

void forgetRows(sqlite3 *db, const QStringList &ids)
{
    // Reads the text from assets as it stands, so this must run before the rows change, and
    // addRows after.
    static const QByteArray sql = statement(
        "INSERT INTO assets_search (assets_search, rowid, doc) SELECT 'delete', rowid, DOC FROM assets a "
        "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY rowid",
        document("a"));
    runWithIds(db, sql, ids);
}

void addRows(sqlite3 *db, const QStringList &ids)
{
    static const QByteArray sql =
        statement("INSERT INTO assets_search (rowid, doc) SELECT rowid, DOC FROM assets a "
                  "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY rowid",
                  document("a"));
    runWithIds(db, sql, ids);
}

bool serves(const QString &query)
{
    for (qsizetype i = 0; i < query.size(); ++i) {
        const QChar c = query.at(i);
        if (c.isHighSurrogate() && i + 1 < query.size() && query.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // A lone surrogate is not valid text and has no UTF-8 form to look for.
        if (c.isSurrogate() || c.unicode() == kSeparator) return false;
    }
    // The tokenizer counts code points, not UTF-16 units.
    return query.toUcs4().size() >= 3;
}

// "pump1" gives "pum", "ump" and "mp1"; "aaaa" gives "aaa" once; fewer than three code points give
// an empty list.
QStringList trigrams(const QString &query)
{
    const QList<uint> points = query.toUcs4();
    QStringList list;
    for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
        const QString trigram =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + i), 3);
        if (!list.contains(trigram)) list.append(trigram);
    }
    return list;
}

QString matchExpression(const QStringList &trigrams)
{
    QStringList terms;
    for (QString trigram : trigrams) {
        // Quotes make the trigram a plain string, so characters with a meaning in the query syntax
        // lose it; a quote inside is doubled, as in "a""b" for a"b.
        trigram.replace(u'"', QStringLiteral("\"\""));
        terms.append(u'"' + trigram + u'"');
    }
    return terms.join(QStringLiteral(" AND "));
}

} // namespace AssetSearchIndex
