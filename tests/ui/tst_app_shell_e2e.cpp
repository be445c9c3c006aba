// The app shell end to end: the reference server, the real root view and screens, the stored login.
#include "core/database.h"
#include "core/settings_service.h"
#include "providers/app_state.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "test_client.h"

#include <QTest>
#include <memory>

namespace {
const QString kPassword = QStringLiteral("field-demo-pass");
}

class TestAppShellEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void signInOnlineRestartThenOffline()
    {
        AppSandbox sandbox;
        sandbox.reset();
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(TestClient::demoOptions(kPassword), {}, &error), qPrintable(error));

        // First start: no address yet, so the server setup screen; then login; then the home screen.
        {
            AppRun run;
            QVERIFY(run.start());
            QVERIFY(run.harness.waitForText(QStringLiteral("Server Setup")));
            QVERIFY(run.harness.typeText(run.harness.findByName(QStringLiteral("serverUrlField")),
                                         server->baseUrl()));
            QVERIFY(run.harness.clickName(QStringLiteral("connectButton")));
            QTRY_COMPARE_WITH_TIMEOUT(run.services.rootRoute(), QStringLiteral("/login"), 10000);
            QVERIFY(run.signIn(QStringLiteral("technician@demo.test"), kPassword));
            QTRY_COMPARE_WITH_TIMEOUT(run.services.rootRoute(), QStringLiteral("/home"), 10000);
            QVERIFY(run.harness.waitForText(QStringLiteral("Sweep")));
        }
        const AuthState online = AppState::instance().authState();
        QVERIFY(online.isAuthenticated);
        QVERIFY(!online.token->startsWith(QLatin1String("offline_token_")));

        // A restart forgets everything held in memory and finds the login in the store.
        AppState::instance().setAuthState(AuthState());
        AppState::instance().setServerUrl(std::nullopt);
        {
            AppRun run;
            QVERIFY(run.start());
            QTRY_COMPARE(run.services.rootRoute(), QStringLiteral("/home"));
            QCOMPARE(AppState::instance().authState(), online);
        }

        // The home screen's first synchronisation stored the users, which the offline sign-in needs.
        QTRY_VERIFY_WITH_TIMEOUT(
            AppDatabase::instance()
                    .queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM users WHERE id = ?"),
                              {*online.userId})
                    ->value(QStringLiteral("n"))
                    .toInt() == 1,
            15000);

        // The server goes away; after a logout the last accepted password still signs in, offline.
        server.stop();
        QVERIFY(runToEnd(SettingsService::clearAuth()));
        AppState::instance().setAuthState(AuthState());
        AppState::instance().setServerUrl(std::nullopt);
        {
            AppRun run;
            QVERIFY(run.start());
            QTRY_COMPARE(run.services.rootRoute(), QStringLiteral("/login"));
            QVERIFY(run.signIn(QStringLiteral("technician"), kPassword));
            QTRY_COMPARE_WITH_TIMEOUT(run.services.rootRoute(), QStringLiteral("/home"), 10000);
            QVERIFY(
                run.harness.waitForText(QStringLiteral("Offline mode active. Local credentials verified.")));
            const AuthState offline = AppState::instance().authState();
            QCOMPARE(offline.token, QStringLiteral("offline_token_") + *online.userId);
            QCOMPARE(offline.roles, QStringList{*online.role});
        }
    }

    // Server Setup opened from the login screen has a way back to it (the arrow and Esc), and leaves
    // the stored address as it was.
    void serverSetupFromLoginGoesBack()
    {
        AppSandbox sandbox;
        sandbox.reset();
        const QString address = QStringLiteral("http://127.0.0.1:8742");
        QVERIFY(runToEnd(SettingsService::setServerUrl(address)));
        AppState::instance().setAuthState(AuthState());
        AppState::instance().setServerUrl(std::nullopt);
        AppRun run;
        QVERIFY(run.start());
        QTRY_COMPARE(run.services.rootRoute(), QStringLiteral("/login"));
        for (const bool byKey : {false, true}) {
            QVERIFY(run.harness.clickText(QStringLiteral("Change Server")));
            QVERIFY(run.harness.waitForText(QStringLiteral("Server Setup")));
            QTRY_VERIFY(run.harness.findByName(QStringLiteral("backButton")) &&
                        run.harness.findByName(QStringLiteral("backButton"))->isVisible());
            if (byKey)
                QTest::keyClick(run.harness.window(), Qt::Key_Escape);
            else
                QVERIFY(run.harness.clickName(QStringLiteral("backButton")));
            QTRY_VERIFY(!run.harness.findByText(QStringLiteral("Server Setup")));
            QVERIFY(run.harness.findByText(QStringLiteral("Sign In")));
        }
        QCOMPARE(run.services.rootRoute(), QStringLiteral("/login"));
        QCOMPARE(AppState::instance().serverUrl(), std::optional<QString>(address));
    }
};

QTEST_MAIN(TestAppShellEndToEnd)
#include "tst_app_shell_e2e.moc"
