// Pulling the register: fullPull of pages of 500 assets from a loopback server into a fresh database,
// with the time split into JSON decoding, record checking, storing and the rest (HTTP, settings).
// Storing is compared with a raw SQLite baseline that inserts the same rows on the same connection.
//
// The pull runs in a child process of its own (bench_pull --pull-client <server>), so its memory
// figures are the client's alone: the server, the prepared bodies and the other benchmarks' pages stay
// in this process. The child reports the pull's time, its split and its resident memory before the
// pull and at the pull's peak.
//
// BM_ServerPull pulls a generated register from the reference server (in-process, same page size) and
// first downloads the same pages without storing them: that download is the floor the pull is held to.
// It also reports the worst and 95th-percentile gap of a 5 ms timer while the pull runs.
//
//   bench_pull                          20 pages of 500 assets
//   VELQUIN_BENCH_PAGES=200 bench_pull  100,000 assets
#include "core/database.h"
#include "core/errors.h"
#include "core/settings_service.h"
#include "core/sync_page.h"
#include "core/sync_service.h"
#include "generated_pages.h"
#include "loopback_server.h"
#include "median_reporter.h"
#include "pull_probes.h"
#include "raw_sqlite.h"
#include "test_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char kPullClient[] = "--pull-client";
const char kServerPullClient[] = "--server-pull-client";

// A benchmark that hit an error fails the whole run, not only its own line.
bool s_failed = false;

void fail(benchmark::State &state, const std::string &error)
{
    s_failed = true;
    state.SkipWithError(error.c_str());
}

struct FreshDatabase {
    QTemporaryDir dir;
    FreshDatabase()
    {
        AppDatabase::resetInstanceForTesting();
        AppDatabase::setPath(dir.filePath("velquin_mobile.db"));
        SettingsService::setPreferencesFileForTesting(dir.filePath("prefs.ini"));
        AppDatabase::instance();
    }
    ~FreshDatabase() { AppDatabase::resetInstanceForTesting(); }
};

double seconds(std::chrono::nanoseconds duration)
{
    return std::chrono::duration<double>(duration).count();
}

// QCoro::waitFor never returns when its task throws: this task ends with the error's text instead.
QCoro::Task<QString> pullOrError(SyncService &sync, SyncResult &result, QString user = QStringLiteral("u-1"))
{
    const std::function<void(int, int)> progress;
    try {
        result = co_await sync.fullPull(user, progress);
    } catch (const std::exception &error) {
        co_return errorText(error);
    }
    co_return QString();
}

// The child's side: one pull into a fresh database, reported as "key=value" words on one line.
int pullClient(const QString &baseUrl)
{
    FreshDatabase fresh;
    SyncService sync{ApiClient(baseUrl)};
    PageTimings timings;
    sync.setPageTimings(&timings);
    resetPeakRss();
    const double rssBefore = statusMiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    SyncResult result;
    const QString error = QCoro::waitFor(pullOrError(sync, result));
    const double total = double(timer.nsecsElapsed()) / 1e9;
    const double peak = statusMiB("VmHWM");
    if (!error.isEmpty()) {
        std::fprintf(stderr, "the pull failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("assets=%d seconds=%.6f decode=%.6f check=%.6f store=%.6f lastpull=%.6f rss_before=%.2f "
                "peak=%.2f\n",
                result.assetCount, total, seconds(timings.decode), seconds(timings.convert),
                seconds(timings.store), seconds(timings.lastPull), rssBefore, peak);
    return 0;
}

// The child's side against the reference server: the download floor, then one pull into a fresh
// database while the event loop's gaps are measured. The token comes in the environment.
int serverPullClient(const QString &baseUrl, const QString &userId)
{
    const QString token = qEnvironmentVariable("VELQUIN_BENCH_TOKEN");
    QElapsedTimer timer;
    timer.start();
    double ownCpu = ownCpuSeconds(), serverCpu = parentCpuSeconds();
    qint64 bytes = 0;
    const int pages = downloadPages(baseUrl, token, userId, &bytes);
    const double floor = double(timer.nsecsElapsed()) / 1e9;
    const double floorCpu = ownCpuSeconds() - ownCpu, floorServerCpu = parentCpuSeconds() - serverCpu;
    if (pages < 0) {
        std::fprintf(stderr, "downloading the pages failed\n");
        return 1;
    }

    FreshDatabase fresh;
    SyncService sync{ApiClient(baseUrl, token)};
    PageTimings timings;
    sync.setPageTimings(&timings);
    StallMeter stalls;
    resetPeakRss();
    const double rssBefore = statusMiB("VmRSS");
    stalls.start();
    timer.restart();
    ownCpu = ownCpuSeconds();
    serverCpu = parentCpuSeconds();
    SyncResult result;
    const QString error = QCoro::waitFor(pullOrError(sync, result, userId));
    const double total = double(timer.nsecsElapsed()) / 1e9;
    const double pullCpu = ownCpuSeconds() - ownCpu, pullServerCpu = parentCpuSeconds() - serverCpu;
    stalls.stop();
    const double peak = statusMiB("VmHWM");
    if (!error.isEmpty()) {
        std::fprintf(stderr, "the pull failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("assets=%d seconds=%.6f floor=%.6f pages=%d bytes=%lld worst_ms=%.2f p95_ms=%.2f over50=%d "
                "rss_before=%.2f peak=%.2f floor_cpu=%.3f floor_server_cpu=%.3f pull_cpu=%.3f "
                "pull_server_cpu=%.3f decode=%.6f check=%.6f store=%.6f\n",
                result.assetCount, total, floor, pages, bytes, stalls.worstMs(), stalls.p95Ms(),
                stalls.over(50), rssBefore, peak, floorCpu, floorServerCpu, pullCpu, pullServerCpu,
                seconds(timings.decode), seconds(timings.convert), seconds(timings.store));
    return 0;
}

QHash<QString, double> pullInChild(const QStringList &arguments, const QString &token, QString *error)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    if (!token.isEmpty()) environment.insert(QStringLiteral("VELQUIN_BENCH_TOKEN"), token);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *error = QStringLiteral("the pulling child failed: ") + child.errorString();
        return {};
    }
    QHash<QString, double> figures;
    for (const QByteArray &word : child.readAllStandardOutput().trimmed().split(' ')) {
        const qsizetype equals = word.indexOf('=');
        if (equals > 0)
            figures.insert(QString::fromLatin1(word.left(equals)), word.mid(equals + 1).toDouble());
    }
    return figures;
}

void BM_FullPull(benchmark::State &state)
{
    LoopbackServer server(pageBodies());
    const int assets = pageCount() * kAssetsPerPage;
    QHash<QString, double> figures;
    for (auto _ : state) {
        QString error;
        figures = pullInChild({QString::fromLatin1(kPullClient), server.baseUrl()}, {}, &error);
        if (!error.isEmpty()) {
            fail(state, error.toStdString());
            return;
        }
        if (int(figures.value("assets")) != assets) {
            fail(state, "not every asset arrived");
            return;
        }
        state.SetIterationTime(figures.value("seconds"));
    }
    const double total = figures.value("seconds");
    state.counters["assets/s"] =
        benchmark::Counter(double(assets), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["decode%"] = 100 * figures.value("decode") / total;
    state.counters["check%"] = 100 * figures.value("check") / total;
    state.counters["store%"] = 100 * figures.value("store") / total;
    state.counters["lastpull%"] = 100 * figures.value("lastpull") / total;
    state.counters["clientRssBefore_MiB"] = figures.value("rss_before");
    state.counters["clientPeakRSS_MiB"] = figures.value("peak");
}

// The reference server generates a register of the same size and serves it as it serves the app.
void BM_ServerPull(benchmark::State &state)
{
    ServerOptions options = TestClient::demoOptions(QStringLiteral("bench"), QStringLiteral("bench-pw-1"),
                                                    pageCount() * kAssetsPerPage);
    options.pageSize = kAssetsPerPage;
    TestClient::ServerFixture server;
    QString error;
    if (!server.start(options, {QStringLiteral("manager")}, &error)) {
        fail(state, error.toStdString());
        return;
    }
    const QString userId = server.userId(QStringLiteral("manager"));
    QHash<QString, double> figures;
    for (auto _ : state) {
        figures = pullInChild({QString::fromLatin1(kServerPullClient), server->baseUrl(), userId},
                              server.token(QStringLiteral("manager")), &error);
        if (!error.isEmpty()) {
            fail(state, error.toStdString());
            return;
        }
        if (int(figures.value("assets")) < pageCount() * kAssetsPerPage) {
            fail(state, "not every asset arrived");
            return;
        }
        state.SetIterationTime(figures.value("seconds"));
    }
    const double seconds = figures.value("seconds"), floor = figures.value("floor");
    state.counters["assets/s"] = figures.value("assets") / seconds;
    state.counters["floor_s"] = floor;
    state.counters["xFloor"] = floor > 0 ? seconds / floor : 0;
    state.counters["pages"] = figures.value("pages");
    state.counters["MiB_sent"] = figures.value("bytes") / 1048576.0;
    state.counters["worstGap_ms"] = figures.value("worst_ms");
    state.counters["p95Gap_ms"] = figures.value("p95_ms");
    state.counters["gapsOver50ms"] = figures.value("over50");
    state.counters["clientRssBefore_MiB"] = figures.value("rss_before");
    state.counters["clientPeakRSS_MiB"] = figures.value("peak");
    // On a machine shared with other work the wall-clock times swing with its load; the CPU seconds
    // (client and server together) do not.
    const double floorCpu = figures.value("floor_cpu") + figures.value("floor_server_cpu");
    const double pullCpu = figures.value("pull_cpu") + figures.value("pull_server_cpu");
    state.counters["floorCpu_s"] = floorCpu;
    state.counters["pullCpu_s"] = pullCpu;
    state.counters["pullServerCpu_s"] = figures.value("pull_server_cpu");
    state.counters["xFloorCpu"] = floorCpu > 0 ? pullCpu / floorCpu : 0;
    state.counters["decode_s"] = figures.value("decode");
    state.counters["check_s"] = figures.value("check");
    state.counters["store_s"] = figures.value("store");
}

// Decoding the same bodies, as the client does after each reply.
void BM_DecodeJson(benchmark::State &state)
{
    const int assets = pageCount() * kAssetsPerPage;
    for (auto _ : state) {
        for (const QByteArray &body : pageBodies())
            benchmark::DoNotOptimize(QJsonDocument::fromJson(body));
    }
    state.counters["assets/s"] =
        benchmark::Counter(double(assets), benchmark::Counter::kIsIterationInvariantRate);
}

// Converted pages, ready for the two ways of storing them.
const std::vector<PulledPage> &convertedPages()
{
    static const std::vector<PulledPage> pages = [] {
        std::vector<PulledPage> list;
        for (const QByteArray &body : pageBodies())
            list.push_back(SyncPage::convert(QJsonDocument::fromJson(body).object()));
        return list;
    }();
    return pages;
}

// The assets of each converted page as row maps, for the raw baseline's generic binding.
const std::vector<QList<QVariantMap>> &assetRowsOfPages()
{
    static const std::vector<QList<QVariantMap>> rows = [] {
        std::vector<QList<QVariantMap>> list;
        for (const PulledPage &page : convertedPages()) {
            QList<QVariantMap> pageRows;
            for (const Asset &asset : page.assets)
                pageRows.append(asset.toRow());
            list.push_back(pageRows);
        }
        return list;
    }();
    return rows;
}

void BM_StorePages(benchmark::State &state)
{
    convertedPages();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshDatabase>();
        state.ResumeTiming();
        for (const PulledPage &page : convertedPages())
            SyncPage::store(page);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["assets/s"] = benchmark::Counter(double(pageCount() * kAssetsPerPage),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void storeLocations(AppDatabase &db, const PulledPage &page)
{
    db.insertRows(QStringLiteral("properties"), page.properties);
    db.insertRows(QStringLiteral("floors"), page.floors);
    db.insertRows(QStringLiteral("spaces"), page.spaces);
}

// The locations and assets of every converted page, one transaction per page, with `storeAssets` writing
// the assets; a fresh database for each iteration.
void storeAssetsOnly(benchmark::State &state,
                     const std::function<void(AppDatabase &, const PulledPage &)> &storeAssets)
{
    convertedPages();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshDatabase>();
        state.ResumeTiming();
        AppDatabase &db = AppDatabase::instance();
        for (const PulledPage &page : convertedPages())
            db.transaction([&] {
                storeLocations(db, page);
                storeAssets(db, page);
            });
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["assets/s"] = benchmark::Counter(double(pageCount() * kAssetsPerPage),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The assets of the same pages as the generic path stores them: a row map built per asset, then bound
// by column name. Against BM_StorePages it shows what the direct asset insert saves.
void BM_StoreAssetsThroughMaps(benchmark::State &state)
{
    storeAssetsOnly(state, [](AppDatabase &db, const PulledPage &page) {
        QList<QVariantMap> rows;
        rows.reserve(page.assets.size());
        for (const Asset &asset : page.assets)
            rows.append(asset.toRow());
        db.insertRows(QStringLiteral("assets"), rows);
    });
}

// The direct asset insert alone, in the same transactions.
void BM_StoreAssetsDirect(benchmark::State &state)
{
    storeAssetsOnly(state, [](AppDatabase &db, const PulledPage &page) { db.insertAssets(page.assets); });
}

// What the page writer does with each reply on its thread: decode, check and store. Its CPU time is the
// figure to compare between builds on a loaded machine.
void BM_ProcessPages(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshDatabase>();
        state.ResumeTiming();
        for (const QByteArray &body : pageBodies()) {
            const std::optional<QString> cursor;
            SyncPage::store(SyncPage::convert(SyncPage::decodeReply(body, cursor)));
        }
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["assets/s"] = benchmark::Counter(double(pageCount() * kAssetsPerPage),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void rawExec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db));
}

void rawInsert(sqlite3 *db, const char *table, const QList<QVariantMap> &rows)
{
    if (rows.isEmpty()) return;
    sqlite3_stmt *stmt = prepareRawInsert(db, table, rows.first());
    if (!stmt)
        throw std::runtime_error(std::string("preparing the insert into ") + table + ": " +
                                 sqlite3_errmsg(db));
    for (const QVariantMap &row : rows) {
        if (bindRawRow(stmt, row) != SQLITE_OK || sqlite3_step(stmt) != SQLITE_DONE) {
            const std::string message = std::string("inserting into ") + table + ": " + sqlite3_errmsg(db);
            sqlite3_finalize(stmt);
            throw std::runtime_error(message);
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

// The same tables, rows and transactions (one per page) through the SQLite C API: the floor for storing.
void BM_StoreRawBaseline(benchmark::State &state)
{
    assetRowsOfPages();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshDatabase>();
        sqlite3 *db = AppDatabase::instance().handle().getHandle();
        state.ResumeTiming();
        try {
            for (std::size_t i = 0; i < convertedPages().size(); ++i) {
                const PulledPage &page = convertedPages()[i];
                rawExec(db, "BEGIN IMMEDIATE");
                try {
                    rawInsert(db, "properties", page.properties);
                    rawInsert(db, "floors", page.floors);
                    rawInsert(db, "spaces", page.spaces);
                    rawInsert(db, "assets", assetRowsOfPages()[i]);
                    rawInsert(db, "work_orders", page.workOrders);
                    rawInsert(db, "users", page.users);
                    rawExec(db, "DELETE FROM inventory_campaigns; DELETE FROM inventory_assignments; COMMIT");
                } catch (...) {
                    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            }
        } catch (const std::exception &error) {
            fail(state, error.what());
            return;
        }
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["assets/s"] = benchmark::Counter(double(pageCount() * kAssetsPerPage),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_FullPull)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ServerPull)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_DecodeJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ProcessPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_StoreAssetsThroughMaps)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_StoreAssetsDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_StorePages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_StoreRawBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    if (argc == 3 && qstrcmp(argv[1], kPullClient) == 0) return pullClient(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], kServerPullClient) == 0)
        return serverPullClient(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    pageBodies();
    MedianReporter reporter("assets/s", [](MedianReporter::Medians &medians) {
        const double pull = medians["BM_FullPull"], decode = medians["BM_DecodeJson"];
        if (const double server = medians["BM_ServerPull"]; server > 0)
            std::printf("pull from the reference server %.0f assets/s (see xFloor for the download floor)\n",
                        server);
        const double store = medians["BM_StorePages"], raw = medians["BM_StoreRawBaseline"];
        if (pull > 0 && decode > 0)
            std::printf("fullPull %.0f assets/s; JSON decoding alone would take %.1f%% of its time\n", pull,
                        100 * pull / decode);
        if (store > 0 && raw > 0)
            std::printf("page store %.0f assets/s, raw SQLite %.0f assets/s: %.2fx the raw time\n", store,
                        raw, raw / store);
    });
    const int status = runInterleaved(argc, argv, reporter);
    return s_failed ? 1 : status;
}
