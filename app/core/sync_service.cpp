#include "core/sync_service.h"

#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_page_writer.h"
#include "core/sync_push.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSync, "velquin.sync")

namespace {

const QString pullPath = u"/api/sync/mobile-pull"_s;

// Built outside the coroutine: g++ 12 cannot keep an initializer list in a coroutine frame.
QMap<QString, QString> checkQuery()
{
    return {{u"check"_s, u"1"_s}};
}

std::optional<QString> timestampOf(const QJsonValue &reply)
{
    const QJsonValue timestamp = reply.toObject().value("serverTimestamp"_L1);
    if (!timestamp.isString()) return std::nullopt;
    return timestamp.toString();
}

std::chrono::nanoseconds elapsed(const QElapsedTimer &timer)
{
    return std::chrono::nanoseconds(timer.nsecsElapsed());
}

} // namespace

SyncResult SyncResult::operator+(const SyncResult &other) const
{
    return {assetCount + other.assetCount, workOrderCount + other.workOrderCount, userCount + other.userCount,
            other.serverTime, other.hasMorePages};
}

SyncStatus SyncStatus::syncing()
{
    SyncStatus status;
    status.isSyncing = true;
    return status;
}

SyncStatus SyncStatus::done(QDateTime time)
{
    SyncStatus status;
    status.lastSync = std::move(time);
    return status;
}

SyncStatus SyncStatus::failed(QString message)
{
    SyncStatus status;
    status.errorMessage = std::move(message);
    return status;
}

SyncService::SyncService(ApiClient client) : m_client(std::move(client)) {}

SyncResult SyncService::processPage(const QJsonObject &reply)
{
    QElapsedTimer timer;
    timer.start();
    AppDatabase::instance();
    const PulledPage page = SyncPage::convert(reply);
    if (m_timings) m_timings->convert += elapsed(timer);

    timer.restart();
    SyncPage::store(page);
    if (m_timings) m_timings->store += elapsed(timer);

    const SyncResult result{int(page.assets.size()), int(page.workOrders.size()), int(page.users.size()),
                            page.serverTimestamp, page.hasMore};
    recordLastPull(result);
    return result;
}

// Each page's commit holds its time already; the preferences get theirs once, after the last page,
// so that a pull rewrites their file once instead of once a page.
void SyncService::recordLastPull(const SyncResult &page)
{
    QElapsedTimer timer;
    timer.start();
    if (!page.hasMorePages) SettingsService::storeLastSyncCopy(page.serverTime);
    if (m_timings) {
        m_timings->lastPull += elapsed(timer);
        ++m_timings->pages;
    }
}

QCoro::Task<QByteArray> SyncService::fetchPage(std::optional<QString> userId, std::optional<QString> since,
                                               std::optional<QString> cursor)
{
    QMap<QString, QString> query;
    if (since) query.insert(u"since"_s, *since);
    if (cursor) query.insert(u"cursor"_s, *cursor);
    if (userId) query.insert(u"assigned_to"_s, *userId);
    // Built before the co_await: g++ 12 frees a temporary made inside it too early.
    std::optional<QMap<QString, QString>> parameters;
    if (!query.isEmpty()) parameters = query;
    // Decoded by the writer, off this thread.
    co_return co_await m_client.getBody(pullPath, parameters);
}

std::unique_ptr<SyncPageWriter> SyncService::makeWriter(const std::optional<QString> &userId)
{
    // On the worker, right after the page's commit: the preferences are synced to disk, and that wait
    // must not fall on the UI thread.
    return std::make_unique<SyncPageWriter>(
        AppDatabase::instance().path(), userId.value_or(QString()),
        [this](const SyncResult &page) { recordLastPull(page); }, m_timings);
}

QCoro::Task<SyncResult> SyncService::pullData(std::optional<QString> userId, std::optional<QString> since,
                                              std::optional<QString> cursor)
{
    const QByteArray reply = co_await fetchPage(userId, since, cursor);
    const std::unique_ptr<SyncPageWriter> writer = makeWriter(userId);
    const std::function<void(const SyncResult &)> noProgress;
    const std::shared_ptr<SyncPageWriter::Page> page = writer->submit(reply, cursor, noProgress);
    auto stored = page->stored();
    co_await stored;
    co_return page->result();
}

QCoro::Task<SyncResult>
SyncService::pullPages(std::optional<QString> userId, std::optional<QString> since,
                       std::function<void(const SyncResult &total, int pages)> onStored)
{
    SyncResult total;
    int pages = 0;
    const std::function<void(const SyncResult &)> afterStore = [&](const SyncResult &page) {
        total = total + page;
        ++pages;
        if (onStored) onStored(total, pages);
    };
    // Made once the first reply is in, so that the database is opened at the same point as ever.
    std::unique_ptr<SyncPageWriter> writer;
    std::shared_ptr<SyncPageWriter::Page> storing;
    std::optional<QString> cursor;
    for (;;) {
        QByteArray reply;
        std::exception_ptr failure;
        try {
            reply = co_await fetchPage(userId, since, cursor);
        } catch (...) {
            failure = std::current_exception();
        }
        // The page before comes first: its failure wins over this one, and its time gets written.
        if (failure) {
            if (storing) {
                auto stored = storing->stored();
                co_await stored;
            }
            std::rethrow_exception(failure);
        }
        if (!writer) writer = makeWriter(userId);
        // Checked as soon as the page before is stored, without waiting for this thread.
        const std::shared_ptr<SyncPageWriter::Page> next = writer->submit(reply, cursor, afterStore);
        reply = {};
        if (storing) {
            auto stored = storing->stored();
            co_await stored;
        }
        storing = next;
        auto checked = storing->checked();
        co_await checked;
        if (!storing->hasMore()) break;
        cursor = storing->serverTimestamp();
    }
    auto stored = storing->stored();
    co_await stored;
    co_return total;
}

QCoro::Task<SyncResult> SyncService::fullSync()
{
    const std::optional<QString> since = co_await SettingsService::getLastSync();
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    const std::function<void(const SyncResult &, int)> noProgress;
    const SyncResult total = co_await pullPages(userId, since, noProgress);
    qCDebug(lcSync) << "pulled" << total.assetCount << "assets," << total.workOrderCount << "work orders,"
                    << total.userCount << "users";
    co_return total;
}

QCoro::Task<SyncResult> SyncService::fullPull(QString userId,
                                              std::function<void(int pulled, int estimate)> onProgress)
{
    const auto report = [&onProgress](int pulled, int estimate) {
        if (onProgress) onProgress(pulled, estimate);
    };
    // The estimate assumes the pages still to come are as full as those so far.
    int pages = 0;
    const std::function<void(const SyncResult &, int)> onStored = [&](const SyncResult &total, int stored) {
        pages = stored;
        const int count = total.assetCount;
        if (stored == 1)
            report(count, total.hasMorePages ? count * 2 : count);
        else
            report(count, count / (stored - 1) * stored);
    };
    const std::optional<QString> user = userId;
    const std::optional<QString> noSince;
    const SyncResult total = co_await pullPages(user, noSince, onStored);
    if (pages > 1) report(total.assetCount, total.assetCount);
    co_return total;
}

QCoro::Task<std::optional<QString>> SyncService::checkStale()
{
    QJsonValue reply;
    try {
        reply = co_await m_client.get(pullPath, checkQuery());
    } catch (const std::exception &error) {
        qCDebug(lcSync).noquote() << "staleness check failed:" << errorText(error);
        co_return std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
    co_return timestampOf(reply);
}

QCoro::Task<> SyncService::pushSweeps()
{
    co_await SyncPush::pushRecords(m_client);
    co_await SyncPush::pushAudits(m_client);
    co_await SyncPush::pushCustodyActions(m_client);
    co_await SyncPush::pushIssueReports(m_client);
}
