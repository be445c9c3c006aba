// The asset search screen's controller: the prompt and the no-match text, rows of a real search on the
// worker thread, only the latest search's rows when searches overlap, and a tapped row opening the
// asset's page.
#include "core/asset_search.h"
#include "core/database.h"
#include "features/asset_search/asset_search_screen.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "support/test_locations.h"
#include "ui/row_routes.h"

#include <QAbstractItemModelTester>
#include <QPromise>
#include <QtTest>
#include <memory>
#include <vector>

using TestLocations::asset;

namespace {

// Reads the names through data() and the role, as a view would, and keeps the row order, so
// comparisons with the result check sorting too.
QStringList names(const AssetSearchModel &model)
{
    QStringList list;
    for (int i = 0; i < model.rowCount(); ++i)
        list.append(model.data(model.index(i), AssetSearchModel::NameRole).toString());
    return list;
}

// Builds result rows that need not be in the database. The id comes from the name, so "Latest"
// becomes "id-Latest" and different names never share an id.
QList<QVariantMap> rowsNamed(const QStringList &names)
{
    QList<QVariantMap> rows;
    for (const QString &name : names)
        rows.append(asset("id-" + name, QVariant(), {{"name", name}}));
    return rows;
}

// Searches end when the test says so, in any order.
class ScriptedSearchScreen : public AssetSearchScreen {
public:
    // One promise per search in the order they were started, so index 0 is the first search;
    // queries has the text of the same search at the same index.
    std::vector<std::shared_ptr<QPromise<AssetSearchResult>>> pending;
    QStringList queries;

    // Ends one search with the given rows. The search must have been started already, since at()
    // throws for an index that is not there, and the rows go in before the promise is finished or
    // they would be lost.
    void finish(int search, const QList<QVariantMap> &rows)
    {
        pending.at(search)->addResult(AssetSearchResult{rows, {}, false});
        pending.at(search)->finish();
    }

protected:
    QFuture<AssetSearchResult> startSearch(const QString &query) override
    {
        queries.append(query);
        auto promise = std::make_shared<QPromise<AssetSearchResult>>();
        promise->start();
        pending.push_back(promise);
        return promise->future();
    }
};

} // namespace

class TestAssetSearchScreen : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::unique_ptr<FakeUiServices> m_ui;

private slots:
    void init()
    {
        m_sandbox.reset();
        m_ui = std::make_unique<FakeUiServices>();
        TestLocations::addLocations();
        // Inserted with "Office chair" ahead of "Chair mat", the reverse of the order that the
        // tests expect, so a result in plain insertion order would fail.
        AppDatabase::instance().bulkInsert(
            "assets",
            {asset("a1", "E2801170000000000000A001", {{"name", "Office chair"}, {"status", "Damaged"}}),
             asset("a2", QVariant(), {{"name", "Standing desk"}, {"space_name", "Room 102"}}),
             asset("a3", "E2801170000000000000A003", {{"name", "Chair mat"}})});
    }

    void cleanup()
    {
        // Removes the handler that aTappedRowOpensTheAssetsPage registers; it writes to a local
        // variable of that test and must not be called after it.
        RowRoutes::registerRoute(RowRoutes::assetDetail, {});
        m_ui.reset();
    }

    void whatTheBodySays_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("emptyText");

        QTest::newRow("nothing typed") << "" << QStringList() << "Type to search assets";
        // One letter is too short to search, so the screen keeps the prompt and does not claim
        // that nothing matched.
        QTest::newRow("one letter") << "c" << QStringList() << "Type to search assets";
        QTest::newRow("two letters") << "ch" << QStringList{"Chair mat", "Office chair"} << "";
        QTest::newRow("upper case, blanks around")
            << "  CHAIR " << QStringList{"Chair mat", "Office chair"} << "";
        // The last eight characters of a3's tag in lower case. The tag of a1 ends in A001, so the
        // final digit alone decides between the two.
        QTest::newRow("part of a tag") << "0000a003" << QStringList{"Chair mat"} << "";
        QTest::newRow("a space") << "room 102" << QStringList{"Standing desk"} << "";
        QTest::newRow("no match") << "zebra" << QStringList() << "No assets matched";
        // The blanks count towards the two characters a search needs but match nothing, so the
        // no-match text is expected here and not the prompt.
        QTest::newRow("two blanks") << "  " << QStringList() << "No assets matched";
    }

    void whatTheBodySays()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        QFETCH(QString, emptyText);

        AssetSearchScreen screen;
        // Watches the model while the query changes and fails the test if its signals and row
        // counts do not agree, which the comparisons below would not notice.
        QAbstractItemModelTester tester(screen.results(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(screen.emptyText(), QString("Type to search assets"));
        screen.setQuery(query);
        // Serves both kinds of row: a query too short to search is not searching to begin with,
        // while a longer one has to come back from the worker thread.
        QTRY_VERIFY(!screen.searching());
        QCOMPARE(names(*screen.results()), shown);
        QCOMPARE(screen.emptyText(), emptyText);
    }

    void rowsShowNamePlaceAndStatus()
    {
        AssetSearchScreen screen;
        // The text runs across the blank in "Office chair", so it matches a phrase within the name
        // and leaves out "Chair mat".
        screen.setQuery("office ch");
        QVERIFY(runToEnd(screen.search().finished()));
        const AssetSearchModel &model = *screen.results();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), AssetSearchModel::PlaceRole).toString(),
                 QString("HQ — Room 101"));
        QCOMPARE(model.data(model.index(0), AssetSearchModel::StatusRole).toString(), QString("Damaged"));
        // The model keeps the whole row that the search returned, not just the three values shown,
        // because openResult passes that row on to the asset's page.
        QCOMPARE(model.rows().first(), AssetSearch::find("office ch").first());
    }

    // Each keystroke starts a search; whichever finishes, only the latest one's rows are shown, and the
    // spinner stays until that one is done.
    void onlyTheLatestSearchIsShown()
    {
        ScriptedSearchScreen screen;
        screen.setQuery("ch");
        screen.setQuery("cha");
        screen.setQuery("chai");
        QCOMPARE(screen.queries, (QStringList{"ch", "cha", "chai"}));
        QVERIFY(screen.searching());

        // Search 1 is "cha", already replaced by "chai", which is search 2. Both end before the
        // event loop runs again, so the rows of "cha" must be dropped even though they were ready
        // first.
        screen.finish(1, rowsNamed({"older"}));
        screen.finish(2, rowsNamed({"Latest"}));
        QTRY_VERIFY(!screen.searching());
        QCOMPARE(names(*screen.results()), QStringList{"Latest"});

        // The very first search ends last of all, when nothing is running any more; its rows must
        // not replace those of "chai".
        screen.finish(0, rowsNamed({"oldest"}));
        // The right outcome is that nothing changes, so there is no condition to wait for. The
        // pause gives the late result time to be delivered and to do damage if it could.
        QTest::qWait(50);
        QCOMPARE(names(*screen.results()), QStringList{"Latest"});
        QVERIFY(!screen.searching());
    }

    // Deleting back to one letter empties the list at once; the search still running does not refill it.
    void aShortQueryDropsTheSearchUnderWay()
    {
        ScriptedSearchScreen screen;
        screen.setQuery("chair");
        screen.finish(0, rowsNamed({"Chair"}));
        QTRY_COMPARE(names(*screen.results()), QStringList{"Chair"});
        // Starts search 1, which is still open when the query shrinks to "c". That last step
        // starts no search of its own, so the screen has to let go of search 1 without a newer one
        // taking over.
        screen.setQuery("chairs");
        screen.setQuery("c");
        QVERIFY(!screen.searching());
        QCOMPARE(screen.results()->rowCount(), 0);
        screen.finish(1, rowsNamed({"Chairs"}));
        QTest::qWait(50);
        QCOMPARE(screen.results()->rowCount(), 0);
        QCOMPARE(screen.emptyText(), QString("Type to search assets"));
    }

    void aTappedRowOpensTheAssetsPage()
    {
        QVariantMap opened;
        RowRoutes::registerRoute(RowRoutes::assetDetail, [&opened](const QVariantMap &row) {
            opened = row;
            return new Screen;
        });
        AssetSearchScreen screen;
        screen.setQuery("desk");
        // Waits for the row before opening it, since the search runs on another thread and index 0
        // does not exist until it is done.
        QTRY_COMPARE(screen.results()->rowCount(), 1);
        screen.openResult(0);
        QCOMPARE(m_ui->shown().size(), 1);
        QCOMPARE(m_ui->shown().first().kind, QString("page"));
        // The handler gets the complete row as the model holds it, not only its id.
        QCOMPARE(opened, screen.results()->rows().first());
    }
};

QTEST_MAIN(TestAssetSearchScreen)
#include "tst_asset_search_screen.moc"
