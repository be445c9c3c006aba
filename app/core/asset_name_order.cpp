#include "core/asset_name_order.h"

#include "core/database.h"
#include "core/database_statement.h"

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace {

qint64 dataVersion(sqlite3 *handle)
{
    DbStatement version(handle, QByteArrayLiteral("PRAGMA data_version"));
    version.step();
    return version.row().cbegin()->toLongLong();
}

} // namespace

void AssetNameOrder::refresh(AppDatabase &db)
{
    sqlite3 *handle = db.handle().getHandle();
    // data_version moves with other connections' commits, the change count with this one's own writes.
    const qint64 version = dataVersion(handle);
    const qint64 own = sqlite3_total_changes64(handle);
    if (handle == m_connection && version == m_dataVersion && own == m_ownChanges) return;
    m_rank.clear();
    m_connection = nullptr;
    sqlite3_stmt *statement = nullptr;
    static const char kOrder[] = "SELECT rowid FROM assets INDEXED BY idx_assets_name ORDER BY name, rowid";
    if (const int rc = sqlite3_prepare_v2(handle, kOrder, -1, &statement, nullptr); rc != SQLITE_OK)
        throwSqliteError(handle, rc);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owner(statement, sqlite3_finalize);
    int rank = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        m_rank.emplace(sqlite3_column_int64(statement, 0), rank++);
    if (rc != SQLITE_DONE) throwSqliteError(handle, rc);
    m_connection = handle;
    m_dataVersion = version;
    m_ownChanges = own;
}

QList<qint64> AssetNameOrder::sorted(AppDatabase &db, const QList<qint64> &rowids)
{
    refresh(db);
    std::vector<std::pair<int, qint64>> ranked;
    ranked.reserve(std::size_t(rowids.size()));
    for (const qint64 rowid : rowids) {
        if (const auto found = m_rank.find(rowid); found != m_rank.end())
            ranked.emplace_back(found->second, rowid);
    }
    std::sort(ranked.begin(), ranked.end());
    QList<qint64> ordered;
    ordered.reserve(qsizetype(ranked.size()));
    for (const auto &[rank, rowid] : ranked)
        ordered.append(rowid);
    return ordered;
}
