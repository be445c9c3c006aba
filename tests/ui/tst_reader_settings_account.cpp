// The settings tab's controller on the account side: the push switch, the server card and the reset of
// the local database; and what it leaves behind on closing.
#include "app_routes.h"
#include "core/database.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "features/reader_settings/reader_settings_screen.h"
#include "features/settings/server_url_screen.h"
#include "main.h"
#include "providers/app_state.h"
#include "support/await_task.h"
#include "support/fake_permissions.h"
#include "support/home_rig.h"

#include <QJsonObject>
#include <QtTest>
#include <memory>

namespace {

// Drives the settings tab's controller with a scripted server, a fake reader and fake UI services,
// and follows each action to its requests, stored values and messages. A test prepares the login,
// permission and queued rows, then opens the screen through open(), which waits for loading to
// end. Stored settings and the shared AppState are checked separately, because a reset treats the
// server address differently in the two. Cleanup destroys the screen while the fakes still stand.
const QString kTokenPath = QStringLiteral("/api/users/fcm-token");
// The fixed part of the question; the reset test adds the sentence that counts the unsent records.
const QString kResetText =
    QStringLiteral("This will delete all local cached assets, work orders, and local offline "
                   "sweeps. You will need to re-authenticate and perform a fresh sync.");

int rows(const QString &table)
{
    // COUNT gives one row even for an empty table, so the result can be dereferenced. The table
    // name is pasted into the SQL, so it must be a name written in a test.
    return AppDatabase::instance().queryOne("SELECT COUNT(*) AS n FROM " + table)->value("n").toInt();
}

// Adds a sweep still marked as not synced, the kind of record the reset question counts as lost.
void queueSweep(const QString &id)
{
    AppDatabase::instance().bulkInsert("offline_sweeps", {{{"id", id},
                                                           {"asset_id", "a-1"},
                                                           {"scanned_at", "2026-12-15T09:00:00.000"},
                                                           {"space_id", "s-1"},
                                                           {"scanned_by", "u-1"},
                                                           {"synced", 0},
                                                           {"created_at", "2026-12-15T09:00:00.000"}}});
}

} // namespace

class TestReaderSettingsAccount : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_rig.setUp();
        // Needs the UI services that setUp has just made. The reset leads through this start
        // route.
        App::registerStartRoute(*m_rig.ui);
        m_permissions = FakePermissions::install();
        // The usual answer for the token path; a test can script another one for it later.
        m_rig.server->on("POST", kTokenPath, ScriptedResponse::json(QJsonObject{{"ok", true}}));
    }

    void cleanup()
    {
        m_screen.reset();
        Permissions::install(nullptr);
        m_rig.tearDown();
    }

    void pushSwitchShowsTheNotificationPermission_data()
    {
        QTest::addColumn<PermissionStatus>("status");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("granted") << PermissionStatus::Granted << true;
        QTest::newRow("denied") << PermissionStatus::Denied << false;
        // Both kinds of refusal look the same on the switch.
        QTest::newRow("permanently denied") << PermissionStatus::PermanentlyDenied << false;
    }

    void pushSwitchShowsTheNotificationPermission()
    {
        QFETCH(PermissionStatus, status);
        QFETCH(bool, enabled);
        m_permissions->setNotificationStatus(status);
        ReaderSettingsScreen *screen = open();
        QTRY_COMPARE(screen->pushEnabled(), enabled);
    }

    // The desktop has no push messaging: turning it on only says so.
    void pushOnWithoutPushMessaging()
    {
        m_rig.signIn();
        m_permissions->setNotificationStatus(PermissionStatus::Denied);
        ReaderSettingsScreen *screen = open();
        await(screen->toggleFcm(true).finished());
        QVERIFY(!screen->pushEnabled());
        // The user is signed in here, so it is not a missing login that keeps the request from
        // being sent.
        QCOMPARE(m_rig.requestsTo(kTokenPath), 0);
        QCOMPARE(m_rig.ui->lastMessage().text,
                 QString("Push notifications are not available on this device"));
    }

    void pushOffRemovesTheDeviceToken()
    {
        m_rig.signIn();
        m_permissions->setNotificationStatus(PermissionStatus::Granted);
        ReaderSettingsScreen *screen = open();
        await(screen->toggleFcm(false).finished());
        QCOMPARE(m_rig.requestsTo(kTokenPath), 1);
        const RecordedRequest request = m_rig.server->lastRequest();
        QCOMPARE(request.method, QString("POST"));
        // Switching off goes to the same address as a registration would, with an empty token in
        // the body.
        QCOMPARE(request.json().toObject(), (QJsonObject{{"token", ""}}));
        QCOMPARE(request.header("Authorization"), QString("Bearer tok"));
        // The switch still shows the permission.
        QVERIFY(screen->pushEnabled());
    }

    void pushOffWithoutLoginOrServerSendsNothing()
    {
        ReaderSettingsScreen *screen = open();
        await(screen->toggleFcm(false).finished());
        // Without a login no request goes out to any path, not just none to the token's.
        QCOMPARE(m_rig.server->requestCount(), 0);

        m_rig.server->on("POST", kTokenPath, ScriptedResponse::text(500, "down"));
        // Signing in after the screen was opened is enough, so the login is looked up when the
        // switch is used.
        m_rig.signIn();
        await(screen->toggleFcm(false).finished());
        QCOMPARE(m_rig.requestsTo(kTokenPath), 1);
        // A failing server is passed over in silence: the request was made, but the user sees no
        // message.
        QVERIFY(m_rig.ui->messages().isEmpty());
    }

    void resetCancelledKeepsEverything()
    {
        m_rig.signIn(QStringLiteral("2026-12-15T08:00:00.000Z"));
        queueSweep("rfid-1-a");
        ReaderSettingsScreen *screen = open();
        // The answer is queued before the question is asked, because the await below would
        // otherwise wait on an open dialog.
        m_rig.ui->answerNext(false);
        await(screen->confirmResetDatabase().finished());
        QCOMPARE(rows("offline_sweeps"), 1);
        QVERIFY(await(SettingsService::getToken()).has_value());
        // The login has to survive in both places, the stored token above and the shared state
        // here.
        QVERIFY(AppState::instance().isAuthenticated());
        QVERIFY(m_rig.ui->replacedRoutes().isEmpty());
    }

    void resetEmptiesEverythingButTheServerAddress()
    {
        m_rig.signIn(QStringLiteral("2026-12-15T08:00:00.000Z"));
        queueSweep("rfid-1-a");
        queueSweep("rfid-2-b");
        // Gives the list of confirmed tags an entry, so that finding it empty later means
        // something.
        await(SettingsService::confirmTag("a-1"));
        ReaderSettingsScreen *screen = open();
        m_rig.ui->answerNext(true);
        await(screen->confirmResetDatabase().finished());

        const FakeUiServices::DialogCall dialog = m_rig.ui->dialogs().first();
        QCOMPARE(dialog.args.value("title").toString(), QString("Reset Database?"));
        // The two sweeps queued above make the 2 in the text.
        QCOMPARE(dialog.args.value("text").toString(),
                 kResetText + "\n\n2 records have not reached the server yet and will be lost.");
        QCOMPARE(dialog.args.value("confirmLabel").toString(), QString("Reset"));
        QCOMPARE(dialog.args.value("cancelLabel").toString(), QString("Cancel"));
        QVERIFY(dialog.args.value("destructive").toBool());

        QCOMPARE(rows("offline_sweeps"), 0);
        QVERIFY(!await(SettingsService::getToken()).has_value());
        QVERIFY(!await(SettingsService::getUserId()).has_value());
        QVERIFY(!await(SettingsService::getLastSync()).has_value());
        QVERIFY(await(SettingsService::getConfirmedTagIds()).isEmpty());
        // The address stays in storage, unlike the token, user id, last sync and confirmed tags
        // checked above.
        QCOMPARE(await(SettingsService::getServerUrl()), std::optional<QString>(m_rig.server->baseUrl()));

        QCOMPARE(AppState::instance().authState(), AuthState{});
        // The shared state forgets the address even though it is still stored, and that decides
        // which page comes next.
        QCOMPARE(AppState::instance().serverUrl(), std::nullopt);
        QCOMPARE(m_rig.ui->messageTexts(),
                 (QStringList{"Resetting database...", "Database reset successfully!"}));
        QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Success);
        // The first screen without an address in the shared state: the address page, which offers the
        // stored one again.
        QCOMPARE(m_rig.ui->replacedRoutes(), QStringList{Routes::serverUrl});
    }

    void resetFailureSaysWhy()
    {
        m_rig.signIn();
        ReaderSettingsScreen *screen = open();
        // Broken only after the screen has loaded, so that it is the reset that fails and not the
        // opening.
        m_rig.sandbox.breakDatabase();
        m_rig.ui->answerNext(true);
        await(screen->confirmResetDatabase().finished());
        const FakeUiServices::Message message = m_rig.ui->lastMessage();
        // Only the beginning is compared, as the rest is the reason for the failure.
        QVERIFY2(message.text.startsWith("Reset failed: "), qPrintable(message.text));
        QCOMPARE(message.tone, Tone::Error);
        QVERIFY(m_rig.ui->replacedRoutes().isEmpty());
        // The flag has to be cleared after a failure as well, and the user stays on this screen.
        QVERIFY(!screen->resetting());
    }

    void editServerReloadsAfterwards()
    {
        m_rig.signIn();
        ReaderSettingsScreen *screen = open();
        // Opening the screen can ask for the firmware too, so the later counts are measured from
        // here.
        const int probes = m_rig.reader->callCount("getFirmwareVersion");
        // Not awaited yet, because the action ends only when the address page is completed further
        // down.
        const ScreenAction edit = screen->editServer();
        auto *page = m_rig.ui->lastShownAs<ServerUrlScreen>();
        QVERIFY(page);
        // Nothing is reloaded while the page is still open.
        QCOMPARE(m_rig.reader->callCount("getFirmwareVersion"), probes);
        m_rig.ui->complete(page);
        await(edit.finished());
        // The reload after the page closes asks the reader for its firmware twice.
        QCOMPARE(m_rig.reader->callCount("getFirmwareVersion"), probes + 2);
        QCOMPARE(screen->serverUrl(), m_rig.server->baseUrl());
    }

    void closingStopsTheScan()
    {
        ReaderSettingsScreen *screen = open();
        // Leaves out calls made while opening, so the one stopScan below comes from closing.
        m_rig.reader->clearCalls();
        screen->notifyClosed();
        QTRY_COMPARE(m_rig.reader->callCount("stopScan"), 1);
    }

private:
    ReaderSettingsScreen *open()
    {
        m_screen = std::make_unique<ReaderSettingsScreen>();
        // QTRY_VERIFY returns without a value when it fails, which this function cannot do, so it
        // stands in a lambda. After a timeout the failure is recorded and the screen is returned
        // all the same.
        [&] { QTRY_VERIFY(!m_screen->loading()); }();
        return m_screen.get();
    }

    HomeRig m_rig;
    std::shared_ptr<FakePermissions> m_permissions;
    // Owned here and not by the UI services, so cleanup decides when the screen goes.
    std::unique_ptr<ReaderSettingsScreen> m_screen;
};

QTEST_MAIN(TestReaderSettingsAccount)
#include "tst_reader_settings_account.moc"
