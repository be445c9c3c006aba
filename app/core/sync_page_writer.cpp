#include "core/sync_page_writer.h"

#include "core/database.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <utility>

namespace {

// Pages of log the pull's connection lets grow before copying it into the file (about 40 MiB).
constexpr int kPullCheckpointPages = 10000;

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
    m_thread = std::thread([this] { run(); });
}

SyncPageWriter::~SyncPageWriter()
{
    *m_alive = false;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_one();
    m_thread.join();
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
    m_wake.notify_one();
    return page;
}

void SyncPageWriter::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) break;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        process(job);
    }
    m_db.reset();
}

void SyncPageWriter::process(Job &job)
{
    // The owner stops the pull at a failure: no page behind it may be stored.
    if (m_broken) return;
    const auto failed = [this, &job](Page::Stage stage) {
        m_broken = true;
        report(job.page, [stage, error = std::current_exception()](Page &page) {
            page.m_error = error;
            page.m_failedAt = stage;
            page.advance(Page::Stage::Done);
        });
    };
    QElapsedTimer timer;
    timer.start();
    PulledPage page;
    try {
        if (!m_db) {
            m_db = AppDatabase::openConnection(m_file);
            // A page of assets lands all over the id and room indexes of a big register; with SQLite's
            // 2 MiB default the page spills its changes to the log before its commit and reads back
            // pages it has just dropped. The cache is this connection's and ends with the pull.
            m_db->execute(QStringLiteral("PRAGMA cache_size = -8192"));
            // Each page rewrites much the same index pages; copying the log into the file after every
            // commit (the default, at 1,000 pages of log) would write them out once more per page.
            m_db->execute(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(kPullCheckpointPages));
        }
        QJsonObject reply = SyncPage::decodeReply(job.body, job.cursor);
        job.body = {};
        if (m_timings) m_timings->decode += std::chrono::nanoseconds(timer.nsecsElapsed());
        timer.restart();
        page = SyncPage::convert(reply);
    } catch (...) {
        failed(Page::Stage::Queued);
        return;
    }
    if (m_timings) m_timings->convert += std::chrono::nanoseconds(timer.nsecsElapsed());
    report(job.page, [timestamp = page.serverTimestamp, more = page.hasMore](Page &checked) {
        checked.m_timestamp = timestamp;
        checked.m_hasMore = more;
        checked.advance(Page::Stage::Checked);
    });

    const SyncResult result{int(page.assets.size()), int(page.workOrders.size()), int(page.users.size()),
                            page.serverTimestamp, page.hasMore};
    try {
        timer.restart();
        SyncPage::store(*m_db, page, m_user);
        if (m_timings) m_timings->store += std::chrono::nanoseconds(timer.nsecsElapsed());
        if (m_afterCommit) m_afterCommit(result);
    } catch (...) {
        failed(Page::Stage::Checked);
        return;
    }
    // The pull's log is copied into the file here, before the pull is reported done, so that the UI
    // thread's next commit does not find it long and do it instead.
    if (!page.hasMore)
        sqlite3_wal_checkpoint_v2(m_db->handle().getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr);
    report(job.page, [result](Page &stored) {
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

void SyncPageWriter::report(const std::shared_ptr<Page> &page, std::function<void(Page &)> update)
{
    QMetaObject::invokeMethod(
        m_context,
        [alive = m_alive, page, update = std::move(update)] {
            if (*alive) update(*page);
        },
        Qt::QueuedConnection);
}
