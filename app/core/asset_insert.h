#pragma once

#include "models/asset.h"

#include <QStringList>
#include <array>
#include <memory>
#include <string>

class DbStatement;
struct sqlite3;

// The INSERT OR REPLACE of pulled assets, prepared once for a connection and bound straight from the
// records: no row map per asset, and texts reach SQLite as UTF-8, its own encoding. It stores exactly
// what AppDatabase::insertRows stores for the assets' toRow().
class AssetInsert {
public:
    // `tableColumns` are the assets table's; one that lacks a column of the record is refused.
    AssetInsert(sqlite3 *db, const QStringList &tableColumns);
    ~AssetInsert();
    AssetInsert(const AssetInsert &) = delete;
    AssetInsert &operator=(const AssetInsert &) = delete;

    // Inside the caller's transaction; throws DatabaseException.
    void insert(const Asset &asset);

private:
    void bindText(int index, const QString &text, std::string &bytes);

    std::unique_ptr<DbStatement> m_statement;
    // The bound texts of the row under way, one buffer per column, reused from row to row.
    std::array<std::string, Asset::columnCount> m_texts;
};
