/*
 * Each search becomes a task on a one-thread pool, and its future always delivers a result: rows,
 * an error text or the superseded mark. A ticket drawn from m_latest tells a task whether a newer
 * search exists.
 */
#include "core/asset_search_worker.h"

#include "core/asset_search.h"
#include "core/database.h"

#include <QPromise>

AssetSearchWorker::AssetSearchWorker(QString databaseFile) : m_file(std::move(databaseFile))
{
    m_pool.setMaxThreadCount(1);
    // The thread, and with it the connection, stays while the worker lives.
    m_pool.setExpiryTimeout(-1);
}

AssetSearchWorker::~AssetSearchWorker()
{
    // Tasks capture this and use the connection, so they must end before it is reset.
    m_pool.waitForDone();
    m_connection.reset();
}

QFuture<AssetSearchResult> AssetSearchWorker::find(QString query)
{
    const quint64 ticket = ++m_latest;
    auto promise = std::make_shared<QPromise<AssetSearchResult>>();
    QFuture<AssetSearchResult> future = promise->future();
    promise->start();
    m_pool.start([this, promise, ticket, query = std::move(query)] {
        AssetSearchResult result;
        if (ticket != m_latest.load()) {
            result.superseded = true;
        } else {
            try {
                // Opened by the first search that runs; if opening throws, the pointer stays null
                // and the next search tries again.
                if (!m_connection) m_connection = AppDatabase::openConnection(m_file);
                result.rows = AssetSearch::find(*m_connection, query, AssetSearch::kLimit, &m_nameOrder);
            } catch (const std::exception &error) {
                result.error = QString::fromUtf8(error.what());
            }
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}
