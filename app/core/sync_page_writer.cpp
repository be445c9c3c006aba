#include "core/sync_page_writer.h"

#include "core/database.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace {

// Pages of log the pull's connection lets grow before copying it into the file (about 40 MiB).
constexpr int kPullCheckpointPages = 10000;
// The pull connection's page cache, and the smaller one it builds indexes with (KiB).
constexpr int kPullCacheKiB = 8192;
constexpr int kIndexBuildCacheKiB = 2048;

} // namespace

void SyncPageWriter::Page::rethrow(Stage wanted) const
{
    if (m_error && m_failedAt < wanted) std::rethrow_exception(m_error);
}

void SyncPageWriter::Page::advance(Stage stage)
{
    m_stage = stage;
    if (m_waiter && reached(m_wanted)) std::exchange(m_waiter, {}).resume();
}

SyncPageWriter::SyncPageWriter(QString databaseFile, QString user,
                               std::function<void(const SyncResult &)> afterCommit, PageTimings *timings)
    : m_file(std::move(databaseFile)), m_user(std::move(user)), m_afterCommit(std::move(afterCommit)),
      m_timings(timings), m_context(new QObject)
{
    m_storeThread = std::thread([this] { storeLoop(); });
    m_decodeThread = std::thread([this] { decodeLoop(); });
}

SyncPageWriter::~SyncPageWriter()
{
    *m_alive = false;
    std::deque<Job> queued;
    std::deque<Checked> checked;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        queued.swap(m_queue);
        checked.swap(m_checked);
    }
    m_toCheck.notify_all();
    m_toStore.notify_all();
    m_decodeThread.join();
    m_storeThread.join();
    // Reports already posted are dropped with it; this may run inside one of them.
    m_context->deleteLater();
}

std::shared_ptr<SyncPageWriter::Page> SyncPageWriter::submit(QByteArray body, std::optional<QString> cursor,
                                                             std::function<void(const SyncResult &)> onStored)
{
    auto page = std::make_shared<Page>();
    page->m_onStored = std::move(onStored);
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back({page, std::move(body), std::move(cursor)});
    }
    m_toCheck.notify_one();
    return page;
}

void SyncPageWriter::decodeLoop()
{
    for (;;) {
        Job job;
        std::exception_ptr failure;
        {
            std::unique_lock lock(m_mutex);
            // The next page is taken once the store thread has taken the one checked before it: at most
            // one page is being stored and one waits for it.
            m_toCheck.wait(lock, [this] { return m_stopping || (!m_queue.empty() && m_checked.empty()); });
            if (m_stopping) return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            failure = m_storeFailure ? m_storeFailure : m_checkFailure;
        }
        // The owner stops the pull at a failure: no page behind it may be stored.
        if (failure) {
            fail(job.page, Page::Stage::Queued, failure);
            continue;
        }
        PulledPage rows;
        if (!check(job, rows)) continue;
        {
            std::unique_lock lock(m_mutex);
            // A page passes only once there is a connection to store it with.
            m_toCheck.wait(lock, [this] { return m_stopping || m_opened || m_storeFailure; });
            if (m_stopping) return;
            failure = m_storeFailure;
            if (!failure) {
                // Posted before the store thread can see the page, so that its report comes first.
                report(job.page, [timestamp = rows.serverTimestamp, more = rows.hasMore](Page &checked) {
                    checked.m_timestamp = timestamp;
                    checked.m_hasMore = more;
                    checked.advance(Page::Stage::Checked);
                });
                m_checked.push_back({job.page, std::move(rows)});
            }
        }
        if (failure)
            fail(job.page, Page::Stage::Queued, failure);
        else
            m_toStore.notify_one();
    }
}

bool SyncPageWriter::check(Job &job, PulledPage &rows)
{
    QElapsedTimer timer;
    timer.start();
    try {
        const QJsonObject reply = SyncPage::decodeReply(job.body, job.cursor);
        job.body = {};
        if (m_timings) m_timings->decode += std::chrono::nanoseconds(timer.nsecsElapsed());
        timer.restart();
        rows = SyncPage::convert(reply);
    } catch (...) {
        m_checkFailure = std::current_exception();
        fail(job.page, Page::Stage::Queued, m_checkFailure);
        return false;
    }
    if (m_timings) m_timings->convert += std::chrono::nanoseconds(timer.nsecsElapsed());
    return true;
}

void SyncPageWriter::storeLoop()
{
    std::exception_ptr openFailure;
    try {
        m_db = AppDatabase::openConnection(m_file);
        // A page of assets lands all over the id and room indexes of a big register; with SQLite's
        // 2 MiB default the page spills its changes to the log before its commit and reads back
        // pages it has just dropped. The cache is this connection's and ends with the pull.
        m_db->execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kPullCacheKiB));
        // Each page rewrites much the same index pages; copying the log into the file after every
        // commit (the default, at 1,000 pages of log) would write them out once more per page.
        m_db->execute(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(kPullCheckpointPages));
    } catch (...) {
        openFailure = std::current_exception();
    }
    if (!openFailure) {
        try {
            // A page of assets lands all over these indexes of a big register, which made most of its
            // writes; built once at the end instead.
            m_indexesDeferred = m_db->deferAssetIndexes();
        } catch (const std::exception &error) {
            // Only slower with them.
            qCWarning(lcSync) << "the asset indexes stay during the pull:" << error.what();
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        m_opened = !openFailure;
        m_storeFailure = openFailure;
    }
    m_toCheck.notify_one();
    for (;;) {
        Checked checked;
        std::exception_ptr failure;
        {
            std::unique_lock lock(m_mutex);
            m_toStore.wait(lock, [this] { return m_stopping || !m_checked.empty(); });
            if (m_stopping) break;
            checked = std::move(m_checked.front());
            m_checked.pop_front();
            failure = m_storeFailure;
        }
        m_toCheck.notify_one();
        if (failure)
            fail(checked.page, Page::Stage::Checked, failure);
        else
            store(checked);
    }
    // The pull stopped before its last page.
    restoreIndexes();
    m_db.reset();
}

void SyncPageWriter::store(Checked &checked)
{
    const PulledPage &page = checked.rows;
    const SyncResult result{int(page.assets.size()), int(page.workOrders.size()), int(page.users.size()),
                            page.serverTimestamp, page.hasMore};
    try {
        QElapsedTimer timer;
        timer.start();
        SyncPage::store(*m_db, page, m_user);
        // Built before the last page is reported, so that the pull ends with them.
        if (!page.hasMore) restoreIndexes();
        if (m_timings) m_timings->store += std::chrono::nanoseconds(timer.nsecsElapsed());
        if (m_afterCommit) m_afterCommit(result);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        {
            const std::lock_guard lock(m_mutex);
            m_storeFailure = error;
        }
        // No page is stored after it: the pull ends here, with its indexes.
        restoreIndexes();
        fail(checked.page, Page::Stage::Checked, error);
        return;
    }
    // The pull's log is copied into the file here, before the pull is reported done, so that the UI
    // thread's next commit does not find it long and do it instead.
    if (!page.hasMore)
        sqlite3_wal_checkpoint_v2(m_db->handle().getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr);
    report(checked.page, [result](Page &stored) {
        stored.m_result = result;
        try {
            if (stored.m_onStored) stored.m_onStored(result);
        } catch (...) {
            stored.m_error = std::current_exception();
            stored.m_failedAt = Page::Stage::Checked;
        }
        stored.advance(Page::Stage::Done);
    });
}

void SyncPageWriter::restoreIndexes()
{
    if (!std::exchange(m_indexesDeferred, false)) return;
    try {
        // The sort behind each index takes as much memory as the cache may; with the pull's cache that
        // would grow with the register.
        m_db->execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kIndexBuildCacheKiB));
        m_db->restoreAssetIndexes();
        m_db->execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kPullCacheKiB));
    } catch (const std::exception &error) {
        // The next opening of the file builds them.
        qCWarning(lcSync) << "the asset indexes could not be built:" << error.what();
    }
}

void SyncPageWriter::fail(const std::shared_ptr<Page> &page, Page::Stage stage, std::exception_ptr error)
{
    report(page, [stage, error = std::move(error)](Page &failed) {
        failed.m_error = error;
        failed.m_failedAt = stage;
        failed.advance(Page::Stage::Done);
    });
}

void SyncPageWriter::report(const std::shared_ptr<Page> &page, std::function<void(Page &)> update)
{
    QMetaObject::invokeMethod(
        m_context,
        [alive = m_alive, page, update = std::move(update)] {
            if (*alive) update(*page);
        },
        Qt::QueuedConnection);
}
