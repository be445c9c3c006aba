#pragma once

#include "core/api_client.h"
#include "core/sync_page.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SyncPageWriter;

// Counts of one or more pulled pages. A sum takes the time and the more-pages flag of its right operand.
struct SyncResult {
    int assetCount = 0;
    int workOrderCount = 0;
    int userCount = 0;
    QString serverTime;
    bool hasMorePages = false;

    SyncResult operator+(const SyncResult &other) const;
    bool operator==(const SyncResult &) const = default;
};

// What the UI shows about synchronisation. The message of a failed run is `errorMessage`, so that the
// constructor for a failed run can still be called error(); failed() is the same constructor.
struct SyncStatus {
    bool isSyncing = false;
    std::optional<QDateTime> lastSync;
    std::optional<QString> errorMessage;

    static SyncStatus syncing();
    static SyncStatus done(QDateTime time);
    static SyncStatus failed(QString message);
    static SyncStatus error(QString message) { return failed(std::move(message)); }

    bool operator==(const SyncStatus &) const = default;
};

// Keeps the local database in step with the server: pulls the register page by page and pushes the
// offline queues. A small value around one ApiClient; the caller keeps it alive while a call runs.
class SyncService {
public:
    explicit SyncService(ApiClient client);

    const ApiClient &client() const { return m_client; }

    // One page: GET, store, and advance the stored last-pull time.
    QCoro::Task<SyncResult> pullData(std::optional<QString> userId, std::optional<QString> since = {},
                                     std::optional<QString> cursor = {});
    // Every page changed since the last pull, as the stored user.
    QCoro::Task<SyncResult> fullSync();
    // The whole register, reporting (assets pulled, estimated total) after each page.
    QCoro::Task<SyncResult> fullPull(QString userId,
                                     std::function<void(int pulled, int estimate)> onProgress);
    // The server's current time, or absent on any failure.
    QCoro::Task<std::optional<QString>> checkStale();
    // Record queue, audit results, custody actions, issue reports; failed sends stay queued for the next
    // run.
    QCoro::Task<> pushSweeps();

    // Stores one decoded pull reply on the calling thread. Every record is checked before anything is
    // written; a database failure leaves nothing of the page, and the last-pull time unchanged.
    SyncResult processPage(const QJsonObject &reply);

    // Measuring only: when set, page processing adds the time of its phases here (read it after the call).
    void setPageTimings(PageTimings *timings) { m_timings = timings; }

private:
    // The GET of one page, its body undecoded.
    QCoro::Task<QByteArray> fetchPage(std::optional<QString> userId, std::optional<QString> since,
                                      std::optional<QString> cursor);
    // Every page from `since` on. Pages are checked and stored on a worker thread, and each next page is
    // requested while the one before is being stored. onStored runs here after each commit, in page order,
    // with the running total and the number of pages stored.
    QCoro::Task<SyncResult> pullPages(std::optional<QString> userId, std::optional<QString> since,
                                      std::function<void(const SyncResult &total, int pages)> onStored);
    std::unique_ptr<SyncPageWriter> makeWriter(const std::optional<QString> &userId);
    void recordLastPull(const SyncResult &page);

    ApiClient m_client;
    PageTimings *m_timings = nullptr;
};
