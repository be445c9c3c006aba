#include "core/asset_name_order.h"

#include "core/database.h"
#include "core/database_statement.h"

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <bit>
#include <sqlite3.h>
#include <utility>

namespace {

qint64 dataVersion(sqlite3 *handle)
{
    DbReader version(handle, QByteArrayLiteral("PRAGMA data_version"));
    version.step();
    return version.int64(0);
}

constexpr std::size_t kBits = 64;

} // namespace

void AssetNameOrder::refresh(AppDatabase &db)
{
    sqlite3 *handle = db.handle().getHandle();
    // data_version moves with other connections' commits, the change count with this one's own writes.
    const qint64 version = dataVersion(handle);
    const qint64 own = sqlite3_total_changes64(handle);
    if (handle == m_connection && version == m_dataVersion && own == m_ownChanges) return;
    m_connection = nullptr;
    m_byRank.clear();
    DbReader names(handle, QByteArrayLiteral(
                               "SELECT rowid FROM assets INDEXED BY idx_assets_name ORDER BY name, rowid"));
    while (names.step())
        m_byRank.push_back(names.int64(0));
    std::vector<std::pair<qint64, int>> byRowid;
    byRowid.reserve(m_byRank.size());
    for (std::size_t rank = 0; rank < m_byRank.size(); ++rank)
        byRowid.emplace_back(m_byRank[rank], int(rank));
    std::sort(byRowid.begin(), byRowid.end());
    m_rowids.resize(byRowid.size());
    m_rankOf.resize(byRowid.size());
    for (std::size_t i = 0; i < byRowid.size(); ++i) {
        m_rowids[i] = byRowid[i].first;
        m_rankOf[i] = byRowid[i].second;
    }
    m_placed.assign((m_byRank.size() + kBits - 1) / kBits, 0);
    m_connection = handle;
    m_dataVersion = version;
    m_ownChanges = own;
}

QList<qint64> AssetNameOrder::sorted(AppDatabase &db, const QList<qint64> &rowids)
{
    refresh(db);
    // Each candidate marks its place in name order; reading the marks in order gives the candidates
    // sorted, at the cost of a bit per asset rather than a comparison sort.
    std::fill(m_placed.begin(), m_placed.end(), 0);
    auto from = m_rowids.cbegin();
    qint64 previous = 0;
    qsizetype placed = 0;
    for (const qint64 rowid : rowids) {
        // In rowid order each search goes on from the last one found, in growing steps: candidates
        // are usually close together.
        if (rowid < previous) from = m_rowids.cbegin();
        previous = rowid;
        auto to = from;
        for (std::ptrdiff_t step = 1; to != m_rowids.cend() && *to < rowid; step *= 2) {
            from = to + 1;
            to = m_rowids.cend() - to > step ? to + step : m_rowids.cend();
        }
        // Everything before `from` is smaller and `to` (if any) is not, so the rowid's place lies between.
        from = std::lower_bound(from, to, rowid);
        if (from == m_rowids.cend() || *from != rowid) continue;
        const auto rank = std::size_t(m_rankOf[std::size_t(from - m_rowids.cbegin())]);
        quint64 &word = m_placed[rank / kBits];
        const quint64 bit = quint64(1) << (rank % kBits);
        placed += (word & bit) ? 0 : 1;
        word |= bit;
    }
    QList<qint64> ordered;
    ordered.reserve(placed);
    for (std::size_t w = 0; w < m_placed.size(); ++w) {
        for (quint64 word = m_placed[w]; word != 0; word &= word - 1)
            ordered.append(m_byRank[w * kBits + std::size_t(std::countr_zero(word))]);
    }
    return ordered;
}
