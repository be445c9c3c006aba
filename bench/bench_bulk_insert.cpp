// Storing a pulled register: AppDatabase::bulkInsert of 100,000 asset rows (all 43 columns) into a
// fresh file, against the SQLite C API inserting the same rows with one prepared statement in one
// transaction on the same connection (same schema, indexes and pragmas). Two baselines: one binding
// from the same QVariantMap rows, and the floor of binding text already encoded as UTF-8.
#include "core/database.h"
#include "median_reporter.h"
#include "raw_sqlite.h"

#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// Rows stored per iteration; finishRun reports the rate from this same constant, so the amount
// stored and the amount counted stay equal.
constexpr int kRows = 100000;

// Builds row i from i alone, so every benchmark stores identical data. A QVariantMap keeps its
// keys sorted, so the columns come out in alphabetical order and not in the order written here.
QVariantMap assetRow(int i)
{
    // The first group holds i in hex and the last holds it in decimal, which keeps ids unique: i =
    // 255 gives 5f0c00ff-9a1e-4c3b-8d2f-000000000255.
    const QString id = QStringLiteral("5f0c%1-9a1e-4c3b-8d2f-%2")
                           .arg(i, 4, 16, QLatin1Char('0'))
                           .arg(i, 12, 10, QLatin1Char('0'));
    // Absent values are entered as an empty QVariant instead of leaving the key out, so all rows
    // share one column list and one prepared statement fits them all. The remainders vary the
    // content: row 0 has a legacy tag, "IT Equipment", "Missing" and a remark, while row 1 has no
    // legacy tag, "Furniture", "Active" and no remark.
    return {{"id", id},
            {"rfid_tag", QStringLiteral("0107%1").arg(i, 20, 10, QLatin1Char('0'))},
            {"legacy_rfid_tag",
             i % 10 == 0 ? QVariant(QStringLiteral("E200%1").arg(i, 20, 10, QLatin1Char('0'))) : QVariant()},
            {"qr_code", QStringLiteral("VQ-%1").arg(i, 8, 10, QLatin1Char('0'))},
            {"space_id", "s1"},
            {"name", QStringLiteral("Ergonomic office chair No. %1").arg(i)},
            {"category", i % 3 ? "Furniture" : "IT Equipment"},
            {"status", i % 17 ? "Active" : "Missing"},
            {"template_id", "t-chair-01"},
            {"template_name", "Office chair"},
            {"space_name", "Room 101 – Finance"},
            {"space_type", "office"},
            {"floor_id", "f1"},
            {"floor_name", "Ground floor"},
            {"floor_level", 0},
            {"property_id", "p1"},
            {"property_name", "Main Campus"},
            {"property_code", "MC"},
            {"property_epc_code", 7},
            {"space_epc_code", 101},
            {"supplier_name", "Acme Office Supplies Inc."},
            {"invoice_number", QStringLiteral("INV-2023-%1").arg(i % 500)},
            {"acquisition_cost", 12500.75 + i % 100},
            {"currency_base", "PHP"},
            {"acquisition_date", "2023-04-01"},
            {"depreciation_curve", "straight_line"},
            {"useful_life_months", 60},
            {"salvage_value", 500.0},
            {"warranty_expiration", "2026-04-01"},
            {"capex_opex", "CAPEX"},
            {"po_number", QStringLiteral("PO-%1").arg(i % 800)},
            {"rr_number", QStringLiteral("RR-%1").arg(i % 800)},
            {"heos_code", "HEOS-11"},
            {"account_code", "1-2030-44"},
            {"car_number", QVariant()},
            {"serial_number", QStringLiteral("SN%1").arg(i, 10, 10, QLatin1Char('0'))},
            {"manufacturer", "Herman Miller"},
            {"model_number", "AER-B"},
            {"department", "Finance"},
            {"remarks", i % 5 ? QVariant() : QVariant("Scuffed armrest")},
            {"custom_attributes", "{\"colour\":\"graphite\",\"size\":\"B\"}"},
            {"created_at", "2023-04-02T08:15:00.000Z"},
            {"updated_at", "2024-11-30T16:45:12.345Z"}};
}

// Generated on the first call and kept for the whole process; the benchmarks call it once before
// their loops so that generation is not timed.
const QList<QVariantMap> &rows()
{
    static const QList<QVariantMap> all = [] {
        QList<QVariantMap> list;
        list.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            list.append(assetRow(i));
        return list;
    }();
    return all;
}

// A fresh file with the schema and the parent rows of the assets; pragmas as the app sets them.
struct FreshDatabase {
    QTemporaryDir dir;
    FreshDatabase()
    {
        // The previous instance has to go and the new path has to be set before instance() is
        // called, or the rows would not go to this directory's file.
        AppDatabase::resetInstanceForTesting();
        AppDatabase::setPath(dir.filePath("bench.db"));
        AppDatabase &db = AppDatabase::instance();
        // Inserted from the property down, so each row refers to one that already exists; the ids
        // p1, f1 and s1 are the ones assetRow writes.
        db.execute("INSERT INTO properties (id, name, code, created_at) VALUES ('p1', 'Main', 'MC', 'x')");
        db.execute("INSERT INTO floors (id, property_id, name, level) VALUES ('f1', 'p1', 'G', 0)");
        db.execute("INSERT INTO spaces (id, floor_id, name, space_type) VALUES ('s1', 'f1', 'R', 'office')");
    }
    // The destructor body runs before the member dir is destroyed, so the database is let go
    // before its directory is removed.
    ~FreshDatabase() { AppDatabase::resetInstanceForTesting(); }
};

// The library multiplies the counter by the iterations and divides by the elapsed time: one
// iteration of 0.5 s gives 200,000 rows/s. The counter's name must match the one main hands to the
// reporter.
void finishRun(benchmark::State &state)
{
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AppDatabaseBulkInsert(benchmark::State &state)
{
    rows();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshDatabase>();
        state.ResumeTiming();
        AppDatabase::instance().bulkInsert("assets", rows());
        state.PauseTiming();
        // Destroyed by hand while the clock is stopped; left to the end of the scope, the clean-up
        // would fall into the timed part.
        fresh.reset();
        state.ResumeTiming();
    }
    finishRun(state);
}

void BM_RawSqliteFromMaps(benchmark::State &state)
{
    rows();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshDatabase>();
        // Fetched anew in each iteration, because every FreshDatabase replaces the instance and
        // with it the connection.
        sqlite3 *db = AppDatabase::instance().handle().getHandle();
        state.ResumeTiming();
        sqlite3_stmt *stmt = prepareRawInsert(db, "assets", rows().first());
        // Without an explicit transaction SQLite would commit after every single insert.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const QVariantMap &row : rows()) {
            bindRawRow(stmt, row);
            if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
            // A stepped statement must be reset before it can take new bindings.
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Finalized before fresh is destroyed, since SQLite does not fully close a connection that
        // still has open statements.
        sqlite3_finalize(stmt);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    finishRun(state);
}

// The same values already converted to UTF-8 strings outside the timed part: the engine's floor.
void BM_RawSqlitePreEncoded(benchmark::State &state)
{
    struct Cell {
        // Selects which of the three value members counts; the others stay zero or empty.
        int type; // 0 null, 1 integer, 2 real, 3 text
        qint64 integer;
        double real;
        std::string text;
    };
    std::vector<std::vector<Cell>> encoded;
    encoded.reserve(kRows);
    for (const QVariantMap &row : rows()) {
        std::vector<Cell> cells;
        // Values come in key order, so a cell's position stands for the same column in every row.
        for (const QVariant &value : row) {
            // Covers the types assetRow produces; an empty QVariant falls through to null, as
            // would any other type.
            if (value.typeId() == QMetaType::QString)
                cells.push_back({3, 0, 0, value.toString().toStdString()});
            else if (value.typeId() == QMetaType::Int)
                cells.push_back({1, value.toLongLong(), 0, {}});
            else if (value.typeId() == QMetaType::Double)
                cells.push_back({2, 0, value.toDouble(), {}});
            else
                cells.push_back({0, 0, 0, {}});
        }
        encoded.push_back(std::move(cells));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshDatabase>();
        sqlite3 *db = AppDatabase::instance().handle().getHandle();
        state.ResumeTiming();
        sqlite3_stmt *stmt = prepareRawInsert(db, "assets", rows().first());
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto &cells : encoded) {
            for (int i = 0; i < int(cells.size()); ++i) {
                const Cell &cell = cells[i];
                // SQLITE_STATIC makes SQLite read the string in place without copying it, which
                // holds because encoded is not changed while the loop runs. Bind positions count
                // from 1, hence i + 1.
                if (cell.type == 3)
                    sqlite3_bind_text(stmt, i + 1, cell.text.data(), int(cell.text.size()), SQLITE_STATIC);
                else if (cell.type == 1)
                    sqlite3_bind_int64(stmt, i + 1, cell.integer);
                else if (cell.type == 2)
                    sqlite3_bind_double(stmt, i + 1, cell.real);
                else
                    sqlite3_bind_null(stmt, i + 1);
            }
            if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(stmt);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    finishRun(state);
}

BENCHMARK(BM_AppDatabaseBulkInsert)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_RawSqliteFromMaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RawSqlitePreEncoded)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    MedianReporter reporter("rows/s", [](MedianReporter::Medians &medians) {
        const double ours = medians["BM_AppDatabaseBulkInsert"];
        for (const char *baseline : {"BM_RawSqliteFromMaps", "BM_RawSqlitePreEncoded"}) {
            const double raw = medians[baseline];
            // Rates are the inverse of times, so raw / ours is the time ratio: 200,000 against
            // 300,000 rows/s prints 1.50x. A benchmark without a positive median gets no line.
            if (ours > 0 && raw > 0)
                std::printf("bulkInsert %.0f rows/s, %s %.0f rows/s: %.2fx the raw time\n", ours, baseline,
                            raw, raw / ours);
        }
    });
    return runInterleaved(argc, argv, reporter);
}
