// A maintenance check end to end: the reference server's register, the app signed in and synced, the
// checklist opened from the asset page, an evidence photo uploaded, the check shown in the asset's
// history, and its notes and items reaching the server with the record on "Sync now".
#include "core/database.h"
#include "features/asset_detail/asset_detail_screen.h"
#include "providers/app_state.h"
#include "record_tables.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "test_client.h"
#include "ui/photo_picker.h"
#include "ui/row_routes.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Given to the server's options and again to the sign-in, which have to agree for the app to get
// in.
const QString kPassword = QStringLiteral("field-demo-pass");

// COUNT(*) yields one row even for an empty table, so the result can be dereferenced without a
// check. The test polls this until it reaches zero.
int unsyncedRecords()
{
    return AppDatabase::instance()
        .queryOne("SELECT COUNT(*) AS n FROM offline_sweeps WHERE synced = 0")
        ->value("n")
        .toInt();
}

} // namespace

// One long test in which each step builds on the one before: sign in, open the asset, submit the
// check, look at the history, then synchronise. The server runs inside the test, so its stored
// files and received records can be compared directly with what the app holds.
class TestMaintenanceEndToEnd : public QObject {
    Q_OBJECT

private slots:
    // The network is installed before the app starts, so the app finds itself on Wi-Fi from the
    // beginning.
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
    }

    // The chooser is process-wide and would otherwise outlast the test that set it.
    void cleanup() { PhotoPicker::setChooserForTesting({}); }

    void checkWithPhotoReachesTheServer()
    {
        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 40;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));

        // Declared after the server and so destroyed before it, which keeps the server running for
        // as long as the app exists.
        AppRun run(QSize(480, 1000));
        QVERIFY(run.startSignedIn(server->baseUrl(), "technician@demo.test", kPassword));
        // Any asset will do; ordering by id makes the choice repeatable. Finding one at all shows
        // that signing in also brought the register into the local database.
        const auto asset = AppDatabase::instance().queryOne("SELECT * FROM assets ORDER BY id LIMIT 1");
        QVERIFY(asset);
        const QString assetId = asset->value("id").toString();

        auto *page = qobject_cast<AssetDetailScreen *>(RowRoutes::create(RowRoutes::assetDetail, *asset));
        QVERIFY(page);
        run.services.push(page);
        QVERIFY(run.harness.waitForText("Identification", 10000));
        // The synchronisation's message sits over the bottom of the page until it goes.
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByName("snackBar"), 10000);
        auto *scroller = qobject_cast<QQuickItem *>(run.harness.findByName("assetScroller"));
        QVERIFY(scroller);
        // Content height minus visible height is the lowest scroll position: with 1600 of content
        // in a view of 1000, contentY becomes 600. This brings the end of the page, where the
        // checklist button is looked for, into view before the click.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        QVERIFY(run.harness.clickName("checklistButton"));
        QVERIFY(run.harness.waitForText("Check each item that passes inspection", 10000));

        // Four of the seven are ticked, which gives both texts expected later: 7 - 4 = 3 items
        // need attention, and 4 of 7 passed.
        for (const char *item : {"checklistItem0", "checklistItem1", "checklistItem2", "checklistItem5"})
            QVERIFY(run.harness.clickName(item));
        QVERIFY(run.harness.typeText(run.harness.findByName("notesField"), "Fan bearing noisy"));
        QTemporaryDir pictures;
        const QString file = pictures.filePath("evidence.jpg");
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(30, 90, 160));
        QVERIFY(image.save(file, "JPEG", 85));
        PhotoPicker::setChooserForTesting([file] { return std::optional<QString>(file); });
        QVERIFY(run.harness.clickName("photoButton"));
        QTRY_VERIFY(run.harness.findByName("photoPreview"));
        // Messages are collected as they change, because one may be replaced or vanish between two
        // polls. The connection is made before the click so that none is missed.
        QStringList messages;
        MessageState *message = run.services.message();
        connect(message, &MessageState::changed, this, [&] { messages << message->text(); });
        QVERIFY(run.harness.clickName("submitButton"));
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains("3 items need attention"), 15000);

        // Back on the asset page, its history shows the check.
        QVERIFY(run.harness.waitForText("Maintenance History", 10000));
        QVERIFY(run.harness.findByText("4 of 7 passed"));
        QVERIFY(run.harness.findByText("Fan bearing noisy"));
        QVERIFY(run.harness.saveScreenshot("maintenance-e2e-history.png"));

        // The prefix picks out maintenance checks and leaves other kinds of queued records aside.
        const QList<QVariantMap> rows =
            AppDatabase::instance().query("SELECT * FROM offline_sweeps WHERE id LIKE 'pm-%'");
        QCOMPARE(rows.size(), 1);
        const QString photoUrl = rows.first().value("photo_url").toString();
        QVERIFY2(photoUrl.contains("/uploads/maintenance/"), qPrintable(photoUrl));
        // The address on the row only shows what the server answered; this looks for the file
        // itself in the upload directory.
        QDirIterator stored(server->uploadsDir() + "/maintenance", QDir::Files);
        QVERIFY(stored.hasNext());
        QVERIFY(server->store().received("maintenance-check").isEmpty()); // it waits for a synchronisation

        QVERIFY(run.harness.clickName("backButton"));
        QVERIFY(run.harness.clickName("syncButton"));
        // The check counts as unsynced until the server has accepted it, so zero means the
        // server's log can now be read.
        QTRY_COMPARE_WITH_TIMEOUT(unsyncedRecords(), 0, 20000);
        const QList<LogEntry> checks = server->store().received("maintenance-check");
        QCOMPARE(checks.size(), 1);
        const QJsonObject check = checks.first().body.toObject();
        QCOMPARE(check.value("asset_id").toString(), assetId);
        QCOMPARE(check.value("status").toString(), QString("Issues Found"));
        QCOMPARE(check.value("notes").toString(), QString("Fan bearing noisy"));
        // The server gets the same photo address that was stored locally at submission, so the
        // picture is not uploaded again under another name.
        QCOMPARE(check.value("photo_url").toString(), photoUrl);
        const QJsonArray items = check.value("checklist").toArray();
        QCOMPARE(items.size(), 7);
        // Index 5 was ticked and index 3 was not, so the pair shows that each answer kept its
        // place on the way to the server.
        QCOMPARE(items.at(5).toObject(),
                 (QJsonObject{{"item", "No unusual noise, vibration, or odor"}, {"passed", true}}));
        QCOMPARE(items.at(3).toObject().value("passed"), QJsonValue(false));
        // The check is not only logged: its status also becomes the status of the asset in the
        // server's register.
        QCOMPARE(server->store().record(Collection::Assets, assetId)->value("status").toString(),
                 QString("Issues Found"));
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
};

QTEST_MAIN(TestMaintenanceEndToEnd)
#include "tst_maintenance_e2e.moc"
