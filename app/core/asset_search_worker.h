#pragma once

#include "core/asset_name_order.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>
#include <atomic>
#include <memory>

class AppDatabase;

// What one search gave: the rows, or the reason it failed (rows empty then).
struct AssetSearchResult {
    QList<QVariantMap> rows;
    QString error;
    bool superseded = false; // a newer search was asked for before this one started; not run
};

// Runs AssetSearch::find off the UI thread, on one thread with a connection of its own to the database
// file (WAL lets it read while the UI thread or a pull writes). Searches run one at a time in the order
// asked; one that a newer search has overtaken before it started is not run at all.
class AssetSearchWorker {
public:
    explicit AssetSearchWorker(QString databaseFile);
    // Waits for the search under way.
    ~AssetSearchWorker();
    AssetSearchWorker(const AssetSearchWorker &) = delete;
    AssetSearchWorker &operator=(const AssetSearchWorker &) = delete;

    QFuture<AssetSearchResult> find(QString query);

private:
    const QString m_file;
    std::atomic<quint64> m_latest{0};
    std::unique_ptr<AppDatabase> m_connection; // used on the pool's thread only
    AssetNameOrder m_nameOrder;                // likewise
    QThreadPool m_pool;
};
