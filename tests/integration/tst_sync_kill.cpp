// A pull stopped mid-way leaves a sound database: it opens, passes the integrity and foreign-key checks,
// its last-pull time never runs ahead of the stored pages, the queues recorded before are untouched,
// and the next pull completes the register. The child aborts at a chosen statement of a page store
// (VELQUIN_ABORT_AFTER_STATEMENTS), so each case lands where it says.
//
// The program runs itself as the child: tst_sync_kill --pull-child <database> <preferences> <server>.
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_page.h"
#include "core/sync_service.h"
#include "support/await_task.h"
#include "support/sync_pages.h"
#include "support/test_http_server.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/resource.h>

using namespace SyncPages;

namespace {

// Enough pages for a kill in a later page to leave more to pull.
constexpr int kPages = 8;
constexpr int kAssetsPerPage = 250;
const QString pullPath = "/api/sync/mobile-pull";

int childMain(int argc, char **argv)
{
    // Its abort is expected: no core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    AppDatabase::setPath(args.at(2));
    SettingsService::setPreferencesFileForTesting(args.at(3));
    SyncService sync{ApiClient(args.at(4))};
    const auto outcome = awaitTask(sync.fullSync());
    return outcome.error ? 1 : 0;
}

// Page "T{number}": its assets, a work order, a user and its own campaign list.
QJsonObject pageReply(int number)
{
    const int first = (number - 1) * kAssetsPerPage + 1;
    QJsonObject reply = page(
        assets(first, kAssetsPerPage), QStringLiteral("T%1").arg(number), number < kPages,
        QJsonArray{workOrder(QStringLiteral("wo-%1").arg(number), QStringLiteral("asset-%1").arg(first))},
        QJsonArray{user(QStringLiteral("u-%1").arg(number))});
    reply.insert("campaigns", QJsonArray{campaign(QStringLiteral("c%1").arg(number))});
    reply.insert("assignments",
                 QJsonArray{assignment(QStringLiteral("a%1").arg(number), QStringLiteral("c%1").arg(number),
                                       QStringLiteral("asset-%1").arg(first))});
    return reply;
}

// A request continues after its cursor, or else after its "since".
void servePages(TestHttpServer &server)
{
    QList<QByteArray> bodies;
    for (int number = 1; number <= kPages; ++number)
        bodies.append(QJsonDocument(pageReply(number)).toJson(QJsonDocument::Compact));
    server.on("GET", pullPath, [bodies](const RecordedRequest &request) {
        const QString after =
            request.param("cursor").isEmpty() ? request.param("since") : request.param("cursor");
        const int number = after.startsWith('T') ? after.mid(1).toInt() + 1 : 1;
        if (number > bodies.size())
            return ScriptedResponse::json(QJsonObject{{"error", "no such page"}}, 404);
        return ScriptedResponse::text(200, bodies.at(number - 1), "application/json");
    });
}

// Where a page store's statements fall, numbered from 1 as the abort switch counts them: those run
// inside the page's one transaction, that is each row's INSERT table by table (the assets between the
// search index's two statements, one forgetting the page's assets and one indexing them), then the campaign
// lists (two reads of the unpushed results, two clears, the four lists' rows), the last-pull time and the
// COMMIT. Every page of this test has the same shape, so page n starts after (n - 1) * pageEnd statements.
struct StoreLayout {
    int propertiesEnd, spacesBefore, assetsBefore, assetsEnd, campaignsBefore, pageEnd;
};

StoreLayout layoutOf(const PulledPage &page, int pendingCampaigns, int pendingAssignments)
{
    StoreLayout layout{};
    layout.propertiesEnd = int(page.properties.size());
    layout.spacesBefore = layout.propertiesEnd + int(page.floors.size());
    layout.assetsBefore = layout.spacesBefore + int(page.spaces.size()) + 1;
    layout.assetsEnd = layout.assetsBefore + int(page.assets.size()) + 1;
    layout.campaignsBefore = layout.assetsEnd + int(page.workOrders.size()) + int(page.users.size());
    const int lists =
        pendingCampaigns + int(page.campaigns.size()) + int(page.assignments.size()) + pendingAssignments;
    layout.pageEnd = layout.campaignsBefore + 4 + lists + 1 + 1;
    return layout;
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
        // The recorded queues hold one unpushed result of one local campaign.
        const StoreLayout at = layoutOf(SyncPage::convert(pageReply(1)), 1, 1);
        // Before the first page, the pull into an empty register puts the tag and room indexes off in a
        // transaction of its own: the check that no asset is there, the drops, its COMMIT.
        const int opening = 3;
        const int sixth = opening + 5 * at.pageEnd;
        const int pageAssets = kAssetsPerPage;
        // Where the child aborts, and the rows found afterwards.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("statement");
        QTest::addColumn<int>("properties");
        QTest::addColumn<int>("spaces");
        QTest::addColumn<int>("storedAssets");
        // The indexes dropped, the pull killed before its first page: opening the file builds them.
        QTest::newRow("indexes put off") << 1 << opening << 0 << 0 << 0;
        // A page is one transaction: killed anywhere before its commit, nothing of it is stored.
        QTest::newRow("page 1, first row") << 1 << opening + 1 << 0 << 0 << 0;
        QTest::newRow("page 1, between properties and floors")
            << 1 << opening + at.propertiesEnd << 0 << 0 << 0;
        QTest::newRow("page 1, middle of the assets") << 1 << opening + at.assetsBefore + 125 << 0 << 0 << 0;
        QTest::newRow("page 1, just after the assets") << 1 << opening + at.assetsEnd << 0 << 0 << 0;
        // Both campaign tables cleared, the unpushed local campaign just put back, its result not yet.
        QTest::newRow("page 1, inside the campaign lists")
            << 1 << opening + at.campaignsBefore + 5 << 0 << 0 << 0;
        QTest::newRow("page 1, just before its commit") << 1 << opening + at.pageEnd - 1 << 0 << 0 << 0;
        QTest::newRow("page 1, its last-pull time") << 1 << opening + at.pageEnd - 1 << 0 << 0 << 0;
        // Stored in full, the last-pull time with it: the next pull asks for the page after it only.
        QTest::newRow("page 1, its commit") << 1 << opening + at.pageEnd << 2 << 40 << pageAssets;
        QTest::newRow("page 6, middle of the spaces")
            << 6 << sixth + at.spacesBefore + 20 << 2 << 40 << 5 * pageAssets;
        QTest::newRow("page 6, just after the assets")
            << 6 << sixth + at.assetsEnd << 2 << 40 << 5 * pageAssets;
    }

    void killedPullLeavesSoundDatabase()
    {
        QFETCH(int, page);
        QFETCH(int, statement);
        QFETCH(int, properties);
        QFETCH(int, spaces);
        QFETCH(int, storedAssets);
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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELQUIN_ABORT_AFTER_STATEMENTS", QString::number(statement));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--pull-child", database, preferences, server.baseUrl()});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(120000));
        const QString log = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(log));
        QVERIFY2(log.contains("VELQUIN_ABORT_AFTER_STATEMENTS reached: aborting"), qPrintable(log));
        // The next page may already have been asked for while this one was being stored.
        QVERIFY2(server.requestCount() == page || server.requestCount() == page + 1,
                 qPrintable(QString::number(server.requestCount())));

        AppDatabase &db = AppDatabase::instance();
        QCOMPARE(db.queryOne("PRAGMA integrity_check")->value("integrity_check"), QVariant("ok"));
        QCOMPARE(db.query("PRAGMA foreign_key_check"), QList<QVariantMap>());
        QCOMPARE(db.query("SELECT name FROM sqlite_master WHERE name IN ('idx_assets_rfid_tag', "
                          "'idx_assets_space_id')")
                     .size(),
                 2);
        QCOMPARE(queues(), before);
        const auto count = [&db](const QString &table) {
            return db.queryOne("SELECT COUNT(*) AS n FROM " + table)->value("n").toInt();
        };
        QCOMPARE(count("properties"), properties);
        QCOMPARE(count("spaces"), spaces);
        QCOMPARE(count("assets"), storedAssets);

        // The stored time names the last page committed, and that page is stored in full.
        const int stored = storedAssets / kAssetsPerPage;
        const QString last = await(SettingsService::getLastSync()).value_or(QString());
        QCOMPARE(last, QString("T%1").arg(stored));
        if (stored > 0) {
            const int first = (stored - 1) * kAssetsPerPage + 1;
            for (int n = first; n < first + kAssetsPerPage; ++n)
                QVERIFY(hasRow("assets", QString("asset-%1").arg(n)));
            QVERIFY(hasRow("work_orders", QString("wo-%1").arg(stored)));
            QVERIFY(hasRow("users", QString("u-%1").arg(stored)));
        }
        const QList<QVariantMap> campaigns =
            db.query("SELECT id FROM inventory_campaigns WHERE id != 'c-local'");
        QCOMPARE(campaigns.size(), stored > 0 ? 1 : 0);
        if (stored > 0) QCOMPARE(campaigns.first().value("id").toString(), QString("c%1").arg(stored));

        // The next pull starts from there and completes the register, asking for no page twice.
        const int requestsBefore = server.requestCount();
        SyncService sync{ApiClient(server.baseUrl())};
        const auto outcome = awaitTask(sync.fullSync());
        QVERIFY2(!outcome.error, qPrintable(outcome.describe()));
        QCOMPARE(server.requestCount() - requestsBefore, kPages - stored);
        QCOMPARE(await(SettingsService::getLastSync()), std::optional<QString>(QString("T%1").arg(kPages)));
        QCOMPARE(count("assets"), kPages * kAssetsPerPage);
        QCOMPARE(queues(), before);
        QCOMPARE(db.query("PRAGMA foreign_key_check"), QList<QVariantMap>());
        QCOMPARE(db.query("SELECT name FROM sqlite_master WHERE name IN ('idx_assets_rfid_tag', "
                          "'idx_assets_space_id')")
                     .size(),
                 2);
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
