// Asset search end to end: the reference server's register pulled into the app, the search screen
// opened from the drawer's route, a part of one asset's tag typed, and the found row opening the
// asset's page.
#include "app_routes.h"
#include "core/asset_search.h"
#include "core/database.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString kPassword = QStringLiteral("field-demo-pass");

} // namespace

class TestAssetSearchEndToEnd : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        ReaderChannel::install(std::make_shared<SimulatedReader>());
    }

    void cleanup() { ReaderChannel::install(nullptr); }

    void aPulledAssetIsFoundByPartOfItsTagAndOpens()
    {
        QTemporaryDir data;
        ServerOptions options;
        options.dataDir = data.path();
        options.demoPassword = kPassword;
        options.assets = 300;
        auto server = std::make_unique<DevServer>(options);
        QString error;
        QVERIFY2(server->start(&error), qPrintable(error));

        AppRun run(QSize(480, 900));
        QVERIFY(run.start());
        QVERIFY(run.connectAndSignIn(server->baseUrl(), "technician@demo.test", kPassword));
        const auto assetCount = [] {
            return AppDatabase::instance().queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toInt();
        };
        QTRY_COMPARE_WITH_TIMEOUT(assetCount(), options.assets, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(AppState::instance().syncStatus().lastSync.has_value() &&
                                     !AppState::instance().syncStatus().isSyncing,
                                 30000);

        // The last eight characters of a tag name one asset; the index serves them.
        const auto chosen = AppDatabase::instance().queryOne(
            "SELECT * FROM assets WHERE rfid_tag IS NOT NULL AND length(rfid_tag) >= 8 ORDER BY id LIMIT 1");
        QVERIFY(chosen);
        const QString fragment = chosen->value("rfid_tag").toString().right(8).toLower();
        QCOMPARE(AssetSearch::route(AppDatabase::instance(), fragment), AssetSearch::Route::Candidates);
        const QList<QVariantMap> expected = AssetSearch::scan(fragment);
        QVERIFY(!expected.isEmpty());

        run.services.pushRoute(Routes::assetSearch);
        QQuickItem *field = run.harness.findByName("searchQueryField");
        QTRY_VERIFY_WITH_TIMEOUT((field = run.harness.findByName("searchQueryField")) != nullptr, 10000);
        QVERIFY(run.harness.waitForText("Type to search assets"));
        QVERIFY(run.harness.typeText(field, fragment.toUpper()));
        const QString name = expected.first().value("name").toString();
        QVERIFY(run.harness.waitForText(name, 10000));
        QVERIFY(run.harness.saveScreenshot("asset_search_e2e.png"));
        QVERIFY(run.harness.clickText(name));
        QVERIFY(run.harness.waitForText("Identification", 10000));
    }
};

QTEST_MAIN(TestAssetSearchEndToEnd)
#include "tst_asset_search_e2e.moc"
