// Opening the outbox with 50,000 queued records: reading the items (grouped and described) from the
// database, then building the list model and the first screenful of rows from what was read, and the
// page's first frame with those rows; and the screen opened as the app opens it, the longest stall of
// the UI thread while it reads. Two shapes of queue: 2,500 room sweeps of 20 records each, and
// 50,000 single status changes (as many items as records). The baseline is a raw SQLite scan of the
// same queue's rows through the C API. A frame budget is 16.7 ms.
#include "core/database.h"
#include "core/outbox_store.h"
#include "core/sync_runner.h"
#include "features/outbox/outbox_model.h"
#include "features/outbox/outbox_screen.h"
#include "ui/ui_engine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kRecords = 50000;
constexpr int kFirstScreenful = 12;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// One database file per shape: 0 sweeps of 20 records, 1 single status changes.
struct Outbox {
    QTemporaryDir dir;

    explicit Outbox(int shape)
    {
        QStandardPaths::setTestModeEnabled(true);
        AppDatabase::resetInstanceForTesting();
        AppDatabase::setPath(dir.filePath("bench.db"));
        AppDatabase &db = AppDatabase::instance();
        db.bulkInsert("properties",
                      {{{"id", "p1"}, {"name", "Head Office"}, {"code", "HQ"}, {"created_at", "x"}}});
        db.bulkInsert("floors", {{{"id", "f1"}, {"property_id", "p1"}, {"name", "Ground"}, {"level", 2000}}});
        QList<QVariantMap> spaces;
        for (int s = 0; s < 200; ++s)
            spaces.append({{"id", QStringLiteral("s%1").arg(s)},
                           {"floor_id", "f1"},
                           {"name", QStringLiteral("Office G-%1").arg(s)},
                           {"space_type", "office"}});
        db.bulkInsert("spaces", spaces);
        QList<QVariantMap> rows;
        rows.reserve(kRecords);
        const QDateTime start(QDate(2026, 12, 1), QTime(8, 0));
        for (int n = 0; n < kRecords; ++n) {
            const int group = shape == 0 ? n / 20 : n;
            const QString time = start.addSecs(group * 60).toString(Qt::ISODateWithMs);
            const QString kind = shape == 1 ? "status" : n % 10 == 9 ? "missing" : "rfid";
            const QString assetId =
                QStringLiteral("5f0c%1-9a1e-4c3b-8d2f-000000000000").arg(n, 6, 10, QChar('0'));
            rows.append({{"id", kind + "-" + QString::number(1765000000000 + n) + "-" + assetId.left(8)},
                         {"asset_id", assetId},
                         {"scanned_at", time},
                         {"rfid_tag", QStringLiteral("E200%1").arg(n, 20, 10, QChar('0'))},
                         {"qr_code", QStringLiteral("QR-RSR-%1").arg(n, 6, 10, QChar('0'))},
                         {"status", kind == "missing" ? "Missing" : "Operational"},
                         {"space_id", QStringLiteral("s%1").arg(group % 200)},
                         {"scanned_by", "u-1"},
                         {"synced", 0},
                         {"created_at", time}});
        }
        db.bulkInsert("offline_sweeps", rows);
    }
};

Outbox &outbox(int shape)
{
    static std::unique_ptr<Outbox> current;
    static int currentShape = -1;
    if (currentShape != shape) {
        current.reset();
        current = std::make_unique<Outbox>(shape);
        currentShape = shape;
    }
    return *current;
}

void BM_RawScanBaseline(benchmark::State &state)
{
    outbox(int(state.range(0)));
    sqlite3 *db = AppDatabase::instance().handle().getHandle();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, asset_id, qr_code, status, space_id, created_at FROM offline_sweeps "
                           "WHERE synced = 0 ORDER BY created_at DESC",
                           -1, &stmt, nullptr);
        qint64 bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < 6; ++c)
                bytes += sqlite3_column_bytes16(stmt, c);
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_ReadItems(benchmark::State &state)
{
    outbox(int(state.range(0)));
    qsizetype count = 0;
    for (auto _ : state)
        count = OutboxStore::items().size();
    state.counters["items"] = double(count);
}

// From the items read to the model built and the first screenful's rows produced.
void BM_FirstRowsFromItems(benchmark::State &state)
{
    outbox(int(state.range(0)));
    const QList<OutboxItem> items = OutboxStore::items();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        OutboxModel model;
        model.setItems(items);
        const QHash<int, QByteArray> roles = model.roleNames();
        for (int row = 0; row < std::min(kFirstScreenful, model.rowCount()); ++row)
            for (auto it = roles.cbegin(); it != roles.cend(); ++it)
                benchmark::DoNotOptimize(model.data(model.index(row), it.key()));
        total += double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["frame_budget_share"] = total / double(state.iterations()) / kFrameBudgetMs;
}

// Objects earlier cases and iterations left for deferred deletion go before the clock starts.
void deleteLeftovers()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The page opened as the app opens it, with the items' read running beside the UI thread: the time from
// the read's items reaching the model to the swap of the frame that shows them (the first rows), and the
// UI thread's own CPU time over the same span (the wall time also holds whatever else the machine runs).

void BM_PageFirstFrame(benchmark::State &state)
{
    outbox(int(state.range(0)));
    const int expected = int(OutboxStore::items().size());
    std::vector<double> uiCpu, handOver, polishCpu, renderCpu;
    for (auto _ : state) {
        deleteLeftovers();
        QQmlEngine engine;
        Ui::prepareEngine(engine);
        QQmlComponent component(&engine, Ui::typeUrl("OutboxPage"));
        auto screen = std::make_unique<OutboxScreen>();
        QQmlEngine::setObjectOwnership(screen.get(), QQmlEngine::CppOwnership);
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"controller", QVariant::fromValue<QObject *>(screen.get())}}));
        auto *page = qobject_cast<QQuickItem *>(object.get());
        if (!page) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        QQuickWindow window;
        window.resize(720, 1280);
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(720, 1280));

        QElapsedTimer clock;
        double cpuStart = 0;
        double handed = -1;
        QEventLoop loop;
        QObject::connect(screen->items(), &QAbstractItemModel::rowsAboutToBeInserted, &loop, [&] {
            clock.start();
            cpuStart = threadCpuMs();
        });
        QObject::connect(screen.get(), &OutboxScreen::loadingChanged, &loop, [&] {
            handed = double(clock.nsecsElapsed()) / 1e6;
            window.requestUpdate();
        });
        // Where the frame's CPU goes: building and placing the rows (polish), then drawing them.
        double polishEnd = 0, renderStart = 0, renderEnd = 0;
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &loop, [&] {
            if (handed >= 0) polishEnd = threadCpuMs();
        }, Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::beforeRendering, &loop, [&] {
            if (handed >= 0) renderStart = threadCpuMs();
        }, Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::afterRendering, &loop, [&] {
            if (handed >= 0) renderEnd = threadCpuMs();
        }, Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
            if (handed >= 0) loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        window.show();
        loop.exec();
        if (handed < 0 || screen->count() != expected) {
            state.SkipWithError("the items were not shown");
            return;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        uiCpu.push_back(threadCpuMs() - cpuStart);
        polishCpu.push_back(polishEnd - cpuStart);
        renderCpu.push_back(renderEnd - renderStart);
        handOver.push_back(handed);
        state.SetIterationTime(ms / 1000.0);
        page->setParentItem(nullptr);
    }
    state.counters["ui_cpu_ms"] = median(uiCpu);
    state.counters["ui_cpu_budget_share"] = median(uiCpu) / kFrameBudgetMs;
    state.counters["handover_ms"] = median(handOver);
    state.counters["build_cpu_ms"] = median(polishCpu);
    state.counters["draw_cpu_ms"] = median(renderCpu);
}

// The worst gap between 5 ms ticks of an idle event loop over the time given: what the machine's load
// alone costs, to read the open's gap against.
double idleWorstGap(int ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    double worst = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - lastTick) / 1e6);
        lastTick = now;
    });
    ticker.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return worst;
}

// The screen opened as the app opens it: its first read runs while a 5 ms timer ticks on the UI
// thread. Reports the time until the items are on the model and the longest gap between ticks (a
// frozen window would show as a gap as long as the read).
void BM_OpenWithoutStall(benchmark::State &state)
{
    outbox(int(state.range(0)));
    SyncRunner::instance(); // made at the app's start-up, not when the outbox opens
    state.counters["idle_worst_gap_ms"] = idleWorstGap(2000);
    double worstGap = 0;
    double worstBusy = 0;
    for (auto _ : state) {
        deleteLeftovers();
        // The allocator merges the chunks freed with the last iteration's 50,000 items at the next large
        // allocation, wherever it comes; that belongs to closing the screen, not to opening it.
        malloc_trim(0);
        QElapsedTimer clock;
        clock.start();
        double lastCpu = threadCpuMs();
        OutboxScreen screen;
        qint64 lastTick = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = threadCpuMs();
            worstGap = std::max(worstGap, double(now - lastTick) / 1e6);
            worstBusy = std::max(worstBusy, cpu - lastCpu);
            lastTick = now;
            lastCpu = cpu;
        });
        ticker.start();
        QEventLoop loop;
        QObject::connect(&screen, &OutboxScreen::loadingChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        if (screen.loading() || screen.count() == 0) state.SkipWithError("the items never arrived");
    }
    state.counters["worst_gap_ms"] = worstGap;
    state.counters["worst_gap_frame_share"] = worstGap / kFrameBudgetMs;
    // The UI thread's own CPU time between two ticks: the work that blocked it, without the time the
    // machine gave to the reading thread and to everything else it runs.
    state.counters["worst_busy_ms"] = worstBusy;
}

} // namespace

BENCHMARK(BM_RawScanBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstRowsFromItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_OpenWithoutStall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AppDatabase::resetInstanceForTesting();
    return 0;
}
