#pragma once

#include "core/sync_page.h"
#include "core/sync_service.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QObject;

// Checks and stores pulled pages off the UI thread, with a connection of its own to the database, so
// that the UI thread stays free while a pull runs. One thread decodes and checks pages while another
// stores the ones checked before them: pages are stored in the order submitted, and none after a page
// that failed. At most two checked pages wait unstored, so memory does not grow with the register.
// A pull into a register without assets leaves the tag and room indexes out while it writes, and builds
// them again before it reports its last page or a failure, or when it is stopped.
// What becomes of each page is reported on the thread that made the writer; nothing of that thread's
// objects is touched by the writer's threads.
class SyncPageWriter {
public:
    // One submitted page. Read and awaited on the owner's thread only.
    class Page {
    public:
        enum class Stage { Queued, Checked, Done };

        // Resumes once the page has passed its checks (its rows are being written); rethrows its failure
        // when it failed before that.
        auto checked() { return Await{this, Stage::Checked}; }
        // Resumes once the page is stored and its onStored has run; rethrows any failure of the page, or
        // of a page before it, which keeps it from being stored.
        auto stored() { return Await{this, Stage::Done}; }

        const QString &serverTimestamp() const { return m_timestamp; }
        bool hasMore() const { return m_hasMore; }
        const SyncResult &result() const { return m_result; }

    private:
        friend class SyncPageWriter;

        struct Await {
            Page *page;
            Stage wanted;
            bool await_ready() const noexcept { return page->reached(wanted); }
            void await_suspend(std::coroutine_handle<> handle) noexcept
            {
                page->m_waiter = handle;
                page->m_wanted = wanted;
            }
            void await_resume() const { page->rethrow(wanted); }
        };

        bool reached(Stage wanted) const { return m_stage >= wanted || m_error; }
        void rethrow(Stage wanted) const;
        void advance(Stage stage);

        Stage m_stage = Stage::Queued;
        Stage m_failedAt = Stage::Queued;
        std::exception_ptr m_error;
        QString m_timestamp;
        bool m_hasMore = false;
        SyncResult m_result;
        std::function<void(const SyncResult &)> m_onStored;
        std::coroutine_handle<> m_waiter;
        Stage m_wanted = Stage::Done;
    };

    // Pages are stored as pulled for `user` (empty: none). `afterCommit` runs on the store thread right after
    // each page's commit, and a failure it throws fails the page; it must not touch the owner's objects.
    // `timings`, when given, receives the worker's check and store times (read it after the writer ends).
    SyncPageWriter(QString databaseFile, QString user, std::function<void(const SyncResult &)> afterCommit,
                   PageTimings *timings = nullptr);
    // Lets the page being stored finish, drops the others, and closes the connection.
    ~SyncPageWriter();
    SyncPageWriter(const SyncPageWriter &) = delete;
    SyncPageWriter &operator=(const SyncPageWriter &) = delete;

    // Hands a reply's body over, to be decoded here as the page asked for with `cursor`; `onStored` runs
    // on the owner's thread after the page is committed and its afterCommit has run, and a failure it
    // throws becomes the page's.
    std::shared_ptr<Page> submit(QByteArray body, std::optional<QString> cursor,
                                 std::function<void(const SyncResult &)> onStored);

private:
    struct Job {
        std::shared_ptr<Page> page;
        QByteArray body;
        std::optional<QString> cursor;
    };
    struct Checked {
        std::shared_ptr<Page> page;
        PulledPage rows;
    };

    void decodeLoop();
    void storeLoop();
    // Decodes and checks one page; false when it failed, which is then reported.
    bool check(Job &job, PulledPage &rows);
    void store(Checked &checked);
    // Builds the asset indexes again if this pull put them off.
    void restoreIndexes();
    // Fails `page` with `error`, after it reached `stage`.
    void fail(const std::shared_ptr<Page> &page, Page::Stage stage, std::exception_ptr error);
    // Runs `update` on the owner's thread, unless the writer is gone by then.
    void report(const std::shared_ptr<Page> &page, std::function<void(Page &)> update);

    const QString m_file;
    const QString m_user;
    const std::function<void(const SyncResult &)> m_afterCommit;
    PageTimings *const m_timings;
    QObject *m_context; // lives on the owner's thread; the threads' reports are delivered through it
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<AppDatabase> m_db; // the store thread's alone
    bool m_indexesDeferred = false;    // the store thread's alone

    std::mutex m_mutex;
    std::condition_variable m_toCheck; // the decode thread waits here
    std::condition_variable m_toStore; // the store thread waits here
    std::deque<Job> m_queue;
    std::deque<Checked> m_checked;
    bool m_opened = false;
    bool m_stopping = false;
    // The first failure of opening or storing; no page is stored after it.
    std::exception_ptr m_storeFailure;
    std::exception_ptr m_checkFailure; // the decode thread's alone

    std::thread m_storeThread;
    std::thread m_decodeThread;
};
