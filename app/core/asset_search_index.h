#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// The trigram index behind asset search: one FTS5 row per asset, keyed by the asset's rowid, holding
// the six searched columns joined into one text. It is contentless and keeps no positions
// (detail=none), which makes it small and cheap to write; a query therefore asks for trigrams of the
// text, and the LIKE test on the row itself decides.
//
// It follows the register in the same transaction as every write: pulled and inserted rows page by
// page through the register's row writer (AppDatabase::insertRows), local edits of the six columns and
// deleted rows through triggers. A row must enter `assets` through insertRows to be found by a search
// of three characters or more.
namespace AssetSearchIndex {

// The index, its triggers and the name index the broad queries walk; then every existing row.
void create(sqlite3 *db);
void fill(sqlite3 *db);
// The index and its triggers go (a reset recreates them empty instead of deleting row by row).
void drop(sqlite3 *db);
bool exists(sqlite3 *db);

// Around an INSERT OR REPLACE of these asset ids: forget what the rows being replaced said, then add
// what the written rows say. Both run inside the caller's transaction.
void forgetRows(sqlite3 *db, const QStringList &ids);
void addRows(sqlite3 *db, const QStringList &ids);

// Whether the index can serve this (normalised) query: three characters or more, none of them the
// separator between the joined columns, and no broken UTF-16.
bool serves(const QString &query);
// Every distinct trigram of the text, in the order they first occur.
QStringList trigrams(const QString &query);
// The FTS5 query asking for rows that hold all these trigrams, each quoted so nothing reads as syntax.
QString matchExpression(const QStringList &trigrams);

} // namespace AssetSearchIndex
