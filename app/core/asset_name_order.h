#pragma once

#include <QList>
#include <QtGlobal>
#include <vector>

class AppDatabase;

// Where each asset stands in name order (name, then rowid), for a connection that searches: a broad
// query's candidates are put in that order without reading a row, so only the rows that may make the
// page are read. Built from the name index (tens of milliseconds for 100,000 assets) and built again
// when the database has changed since, through this connection or any other. Belongs to one thread.
class AssetNameOrder {
public:
    // The candidates in name order, each once; rowids the register no longer holds are left out.
    // Candidates that come in rowid order (as the search index gives them) are placed fastest.
    QList<qint64> sorted(AppDatabase &db, const QList<qint64> &rowids);

private:
    void refresh(AppDatabase &db);

    std::vector<qint64> m_byRank;  // the rowid at each place in name order
    std::vector<qint64> m_rowids;  // every rowid, ascending...
    std::vector<int> m_rankOf;     // ...and its place in name order
    std::vector<quint64> m_placed; // one bit per place, marking the candidates
    const void *m_connection = nullptr;
    qint64 m_dataVersion = -1;
    qint64 m_ownChanges = -1;
};
