// Asset search end to end: the reference server's register pulled into the app, the search screen
// opened from the drawer's route, a part of one asset's tag typed, and the found row opening the
// asset's page.
#include "app_routes.h"
#include "core/asset_search.h"
#include "core/database.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/reader_rig.h"
#include "support/register_run.h"
#include "test_client.h"

#include <QQuickItem>
#include <QTest>
#include <memory>
#include <optional>

namespace {

const QString kPassword = QStringLiteral("field-demo-pass");

} // namespace

class TestAssetSearchEndToEnd : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    std::optional<ReaderRig> m_rig;

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        m_rig.emplace();
    }

    void cleanup() { m_rig.reset(); }

    void aPulledAssetIsFoundByPartOfItsTagAndOpens()
    {
        TestClient::ServerFixture server;
        AppRun run(QSize(480, 900));
        QString error;
        QVERIFY2(startWithRegister(server, run, 300, kPassword, &error), qPrintable(error));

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
