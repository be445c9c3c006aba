// The asset search view offscreen with its controller: the field in the title bar has the focus, typed
// text finds rows that show name, place and status, the spinner takes the clear button's place while a
// search runs, clearing brings the prompt back, and a tap opens the asset.
#include "core/database.h"
#include "features/asset_search/asset_search_screen.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "support/test_locations.h"
#include "ui/row_routes.h"

#include <QPromise>
#include <QQuickItem>
#include <QtTest>
#include <memory>

using TestLocations::asset;

namespace {

// Swaps the real search for a promise that the test finishes itself, so the state in which a
// search is running lasts until the test has looked at it.
class HeldSearchScreen : public AssetSearchScreen {
public:
    // Holds the promise of the last search started; it is null until the first one, so a test has
    // to type and see the spinner before it uses this.
    std::shared_ptr<QPromise<AssetSearchResult>> held;

protected:
    QFuture<AssetSearchResult> startSearch(const QString &) override
    {
        held = std::make_shared<QPromise<AssetSearchResult>>();
        // The promise reports itself as started before its future is handed out, so the screen
        // receives a search that is running and has no result yet.
        held->start();
        return held->future();
    }
};

} // namespace

class TestAssetSearchPage : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::unique_ptr<FakeUiServices> m_ui;

private slots:
    void init()
    {
        m_sandbox.reset();
        m_ui = std::make_unique<FakeUiServices>();
        TestLocations::addLocations();
        // All three names contain "chair", so one word finds them all. They differ in what
        // surrounds the name: a1 has a status, a2 has no tag and a name too long for one line on a
        // narrow screen, and a3 has its own property and room and an empty status.
        QList<QVariantMap> rows{
            asset("a1", "E2801170000000000000A001", {{"name", "Office chair"}, {"status", "Damaged"}}),
            asset("a2", QVariant(),
                  {{"name", "Ergonomic office chair with adjustable lumbar support and extra-wide armrests"},
                   {"space_name", "Room 102"}}),
            asset("a3", "E2801170000000000000A003",
                  {{"name", "Chair mat"}, {"property_code", "WH"}, {"space_name", "Store"}, {"status", ""}})};
        AppDatabase::instance().bulkInsert("assets", rows);
    }

    void cleanup()
    {
        // The route table outlives a test, and aTapOpensTheAsset leaves a handler there that
        // refers to a local variable. Registering an empty one here, which also happens after a
        // failed check, keeps later tests from calling it.
        RowRoutes::registerRoute(RowRoutes::assetDetail, {});
        m_ui.reset();
    }

    void typingFindsRowsAndClearingStartsOver()
    {
        AssetSearchScreen screen;
        PageHarness harness;
        QVERIFY(harness.loadPage("AssetSearchPage", &screen));
        QQuickItem *field = harness.findByName("searchQueryField");
        QVERIFY(field);
        // Focus may arrive only after the page has loaded, so this waits for it instead of
        // checking once.
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(harness.waitForText("Type to search assets"));
        QVERIFY(!harness.findByName("clearQueryButton"));

        QVERIFY(harness.typeText(field, "chair"));
        QVERIFY(harness.waitForText("Office chair"));
        QVERIFY(harness.waitForText("Chair mat"));
        QVERIFY(harness.findByText("HQ — Room 101"));
        QVERIFY(harness.findByText("WH — Store"));
        QVERIFY(harness.findByText("Damaged"));
        QVERIFY(!harness.findByText("Type to search assets"));
        QVERIFY(harness.saveScreenshot("asset_search_results.png"));

        QVERIFY(harness.clickName("clearQueryButton"));
        QVERIFY(harness.waitForText("Type to search assets"));
        // Checks the controller as well as the field: a button that only emptied the visible text
        // would leave the old query in the screen.
        QCOMPARE(screen.query(), QString());
        QVERIFY(field->hasActiveFocus());

        QVERIFY(harness.typeText(field, "zebra"));
        QVERIFY(harness.waitForText("No assets matched"));
        QVERIFY(harness.saveScreenshot("asset_search_no_match.png"));
    }

    void theSpinnerStandsInForTheClearButtonWhileSearching()
    {
        HeldSearchScreen screen;
        PageHarness harness;
        QVERIFY(harness.loadPage("AssetSearchPage", &screen));
        // Two letters are enough to start a search; a single one leaves the prompt in place.
        QVERIFY(harness.typeText(harness.findByName("searchQueryField"), "ch"));
        QTRY_VERIFY(harness.findByName("searchSpinner"));
        QVERIFY(!harness.findByName("clearQueryButton"));
        // An empty list during a search must not be read as "nothing found"; that text is due only
        // once the result has arrived.
        QVERIFY(!harness.findByText("No assets matched"));
        // The empty result has to be added before finish(), because a finished promise takes no
        // more results.
        screen.held->addResult(AssetSearchResult{{}, {}, false});
        screen.held->finish();
        QVERIFY(harness.waitForText("No assets matched"));
        QTRY_VERIFY(harness.findByName("clearQueryButton"));
        QVERIFY(!harness.findByName("searchSpinner"));
    }

    void aTapOpensTheAsset()
    {
        QString opened;
        // The handler notes which row was passed on and returns a plain Screen, so the test needs
        // no real asset page.
        RowRoutes::registerRoute(RowRoutes::assetDetail, [&opened](const QVariantMap &row) {
            opened = row.value("id").toString();
            return new Screen;
        });
        AssetSearchScreen screen;
        PageHarness harness;
        QVERIFY(harness.loadPage("AssetSearchPage", &screen));
        // Only a3 has "mat" in its name, so the tap can land on one row only and the expected id
        // is certain.
        QVERIFY(harness.typeText(harness.findByName("searchQueryField"), "mat"));
        QVERIFY(harness.waitForText("Chair mat"));
        QVERIFY(harness.clickText("Chair mat"));
        QTRY_COMPARE(opened, QString("a3"));
        QCOMPARE(m_ui->shown().size(), 1);
    }
};

QTEST_MAIN(TestAssetSearchPage)
#include "tst_asset_search_page.moc"
