// Asset search over a generated register (VELQUIN_BENCH_PAGES pages of 500 assets; 200, i.e. 100,000
// assets, unless set): a mix of selective and broad queries of three characters or more through
// AssetSearch::find and, in the same run, through the plain LIKE statement; each reported with its
// median and 95th percentile, and the whole mix's 95th percentile at the end. Then what keeping the
// index costs a pull: the same pages stored by the pull's page writer with and without the index.
//
//   bench_search                         100,000 assets
//   VELQUIN_BENCH_PAGES=20 bench_search  10,000 assets
#include "core/asset_name_order.h"
#include "core/asset_search.h"
#include "core/asset_search_index.h"
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_page.h"
#include "generated_pages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

int benchPages()
{
    const int pages = qEnvironmentVariableIntValue("VELQUIN_BENCH_PAGES");
    return pages > 0 ? pages : 200;
}

const std::vector<PulledPage> &convertedPages()
{
    static const std::vector<PulledPage> pages = [] {
        qputenv("VELQUIN_BENCH_PAGES", QByteArray::number(benchPages()));
        std::vector<PulledPage> list;
        for (const QByteArray &body : pageBodies())
            list.push_back(SyncPage::convert(QJsonDocument::fromJson(body).object()));
        return list;
    }();
    return pages;
}

struct FreshDatabase {
    QTemporaryDir dir;
    explicit FreshDatabase(bool indexed)
    {
        AppDatabase::resetInstanceForTesting();
        AppDatabase::setPath(dir.filePath("velquin_mobile.db"));
        SettingsService::setPreferencesFileForTesting(dir.filePath("prefs.ini"));
        if (indexed) {
            AppDatabase::instance();
            return;
        }
        AppDatabase::instance().transaction([] {
            SQLite::Database &db = AppDatabase::instance().handle();
            AssetSearchIndex::drop(db.getHandle());
            db.exec("DROP INDEX idx_assets_name");
        });
        // Opened again so that it knows the index is gone.
        AppDatabase::resetInstanceForTesting();
        AppDatabase::instance();
    }
    ~FreshDatabase() { AppDatabase::resetInstanceForTesting(); }
};

// What a worker types: an asset's number, a QR code, part of a tag, a room, a property, a category,
// words most assets share, a mixed-case name and something that matches nothing; then the hard shapes:
// many matches all late in name order, the last name of all, a prefix every QR code shares, and words
// in an order no row holds them.
const QStringList kQueries = {
    "no. 4242",     "vq-00031337", "00000000000000077",  "room 142", "chair no. 12", "campus 3",
    "it equipment", "ergonomic",   "OFFICE Chair No. 9", "finance",  "xyzzy",        "ir no. 5",
    "no. 99999",    "vq-000",      "finance room"};

std::map<std::string, std::vector<double>> &mixSamples()
{
    static std::map<std::string, std::vector<double>> samples;
    return samples;
}

// The calling thread's own CPU time: on a shared machine, what the search itself cost.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> samples, double share)
{
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(share * double(samples.size())))];
}

std::unique_ptr<FreshDatabase> &searchDatabase()
{
    static std::unique_ptr<FreshDatabase> db;
    return db;
}

void ensureRegister()
{
    if (searchDatabase()) return;
    searchDatabase() = std::make_unique<FreshDatabase>(true);
    for (const PulledPage &page : convertedPages())
        SyncPage::store(page);
}

template <typename Search>
void measureQueries(benchmark::State &state, const char *mix, Search search, const AssetNameOrder *order)
{
    ensureRegister();
    const QString query = kQueries.at(int(state.range(0)));
    std::vector<double> samples, cpuSamples;
    qsizetype rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        rows = search(query).size();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        cpuSamples.push_back(threadCpuMs() - cpuStart);
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000);
    }
    // Every query weighs the same in the mix, however many times it ran.
    std::vector<double> &all = mixSamples()[mix];
    std::vector<double> &allCpu = mixSamples()[std::string(mix) + ", CPU time"];
    for (int i = 0; i < 20; ++i) {
        all.push_back(samples[std::size_t(i) * samples.size() / 20]);
        allCpu.push_back(cpuSamples[std::size_t(i) * cpuSamples.size() / 20]);
    }
    state.SetLabel(query.toStdString());
    state.counters["rows"] = double(rows);
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["p95_ms"] = percentile(samples, 0.95);
    state.counters["cpu_p95_ms"] = percentile(cpuSamples, 0.95);
    state.counters["route"] = double(AssetSearch::route(AppDatabase::instance(), query, order));
}

void BM_SearchIndexed(benchmark::State &state)
{
    // Kept across searches, as the search screen's worker keeps it.
    static AssetNameOrder order;
    measureQueries(
        state, "indexed",
        [](const QString &query) {
            return AssetSearch::find(AppDatabase::instance(), query, AssetSearch::kLimit, &order);
        },
        &order);
}

void BM_SearchPlainStatement(benchmark::State &state)
{
    measureQueries(
        state, "plain", [](const QString &query) { return AssetSearch::scan(query); }, nullptr);
}

void storePages(benchmark::State &state, bool indexed)
{
    convertedPages();
    for (auto _ : state) {
        state.PauseTiming();
        searchDatabase().reset();
        auto fresh = std::make_unique<FreshDatabase>(indexed);
        state.ResumeTiming();
        for (const PulledPage &page : convertedPages())
            SyncPage::store(page);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["assets/s"] = benchmark::Counter(double(convertedPages().size()) * kAssetsPerPage,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StorePagesIndexed(benchmark::State &state)
{
    storePages(state, true);
}

void BM_StorePagesWithoutIndex(benchmark::State &state)
{
    storePages(state, false);
}

const int kLastQuery = int(kQueries.size()) - 1;
BENCHMARK(BM_SearchIndexed)
    ->DenseRange(0, kLastQuery)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_SearchPlainStatement)
    ->DenseRange(0, kLastQuery)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_StorePagesWithoutIndex)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_StorePagesIndexed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    convertedPages();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto &[mix, samples] : mixSamples())
        std::printf("query mix, %s: p50 %.3f ms, p95 %.3f ms\n", mix.c_str(), percentile(samples, 0.5),
                    percentile(samples, 0.95));
    searchDatabase().reset();
    return 0;
}
