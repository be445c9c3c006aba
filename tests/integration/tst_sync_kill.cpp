// A pull killed mid-way (SIGKILL of a child process storing pages) leaves a sound database: it opens,
// passes the integrity and foreign-key checks, its last-pull time names a page that is stored in full,
// the queues recorded before are untouched, and the next pull completes the register.
//
// The program runs itself as the child: tst_sync_kill --pull-child <database> <preferences> <server>.
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_service.h"
#include "support/await_task.h"
#include "support/sync_pages.h"
#include "support/test_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <thread>

using namespace SyncPages;

namespace {

constexpr int kPages = 24;
constexpr int kAssetsPerPage = 250;
const QString pullPath = "/api/sync/mobile-pull";

int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    AppDatabase::setPath(args.at(2));
    SettingsService::setPreferencesFileForTesting(args.at(3));
    SyncService sync{ApiClient(args.at(4))};
    const auto outcome = awaitTask(sync.fullSync());
    return outcome.error ? 1 : 0;
}

// Pages "T1".."T{kPages}", each with its assets, a work order, a user and its own campaign list; a
// request continues after its cursor, or else after its "since".
void servePages(TestHttpServer &server)
{
    QList<QByteArray> bodies;
    for (int number = 1; number <= kPages; ++number) {
        const int first = (number - 1) * kAssetsPerPage + 1;
        QJsonObject reply = page(
            assets(first, kAssetsPerPage), QStringLiteral("T%1").arg(number), number < kPages,
            QJsonArray{workOrder(QStringLiteral("wo-%1").arg(number), QStringLiteral("asset-%1").arg(first))},
            QJsonArray{user(QStringLiteral("u-%1").arg(number))});
        reply.insert("campaigns", QJsonArray{campaign(QStringLiteral("c%1").arg(number))});
        reply.insert("assignments", QJsonArray{assignment(QStringLiteral("a%1").arg(number),
                                                          QStringLiteral("c%1").arg(number),
                                                          QStringLiteral("asset-%1").arg(first))});
        bodies.append(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }
    server.on("GET", pullPath, [bodies](const RecordedRequest &request) {
        const QString after =
            request.param("cursor").isEmpty() ? request.param("since") : request.param("cursor");
        const int number = after.startsWith('T') ? after.mid(1).toInt() + 1 : 1;
        if (number > bodies.size())
            return ScriptedResponse::json(QJsonObject{{"error", "no such page"}}, 404);
        return ScriptedResponse::text(200, bodies.at(number - 1), "application/json");
    });
}

QList<QVariantMap> queues()
{
    AppDatabase &db = AppDatabase::instance();
    return db.query("SELECT * FROM offline_sweeps ORDER BY id") +
           db.query("SELECT * FROM pending_custody_actions ORDER BY id") +
           db.query("SELECT * FROM inventory_assignments WHERE synced = 0 ORDER BY id") +
           db.query("SELECT * FROM inventory_campaigns WHERE id = 'c-local'");
}

void recordQueues()
{
    AppDatabase &db = AppDatabase::instance();
    for (int i = 1; i <= 3; ++i) {
        db.execute("INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, space_id, scanned_by, "
                   "created_at) VALUES (?, ?, '2024-06-01T10:00:00.000', 'CLEAR', 's1', 'u-1', "
                   "'2024-06-01T10:00:00.000')",
                   {QStringLiteral("tag-%1").arg(i), QStringLiteral("asset-%1").arg(i)});
    }
    db.execute("INSERT INTO pending_custody_actions (qr_code, action, timestamp, payload) VALUES "
               "('QR-1', 'TRANSFER', '2024-06-01T10:00:00.000', '{\"toUserId\":\"u-2\",\"notes\":\"\"}')");
    db.execute("INSERT INTO inventory_campaigns (id, name, year, start_date, end_date, status, created_at, "
               "created_by) VALUES ('c-local', 'Local', 2024, 'a', 'b', 'Active', 'c', 'd')");
    db.execute("INSERT INTO inventory_assignments (id, campaign_id, asset_id, variance, synced) VALUES "
               "('temp_1', 'c-local', 'asset-1', 'Moved', 0)");
}

bool hasRow(const QString &table, const QString &id)
{
    return AppDatabase::instance().queryOne("SELECT id FROM " + table + " WHERE id = ?", {id}).has_value();
}

} // namespace

class TestSyncKill : public QObject {
    Q_OBJECT

private slots:
    void init() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup()
    {
        AppDatabase::resetInstanceForTesting();
        SettingsService::setPreferencesFileForTesting({});
    }

    void killedPullLeavesSoundDatabase_data()
    {
        // The kill lands this long after the child asked for that page: while it receives or stores it.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("first page") << 1 << 0;
        QTest::newRow("third page") << 3 << 4;
        QTest::newRow("eighth page") << 8 << 10;
        QTest::newRow("fifteenth page") << 15 << 20;
    }

    void killedPullLeavesSoundDatabase()
    {
        QFETCH(int, page);
        QFETCH(int, delayMs);
        QTemporaryDir dir;
        const QString database = dir.filePath("velquin_mobile.db");
        const QString preferences = dir.filePath("prefs.ini");
        AppDatabase::setPath(database);
        SettingsService::setPreferencesFileForTesting(preferences);
        recordQueues();
        const QList<QVariantMap> before = queues();
        await(SettingsService::setLastSync("T0"));
        AppDatabase::resetInstanceForTesting();

        TestHttpServer server;
        servePages(server);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--pull-child", database, preferences, server.baseUrl()});
        QVERIFY(child.waitForStarted());
        // The server answers on its own thread, so a plain wait sees its count without delay.
        QElapsedTimer waited;
        waited.start();
        while (server.requestCount() < page && waited.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        QVERIFY(server.requestCount() >= page);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        QVERIFY2(child.state() == QProcess::Running, "the pull ended before it could be killed");
        child.kill();
        QVERIFY(child.waitForFinished());
        const int requested = server.requestCount();

        AppDatabase &db = AppDatabase::instance();
        QCOMPARE(db.queryOne("PRAGMA integrity_check")->value("integrity_check"), QVariant("ok"));
        QCOMPARE(db.query("PRAGMA foreign_key_check"), QList<QVariantMap>());
        QCOMPARE(queues(), before);

        // The stored time names a page whose every table is stored.
        const QString last = await(SettingsService::getLastSync()).value_or(QString());
        QVERIFY2(last.startsWith('T'), qPrintable(last));
        const int stored = last.mid(1).toInt();
        qInfo("killed with %d pages requested and %d stored", requested, stored);
        QVERIFY2(stored <= requested,
                 qPrintable(QString("stored %1 of %2 requested").arg(stored).arg(requested)));
        if (stored > 0) {
            const int first = (stored - 1) * kAssetsPerPage + 1;
            for (int n = first; n < first + kAssetsPerPage; ++n)
                QVERIFY(hasRow("assets", QString("asset-%1").arg(n)));
            QVERIFY(hasRow("work_orders", QString("wo-%1").arg(stored)));
            QVERIFY(hasRow("users", QString("u-%1").arg(stored)));
        }
        // The campaign list is that of the stored page or of the one being stored when killed.
        for (const QVariantMap &row : db.query("SELECT id FROM inventory_campaigns WHERE id != 'c-local'")) {
            const QString id = row.value("id").toString();
            QVERIFY2(id == QString("c%1").arg(stored) || id == QString("c%1").arg(stored + 1),
                     qPrintable(id));
        }

        // The next pull starts from there and completes the register.
        SyncService sync{ApiClient(server.baseUrl())};
        const auto outcome = awaitTask(sync.fullSync());
        QVERIFY2(!outcome.error, qPrintable(outcome.describe()));
        QCOMPARE(await(SettingsService::getLastSync()), std::optional<QString>(QString("T%1").arg(kPages)));
        QCOMPARE(db.queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toInt(),
                 kPages * kAssetsPerPage);
        QCOMPARE(queues(), before);
        QCOMPARE(db.query("PRAGMA foreign_key_check"), QList<QVariantMap>());
    }
};

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--pull-child") == 0) return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestSyncKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_kill.moc"
