// A pull checks and stores its pages on a worker thread with a connection of its own, while the UI
// thread goes on recording. Against a scripted server on 127.0.0.1 and a real database file: room sweeps
// submitted during the pull wait their turn for the write lock and succeed, a database wiped mid-pull
// (a change of server) is refilled by the pages after it, and progress arrives on the UI thread.
#include "core/asset_register.h"
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_service.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/sync_pages.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace SyncPages;

namespace {

const QString pullPath = "/api/sync/mobile-pull";
constexpr int kPages = 6;
constexpr int kAssetsPerPage = 250;
// Assets recorded locally, out of the pulled numbers' way.
constexpr int kLocalFirst = 900001;
constexpr int kLocalAssets = 400;

qint64 count(const QString &table)
{
    return AppDatabase::instance().queryOne("SELECT COUNT(*) AS n FROM " + table)->value("n").toLongLong();
}

// Pages "T1".."T6"; a request continues after its cursor.
void servePages(TestHttpServer &server)
{
    QList<QJsonObject> pages;
    for (int number = 1; number <= kPages; ++number) {
        const int first = (number - 1) * kAssetsPerPage + 1;
        pages.append(page(
            assets(first, kAssetsPerPage), QStringLiteral("T%1").arg(number), number < kPages,
            QJsonArray{workOrder(QStringLiteral("wo-%1").arg(number), QStringLiteral("asset-%1").arg(first))},
            QJsonArray{user(QStringLiteral("u-%1").arg(number))}));
    }
    server.on("GET", pullPath, [pages](const RecordedRequest &request) {
        const QString cursor = request.param("cursor");
        const int number = cursor.startsWith('T') ? cursor.mid(1).toInt() + 1 : 1;
        if (number > pages.size()) return ScriptedResponse::json(QJsonObject{{"error", "no such page"}}, 404);
        return ScriptedResponse::json(pages.at(number - 1));
    });
}

AssetRow localAsset(int n)
{
    return AppDatabase::instance()
        .queryOne("SELECT * FROM assets WHERE id = ?", {QStringLiteral("asset-%1").arg(n)})
        .value_or(AssetRow());
}

} // namespace

class TestSyncPullWhileRecording : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::unique_ptr<TestHttpServer> m_server;

private slots:
    void init()
    {
        m_sandbox.reset();
        m_server = std::make_unique<TestHttpServer>();
        servePages(*m_server);
    }
    void cleanup() { m_server.reset(); }

    // One finding per tick of a 1 ms timer, each its own transaction on the UI thread's connection,
    // for as long as the pull runs.
    void sweepsDuringPullSucceed()
    {
        SyncService local(ApiClient("http://127.0.0.1:9"));
        local.processPage(page(assets(kLocalFirst, kLocalAssets), "T0", false));

        int submitted = 0;
        QStringList failures;
        QTimer sweeper;
        sweeper.setInterval(1);
        connect(&sweeper, &QTimer::timeout, this, [&] {
            if (submitted == kLocalAssets) return;
            const AssetRow asset = localAsset(kLocalFirst + submitted);
            try {
                AssetRegister::recordFindings({{"rfid", asset, "Missing"}},
                                              asset.value("space_id").toString(), "u-1",
                                              "2024-06-01T10:00:00.000");
                ++submitted;
            } catch (const std::exception &error) {
                failures.append(errorText(error));
            }
        });

        bool progressOnUiThread = true;
        const std::function<void(int, int)> progress = [&](int, int) {
            progressOnUiThread = progressOnUiThread && QThread::currentThread() == thread();
        };
        SyncService sync(ApiClient(m_server->baseUrl(), "tok"));
        sweeper.start();
        const auto outcome = awaitTask(sync.fullPull("u-1", progress));
        sweeper.stop();

        QVERIFY2(!outcome.error, qPrintable(outcome.describe()));
        QCOMPARE(failures, QStringList());
        QVERIFY2(submitted > 0, "no sweep was submitted while the pull ran");
        QVERIFY(progressOnUiThread);
        QCOMPARE(count("assets"), qint64(kPages * kAssetsPerPage + kLocalAssets));
        QCOMPARE(count("work_orders"), qint64(kPages));
        QCOMPARE(count("offline_sweeps"), qint64(submitted));
        const qint64 missing =
            AppDatabase::instance()
                .queryOne("SELECT COUNT(*) AS n FROM assets WHERE status = 'Missing' AND id IN "
                          "(SELECT asset_id FROM offline_sweeps)")
                ->value("n")
                .toLongLong();
        QCOMPARE(missing, qint64(submitted));
        QCOMPARE(await(SettingsService::getLastSync()),
                 std::optional<QString>(QStringLiteral("T%1").arg(kPages)));
        QCOMPARE(AppDatabase::instance().queryOne("PRAGMA integrity_check")->value("integrity_check"),
                 QVariant("ok"));
    }

    // A change of server wipes the database in the middle of a pull: the wipe succeeds, and the pages
    // after it are stored into the emptied tables.
    void databaseWipedMidPull()
    {
        int reports = 0;
        QString wipeError;
        const std::function<void(int, int)> progress = [&](int, int) {
            if (++reports != 2) return;
            try {
                AppDatabase::instance().resetDatabase();
            } catch (const std::exception &error) {
                wipeError = errorText(error);
            }
        };
        SyncService sync(ApiClient(m_server->baseUrl(), "tok"));
        const auto outcome = awaitTask(sync.fullPull("u-1", progress));

        QVERIFY2(!outcome.error, qPrintable(outcome.describe()));
        QCOMPARE(wipeError, QString());
        QCOMPARE(count("assets"), qint64((kPages - 2) * kAssetsPerPage));
        QCOMPARE(AppDatabase::instance().query("PRAGMA foreign_key_check"), QList<QVariantMap>());
    }
};

QTEST_GUILESS_MAIN(TestSyncPullWhileRecording)
#include "tst_sync_pull_while_recording.moc"
