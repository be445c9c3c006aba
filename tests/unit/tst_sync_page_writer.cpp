// The page writer checks one page while it stores the one before: pages still land in the order
// submitted, and a page that fails, at whatever stage, keeps every page behind it out of the database,
// even one already checked.
#include "core/database.h"
#include "core/errors.h"
#include "core/sync_page_writer.h"
#include "support/app_sandbox.h"
#include "support/sync_pages.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QtTest>
#include <SQLiteCpp/Database.h>
#include <mutex>
#include <stdexcept>

using namespace SyncPages;
using Page = SyncPageWriter::Page;

namespace {

// The compact JSON text of a reply, the raw form in which submit() takes a page, so the writer has
// to do the parsing itself.
QByteArray body(const QJsonObject &reply)
{
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Page "T{number}" of two assets, asset-1 among them under a name that tells the pages apart.
QByteArray numberedPage(int number, bool hasMore = true)
{
    // The page's own asset is numbered ten times the page, so page 2 brings asset-20, while
    // asset-1 comes with each numbered page and ends up with the name given by the last one
    // stored.
    QJsonArray list = assets(number * 10, 1);
    list.append(asset(1, {{"name", QStringLiteral("from T%1").arg(number)}}));
    return body(page(list, QStringLiteral("T%1").arg(number), hasMore));
}

// "stored", or the text of the page's failure.
QCoro::Task<QString> storedOutcome(std::shared_ptr<Page> page)
{
    // Catching inside the coroutine turns a failure into text, so a test can compare how two pages
    // ended as plain strings. Only exceptions derived from std::exception are turned.
    try {
        auto stored = page->stored();
        co_await stored;
    } catch (const std::exception &error) {
        co_return errorText(error);
    }
    co_return QStringLiteral("stored");
}

// "checked", or the text of the page's failure.
QCoro::Task<QString> checkedOutcome(std::shared_ptr<Page> page)
{
    try {
        auto checked = page->checked();
        co_await checked;
    } catch (const std::exception &error) {
        co_return errorText(error);
    }
    co_return QStringLiteral("checked");
}

// Runs an event loop until the page has ended, so the test functions stay ordinary code and can
// use QCOMPARE, which returns from its caller.
QString stored(const std::shared_ptr<Page> &page)
{
    return QCoro::waitFor(storedOutcome(page));
}

QString checked(const std::shared_ptr<Page> &page)
{
    return QCoro::waitFor(checkedOutcome(page));
}

// The ids are sorted as text, so asset-1 comes before asset-10 and asset-10 before asset-20.
// Expected lists must be written in that order.
QStringList storedAssets()
{
    QStringList ids;
    for (const QVariantMap &row : AppDatabase::instance().query("SELECT id FROM assets ORDER BY id"))
        ids.append(row.value("id").toString());
    return ids;
}

// The asset must be in the table: the row is dereferenced without asking whether it was found.
QString assetName(const QString &id)
{
    return AppDatabase::instance()
        .queryOne("SELECT name FROM assets WHERE id = ?", {id})
        ->value("name")
        .toString();
}

// SQLite keeps no SQL text for the indexes it makes itself for PRIMARY KEY and UNIQUE constraints,
// so the NULL test leaves only those made by CREATE INDEX.
QStringList assetIndexes()
{
    QStringList names;
    for (const QVariantMap &row :
         AppDatabase::instance().query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                       "'assets' AND sql IS NOT NULL "
                                       "ORDER BY name"))
        names.append(row.value("name").toString());
    return names;
}

// Kept in name order, since the tests compare it as a list with what assetIndexes() returns.
const QStringList kAssetIndexes{"idx_assets_name", "idx_assets_rfid_tag", "idx_assets_space_id"};

// The times of the pages committed, in the order of their commits.
struct Commits {
    // Guards the list, so one thread can add a commit while another takes a copy through all().
    std::mutex mutex;
    QStringList times;
    void add(const QString &time)
    {
        const std::lock_guard lock(mutex);
        times.append(time);
    }
    QStringList all()
    {
        const std::lock_guard lock(mutex);
        return times;
    }
};

} // namespace

class TestSyncPageWriter : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;

private slots:
    void init()
    {
        // The sandbox is reset before the database is asked for, and cleanup() drops the instance
        // after each test, so no test goes on with the database object of the one before.
        m_sandbox.reset();
        AppDatabase::instance();
    }
    void cleanup() { AppDatabase::resetInstanceForTesting(); }

    void pagesStoredInOrderSubmitted()
    {
        // Both lists are declared before the writer because its callbacks hold references to them:
        // locals are destroyed in reverse order, so the writer goes first.
        Commits commits;
        QStringList reported;
        SyncPageWriter writer(m_sandbox.databasePath(), QStringLiteral("u-1"),
                              [&commits](const SyncResult &page) { commits.add(page.serverTime); });
        QList<std::shared_ptr<Page>> pages;
        constexpr int count = 6;
        // Nothing is awaited inside the loop, so later pages are submitted while earlier ones may
        // still be at work. Only page 6 says that no more follow, as 6 < 6 is false.
        for (int number = 1; number <= count; ++number) {
            pages.append(
                writer.submit(numberedPage(number, number < count), std::nullopt,
                              [&reported](const SyncResult &page) { reported.append(page.serverTime); }));
        }
        for (const auto &page : pages)
            QCOMPARE(stored(page), QStringLiteral("stored"));

        // The order is checked twice, by the writer's commit callback and by the callback given
        // with each page.
        const QStringList expected{"T1", "T2", "T3", "T4", "T5", "T6"};
        QCOMPARE(commits.all(), expected);
        QCOMPARE(reported, expected);
        QCOMPARE(pages.last()->serverTimestamp(), QStringLiteral("T6"));
        QVERIFY(!pages.last()->hasMore());
        QCOMPARE(pages.at(2)->result().assetCount, 2);
        // The six pages all rename asset-1, so the name from T6 shows that the last page submitted
        // was also the last written.
        QCOMPARE(assetName("asset-1"), QStringLiteral("from T6"));
        // Six assets of the pages' own, asset-10 to asset-60, and the shared asset-1 make seven
        // rows.
        QCOMPARE(storedAssets().size(), count + 1);
    }

    // Each row breaks the second of three pages at a later stage than the row before or at the
    // same one. The error column is a piece of the expected text, and the committed column holds
    // the times that reach the commit callback.
    void noPageStoredAfterOneThatFailed_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("secondPassesChecks");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("committed");

        QTest::newRow("second not JSON")
            << QByteArray("{\"assets\": [") << false << "JSON" << QStringList{"T1"};
        // The id is a number where the other assets have a string. The text is valid JSON, so it
        // is the check of the records that must fail, and the error must name the record's place.
        QTest::newRow("second with a wrong record")
            << body(page(QJsonArray{asset(20, {{"id", 7}})}, "T2", true)) << false << "assets[0]"
            << QStringList{"T1"};
        // Its work order names an asset that is nowhere: the store fails after the third was checked.
        QTest::newRow("second fails while stored")
            << body(page(assets(20, 1), "T2", true, QJsonArray{workOrder("wo-1", "asset-999")})) << true
            << "FOREIGN KEY" << QStringList{"T1"};
        // The page itself is good. The commit callback throws for T2 after noting it, so T2 counts
        // as committed although its stored() fails.
        QTest::newRow("second fails after its commit")
            << numberedPage(2) << true << "no room for T2" << QStringList{"T1", "T2"};
    }

    void noPageStoredAfterOneThatFailed()
    {
        QFETCH(QByteArray, second);
        QFETCH(bool, secondPassesChecks);
        QFETCH(QString, error);
        QFETCH(QStringList, committed);

        Commits commits;
        SyncPageWriter writer(m_sandbox.databasePath(), QString(), [&commits](const SyncResult &page) {
            commits.add(page.serverTime);
            if (page.serverTime == "T2") throw std::runtime_error("no room for T2");
        });
        // An empty function, for pages whose storing nobody needs to hear about.
        const std::function<void(const SyncResult &)> noReport;
        const auto first = writer.submit(numberedPage(1), std::nullopt, noReport);
        // The first page is awaited before the write lock is taken below, so its two assets are in
        // the database in each case.
        QCOMPARE(stored(first), QStringLiteral("stored"));

        // Another connection holds the write lock, so that the second page waits in its store while
        // the third is checked.
        SQLite::Database other(m_sandbox.databasePath().toStdString(), SQLite::OPEN_READWRITE);
        // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the
        // first write.
        other.exec("BEGIN IMMEDIATE");
        const auto secondPage = writer.submit(second, std::nullopt, noReport);
        const auto third = writer.submit(numberedPage(3), std::nullopt, noReport);
        if (secondPassesChecks) {
            // Both checks end while the lock is still held, which shows that the third page's
            // check does not wait for the second page's store.
            QCOMPARE(checked(secondPage), QStringLiteral("checked"));
            QCOMPARE(checked(third), QStringLiteral("checked"));
        } else {
            QVERIFY2(checked(secondPage).contains(error), qPrintable(checked(secondPage)));
        }
        // The lock must go before stored() is awaited below: this same thread holds it, and the
        // second page cannot be written until it is released.
        other.exec("ROLLBACK");

        const QString secondEnd = stored(secondPage);
        QVERIFY2(secondEnd.contains(error), qPrintable(secondEnd));
        // The third page is sound, yet it must end with the very text of the second page's
        // failure.
        QCOMPARE(stored(third), secondEnd);
        QCOMPARE(commits.all(), committed);
        // Two commits mean that T2 was written, so asset-20 is there and asset-1 has its second
        // name. The third page's asset-30 is in neither list.
        const QStringList expectedAssets = committed.size() == 2
                                               ? QStringList{"asset-1", "asset-10", "asset-20"}
                                               : QStringList{"asset-1", "asset-10"};
        QCOMPARE(storedAssets(), expectedAssets);
        QCOMPARE(assetName("asset-1"),
                 committed.size() == 2 ? QStringLiteral("from T2") : QStringLiteral("from T1"));
    }

    // A first pull puts the tag and room indexes off while its pages are written; whatever its end, the
    // indexes are there again when it is over, and a file left without them gets them back when opened.
    void firstPullBuildsTheAssetIndexesAgain_data()
    {
        QTest::addColumn<bool>("registerEmpty");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("stopEarly");
        QTest::addColumn<bool>("secondStored");

        QTest::newRow("first pull") << true << numberedPage(2, false) << false << true;
        QTest::newRow("first pull whose second page fails")
            << true << body(page(assets(20, 1), "T2", false, QJsonArray{workOrder("wo-1", "asset-999")}))
            << false << false;
        // The second body stays empty because a pull stopped early never submits it.
        QTest::newRow("first pull stopped after its first page") << true << QByteArray() << true << false;
        QTest::newRow("pull into a register") << false << numberedPage(2, false) << false << true;
    }

    void firstPullBuildsTheAssetIndexesAgain()
    {
        QFETCH(bool, registerEmpty);
        QFETCH(QByteArray, second);
        QFETCH(bool, stopEarly);
        QFETCH(bool, secondStored);

        // The earlier writer lives in its own block and stores a final page, so that pull is over,
        // and asset-90 and asset-1 are in the register, before the one under test begins.
        if (!registerEmpty) {
            SyncPageWriter earlier(m_sandbox.databasePath(), QString(), {});
            QCOMPARE(stored(earlier.submit(numberedPage(9, false), std::nullopt, {})),
                     QStringLiteral("stored"));
        }
        QCOMPARE(assetIndexes(), kAssetIndexes);
        {
            // The block ends the writer's life before the last checks. In the case stopped early,
            // its destruction is the only thing that can end the pull.
            SyncPageWriter writer(m_sandbox.databasePath(), QString(), {});
            // This page has more behind it, so the pull stays open. Of the three indexes only the
            // name index is then expected in a first pull, 3 - 2 = 1, and all three otherwise.
            QCOMPARE(stored(writer.submit(numberedPage(1), std::nullopt, {})), QStringLiteral("stored"));
            // Between the pages: the UI thread's lookups still work, by reading the table.
            QCOMPARE(assetIndexes().size(), registerEmpty ? 1 : 3);
            QCOMPARE(AppDatabase::instance()
                         .query("SELECT id FROM assets WHERE rfid_tag = (SELECT rfid_tag FROM assets "
                                "WHERE id = 'asset-10')")
                         .size(),
                     1);
            if (!stopEarly) {
                const QString end = stored(writer.submit(second, std::nullopt, {}));
                QCOMPARE(end == QStringLiteral("stored"), secondStored);
                // The indexes must be back as soon as the last page has ended, stored or failed,
                // while the writer still exists.
                QCOMPARE(assetIndexes(), kAssetIndexes);
            }
        }
        QCOMPARE(assetIndexes(), kAssetIndexes);
        // The failing page carries asset-20 too, so its absence shows that the page was undone as
        // a whole.
        QCOMPARE(storedAssets().contains("asset-20"), secondStored);
        // SQLite's integrity check also compares index entries with the table's rows, so it would
        // notice an index rebuilt with rows left out.
        QCOMPARE(AppDatabase::instance().query("PRAGMA integrity_check").value(0).value("integrity_check"),
                 QVariant(QStringLiteral("ok")));
    }

    void openingMendsAssetIndexesLeftOut()
    {
        // Drops the open instance, so that the next use of the database has to open the file
        // again.
        AppDatabase::resetInstanceForTesting();
        {
            SQLite::Database file(m_sandbox.databasePath().toStdString(), SQLite::OPEN_READWRITE);
            file.exec("DROP INDEX idx_assets_rfid_tag; DROP INDEX idx_assets_space_id");
        }
        // assetIndexes() goes through AppDatabase::instance(), and that call is the opening that
        // must restore the two indexes.
        QCOMPARE(assetIndexes(), kAssetIndexes);
    }

    // The wording of the error is left open: it only must not be "checked". The second page must
    // then end with the same text, so a failure to open reaches the pages behind the first.
    void unopenableDatabaseFailsTheFirstCheck()
    {
        // A folder where the database file should be.
        SyncPageWriter writer(m_sandbox.folder(), QString(), {});
        const std::function<void(const SyncResult &)> noReport;
        const auto first = writer.submit(numberedPage(1), std::nullopt, noReport);
        const auto second = writer.submit(numberedPage(2), std::nullopt, noReport);
        const QString failure = checked(first);
        QVERIFY2(failure != QStringLiteral("checked"), qPrintable(failure));
        QCOMPARE(stored(second), failure);
    }
};

QTEST_GUILESS_MAIN(TestSyncPageWriter)
#include "tst_sync_page_writer.moc"
