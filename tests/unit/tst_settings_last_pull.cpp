// The last-pull time kept in two places: with each stored page in the database, and once per pull in the
// preferences. The newer one is read, for the user it belongs to, and wiping the sync state wipes both.
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_page.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/sync_pages.h"

#include <QtTest>

using namespace SyncPages;

namespace {

// A real page, stored as the pull for `user` stores it.
void storePage(const QString &time, const QString &user)
{
    SyncPage::store(AppDatabase::instance(), SyncPage::convert(page(assets(1, 2), time, true)), user);
}

std::optional<QString> optionalText(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

class TestSettingsLastPull : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;

private slots:
    void init() { m_sandbox.reset(); }

    void newestTimeForItsUser_data()
    {
        QTest::addColumn<QString>("prefsOwner"); // null: the preferences' time has no owner recorded
        QTest::addColumn<QString>("pageUser");   // null: no page stored; empty: a pull without a user
        QTest::addColumn<QString>("then");       // what happens after the page
        QTest::addColumn<QString>("asking");
        QTest::addColumn<QString>("expected");    // getLastSync; null: absent
        QTest::addColumn<QString>("expectedFor"); // getLastSyncFor(asking); null: absent

        const QString none;
        const auto row = [](const char *name, const QString &prefsOwner, const QString &pageUser,
                            const QString &then, const QString &asking, const QString &expected,
                            const QString &expectedFor) {
            QTest::newRow(name) << prefsOwner << pageUser << then << asking << expected << expectedFor;
        };
        row("preferences only", "u1", none, "", "u1", "T1", "T1");
        row("page after the preferences", "u1", "u1", "", "u1", "T3", "T3");
        row("page without a user, owner asks", "u1", "", "", "u1", "T3", "T3");
        row("page without a user, other asks", "u1", "", "", "u2", "T3", none);
        row("page without a user, no owner", none, "", "", "u2", "T3", "T3");
        // A broken pull of another user: its rows are mixed with the first user's.
        row("another user's page", "u1", "u2", "", "u1", "T3", none);
        row("own page over another's pull", "u1", "u2", "", "u2", "T3", "T3");
        row("time set after the page", "u1", "u1", "set T5", "u1", "T5", "T5");
        row("sync state cleared", "u1", "u1", "clear", "u1", none, none);
        row("change of server: cleared, then reset", "u1", "u1", "clear and reset", "u1", none, none);
        row("no page, cleared", "u1", none, "clear", "u1", none, none);
    }

    void newestTimeForItsUser()
    {
        QFETCH(QString, prefsOwner);
        QFETCH(QString, pageUser);
        QFETCH(QString, then);
        QFETCH(QString, asking);
        QFETCH(QString, expected);
        QFETCH(QString, expectedFor);
        AppDatabase::instance();
        await(SettingsService::setLastSync("T1"));
        if (!prefsOwner.isNull()) await(SettingsService::setLastSyncUser(prefsOwner));
        if (!pageUser.isNull()) storePage("T3", pageUser);
        if (then == "set T5") await(SettingsService::setLastSync("T5"));
        if (then.startsWith("clear")) await(SettingsService::clearAllSyncAndAuth());
        if (then.endsWith("reset")) AppDatabase::instance().resetDatabase();

        QCOMPARE(await(SettingsService::getLastSync()), optionalText(expected));
        QCOMPARE(await(SettingsService::getLastSyncFor(asking)), optionalText(expectedFor));
    }

    // The page's time is in its transaction: a page that fails leaves the time as it was.
    void failedPageKeepsTheTime()
    {
        storePage("T3", "u1");
        PulledPage broken = SyncPage::convert(page(assets(5, 1), "T4", true));
        broken.properties.first().insert("no_such_column", 1);
        QVERIFY_THROWS_EXCEPTION(DatabaseException, SyncPage::store(AppDatabase::instance(), broken, "u1"));
        QCOMPARE(await(SettingsService::getLastSync()), std::optional<QString>("T3"));
    }

    // The preferences alone never open (and so create) the database.
    void preferencesAloneLeaveNoDatabase()
    {
        await(SettingsService::setLastSync("T1"));
        QCOMPARE(await(SettingsService::getLastSyncFor("u1")), std::optional<QString>("T1"));
        await(SettingsService::clearAllSyncAndAuth());
        QVERIFY(!QFile::exists(m_sandbox.databasePath()));
    }
};

QTEST_GUILESS_MAIN(TestSettingsLastPull)

#include "tst_settings_last_pull.moc"
