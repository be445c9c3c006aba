#pragma once

#include <QLoggingCategory>
#include <QStringList>

struct sqlite3;

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

// The schema of the local database, its creation and its upgrades. Every function runs inside the
// exclusive transaction the caller holds and throws DatabaseException on a failure that must abort.
namespace DatabaseSchema {

void create(sqlite3 *db);
void upgrade(sqlite3 *db, int fromVersion);

// Earlier upgrades never created asset_templates nor assets.template_id/template_name although
// synchronisation writes into them; these find and add whichever is missing.
bool templatePiecesMissing(sqlite3 *db);
void addMissingTemplatePieces(sqlite3 *db);

// The asset indexes a first pull leaves out until its end (AppDatabase::deferAssetIndexes).
bool assetIndexesMissing(sqlite3 *db);
void dropAssetIndexes(sqlite3 *db);
void createAssetIndexes(sqlite3 *db);

QStringList tableColumns(sqlite3 *db, const QString &table);
QStringList tableNames(sqlite3 *db);

// Children before their parents, so foreign keys hold at every step of a reset.
const QStringList &resetOrder();

} // namespace DatabaseSchema
