// Processing tag reads in a room sweep: a 5,000-asset room, 5,000 distinct tags read once each and
// 200,000 repeated reads, fed to SweepScreen::onTagDetected with its result list model and a model
// listener attached, the list catching up every 256 reads. The baseline is the bare bookkeeping the sweep
// cannot do without: one hash take and insert per new tag, one lookup per repeat. A second benchmark renders
// the sweep page offscreen while the same reads arrive in bursts, one burst per frame, and reports the frame
// times.
#include "core/database.h"
#include "core/rfid_service.h"
#include "features/sweep/sweep_screen.h"
#include "platform/simulated_reader.h"
#include "ui/ui_engine.h"

#include <QAbstractItemModel>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <numeric>

namespace {

constexpr int kAssets = 5000;
constexpr int kRepeats = 200000;

QString tagOf(int n)
{
    return QStringLiteral("0001200000050004%1").arg(n, 8, 10, QLatin1Char('0'));
}

QVariantMap assetRow(int n)
{
    const QString id = QStringLiteral("5f0c%1-9a1e-4c3b-8d2f-000000000000").arg(n, 4, 16, QLatin1Char('0'));
    return {{"id", id},
            {"rfid_tag", tagOf(n)},
            {"qr_code", QStringLiteral("VQ-%1").arg(n)},
            {"space_id", "s1"},
            {"name", QStringLiteral("Ergonomic office chair No. %1").arg(n)},
            {"category", "Furniture"},
            {"status", "Operational"},
            {"space_name", "Room 101"},
            {"space_type", "office"},
            {"floor_id", "f1"},
            {"floor_name", "Ground"},
            {"floor_level", 2000},
            {"property_id", "p1"},
            {"property_name", "Head Office"},
            {"property_code", "HQ"},
            {"supplier_name", "Acme"},
            {"invoice_number", "INV-1"},
            {"acquisition_cost", 100.0},
            {"acquisition_date", "2024-01-01"},
            {"depreciation_curve", "straight_line"},
            {"serial_number", QStringLiteral("SN-%1").arg(n)},
            {"created_at", "2024-01-01T00:00:00"},
            {"updated_at", "2024-01-01T00:00:00"}};
}

// The reads of one sweep: every asset's tag once, in a shuffled order, with the repeats spread among
// them (a reader reports a tag in range on every inventory round). Some reads carry the spaces and
// lower case of a real reader's output.
QStringList readSequence()
{
    QList<int> order(kAssets);
    std::iota(order.begin(), order.end(), 0);
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = kAssets - 1; i > 0; --i)
        std::swap(order[i], order[int(next() % quint32(i + 1))]);
    QStringList reads;
    reads.reserve(kAssets + kRepeats);
    const int perTag = kRepeats / kAssets;
    for (int i = 0; i < kAssets; ++i) {
        reads.append(tagOf(order[i]));
        for (int r = 0; r < perTag; ++r) {
            const QString repeat = tagOf(order[int(next() % quint32(i + 1))]);
            reads.append(r % 8 == 0 ? QStringLiteral(" %1 ").arg(repeat.toLower()) : repeat);
        }
    }
    return reads;
}

// One room of the register and a reader, shared by the benchmarks.
struct Room {
    QTemporaryDir dir;
    std::shared_ptr<SimulatedReader> reader = std::make_shared<SimulatedReader>();
    QStringList reads = readSequence();

    Room()
    {
        QStandardPaths::setTestModeEnabled(true);
        AppDatabase::setPath(dir.filePath("bench.db"));
        AppDatabase &db = AppDatabase::instance();
        db.bulkInsert("properties",
                      {{{"id", "p1"}, {"name", "Head Office"}, {"code", "HQ"}, {"created_at", "x"}}});
        db.bulkInsert("floors", {{{"id", "f1"}, {"property_id", "p1"}, {"name", "Ground"}, {"level", 2000}}});
        db.bulkInsert("spaces",
                      {{{"id", "s1"}, {"floor_id", "f1"}, {"name", "Room 101"}, {"space_type", "o"}}});
        QList<QVariantMap> rows;
        for (int n = 0; n < kAssets; ++n)
            rows.append(assetRow(n));
        db.bulkInsert("assets", rows);
        ReaderChannel::install(reader);
    }

    // A tab with its reader connected and a sweep of room s1 running.
    std::unique_ptr<SweepScreen> runningSweep()
    {
        auto screen = std::make_unique<SweepScreen>();
        while (!screen->connected())
            QCoreApplication::processEvents();
        screen->onSpaceSelected("s1", "HQ", 2000, "Room 101");
        QCoro::waitFor(screen->startSweep().finished());
        return screen;
    }
};

Room &room()
{
    static Room shared;
    return shared;
}

void BM_SweepReads(benchmark::State &state)
{
    Room &r = room();
    qint64 notifications = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<SweepScreen> screen = r.runningSweep();
        QAbstractItemModel *model = screen->results();
        QObject listener;
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &listener, [&] { ++notifications; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &listener, [&] { ++notifications; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &listener, [&] { ++notifications; });
        QObject::connect(screen.get(), &SweepScreen::countsChanged, &listener, [&] { ++notifications; });
        state.ResumeTiming();

        // The list catches up once per event-loop turn; a turn here carries 256 reads.
        for (qsizetype i = 0; i < r.reads.size(); ++i) {
            screen->onTagDetected(r.reads.at(i));
            if (i % 256 == 255) screen->flushPendingReads();
        }
        screen->flushPendingReads();

        state.PauseTiming();
        if (screen->foundCount() != kAssets) state.SkipWithError("not every asset was found");
        screen.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * r.reads.size());
    state.counters["notifications"] = double(notifications) / double(state.iterations());
}

void BM_RawHashBaseline(benchmark::State &state)
{
    Room &r = room();
    QHash<QString, QVariantMap> loaded;
    for (int n = 0; n < kAssets; ++n)
        loaded.insert(tagOf(n), assetRow(n));
    for (auto _ : state) {
        state.PauseTiming();
        QHash<QString, QVariantMap> expected = loaded;
        QHash<QString, QVariantMap> found;
        found.reserve(kAssets);
        state.ResumeTiming();
        for (const QString &read : r.reads) {
            const QString key = read.trimmed().toUpper();
            if (auto it = expected.find(key); it != expected.end()) {
                found.insert(key, *it);
                expected.erase(it);
            }
        }
        benchmark::DoNotOptimize(found.size());
    }
    state.SetItemsProcessed(state.iterations() * r.reads.size());
}

// Frames of the sweep page while the reads arrive: one burst of reads, then one frame, until all are
// in. Each frame's time runs from the start of its burst to the frame's swap.
void BM_SweepPageFrames(benchmark::State &state)
{
    Room &r = room();
    const int burst = int(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<SweepScreen> screen = r.runningSweep();
        QQmlEngine engine;
        Ui::prepareEngine(engine);
        QQmlComponent component(&engine, Ui::typeUrl("SweepPage"));
        QQmlEngine::setObjectOwnership(screen.get(), QQmlEngine::CppOwnership);
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"controller", QVariant::fromValue<QObject *>(screen.get())}}));
        auto *page = qobject_cast<QQuickItem *>(object.get());
        if (!page) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        QQuickWindow window;
        window.resize(420, 800);
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(420, 800));
        window.show();

        QList<double> frames;
        double feeding = 0; // of which handling the reads (and the model's and bindings' updates)
        qsizetype next = 0;
        QElapsedTimer clock;
        QEventLoop loop;
        const auto feed = [&] {
            if (next >= r.reads.size()) {
                loop.quit();
                return;
            }
            clock.start();
            const qsizetype end = std::min(next + burst, r.reads.size());
            for (; next < end; ++next)
                screen->onTagDetected(r.reads.at(next));
            screen->flushPendingReads();
            feeding += double(clock.nsecsElapsed()) / 1e6;
            window.requestUpdate();
        };
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
            if (clock.isValid()) frames.append(double(clock.nsecsElapsed()) / 1e6);
            QTimer::singleShot(0, &loop, feed);
        });
        QTimer::singleShot(0, &loop, feed);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();

        std::sort(frames.begin(), frames.end());
        const double total = std::accumulate(frames.begin(), frames.end(), 0.0);
        state.counters["frames"] = double(frames.size());
        state.counters["frame_mean_ms"] = frames.isEmpty() ? 0 : total / double(frames.size());
        state.counters["frame_p95_ms"] =
            frames.isEmpty() ? 0 : frames.at(qsizetype(double(frames.size()) * 0.95));
        state.counters["frame_worst_ms"] = frames.isEmpty() ? 0 : frames.last();
        state.counters["reads_mean_ms"] = frames.isEmpty() ? 0 : feeding / double(frames.size());
        if (screen->foundCount() != kAssets) state.SkipWithError("not every asset was found");
        page->setParentItem(nullptr);
    }
}

} // namespace

BENCHMARK(BM_SweepReads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawHashBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SweepPageFrames)
    ->Arg(205)
    ->Arg(1025)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReaderChannel::install(nullptr);
    AppDatabase::resetInstanceForTesting();
    return 0;
}
