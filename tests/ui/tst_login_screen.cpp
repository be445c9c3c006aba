/*
 * Checks the login controller without a page: it sets the fields, runs signIn() to its end and
 * looks at what was stored, shown and navigated to. A scripted server answers the requests, and
 * settings and database live in a sandbox reset before each test. An accepted online sign-in
 * leaves a verifier of the password. When the server cannot be reached or fails, that verifier and
 * the local users table decide whether an offline sign-in is allowed, while a 401 or 403 ends the
 * attempt. Tests of the offline path therefore seed both before they take the server away.
 */
#include "core/database.h"
#include "core/password_verifier.h"
#include "core/settings_service.h"
#include "features/login/login_screen.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/fake_ui_services.h"
#include "support/scripted_login.h"
#include "support/test_http_server.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QtTest>
#include <mutex>

#ifdef VELQUIN_HAVE_DEVSERVER
#include "test_client.h"
#endif

namespace {

// Shown when the server cannot be reached and the offline sign-in fails as well, whatever made it
// fail.
const QString kCouldNotConnect =
    "Could not connect to the server. Please verify the server is running, the URL is correct, and both "
    "devices are on the same network.";
const QString kInvalidCredentials = "Invalid email or password";

// Runs the event loop until the task is done and returns its result, so that asynchronous settings
// can be compared in one line.
template <typename T> T value(QCoro::Task<T> task)
{
    return awaitTask(std::move(task)).get();
}

// Every message logged while it lives, for the check that no secret reaches the log.
class LogCapture {
public:
    // Lines are static and outlive the object, so those of an earlier capture are cleared first.
    // Use one capture at a time.
    LogCapture()
    {
        s_lines.clear();
        // Turns on all levels of the velquin categories, debug included, so a secret in a message
        // that is normally silent is caught too.
        QLoggingCategory::setFilterRules("velquin.*=true");
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts back the handler that was active before. While the capture lives, messages are not
    // passed on to it, so QTest::ignoreMessage() does not see them and a test has to search
    // lines() instead.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    // Returns a copy made under the lock, so the caller can walk through it while further messages
    // arrive.
    static QStringList lines()
    {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }

private:
    // Qt takes a plain function pointer, so the handler and the data it fills are static. It can
    // be called from any thread that logs, hence the lock.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard lock(s_mutex);
        s_lines.append(message);
    }
    QtMessageHandler m_previous = nullptr;
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
};

} // namespace

// Every test starts signed out with an empty sandbox, its own server and a new screen. A test may
// delete or replace the screen itself, since m_screen follows the object it points to.
class TestLoginScreen : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_server = std::make_unique<TestHttpServer>();
        AppState::instance().setServerUrl(m_server->baseUrl());
        m_ui = std::make_unique<FakeUiServices>();
        m_screen = new LoginScreen;
    }

    // A test may already have deleted the screen. The QPointer is null then, and deleting null
    // does nothing.
    void cleanup()
    {
        delete m_screen;
        m_ui.reset();
        m_server.reset();
    }

    void emptyFieldsAreRefused_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("no identifier") << ""
                                       << "pw";
        // A field of nothing but blanks counts as empty, tabs included.
        QTest::newRow("identifier only spaces") << " \t "
                                                << "pw";
        QTest::newRow("no password") << "jo@site.test"
                                     << "";
        QTest::newRow("password only spaces") << "jo@site.test"
                                              << "   ";
    }

    void emptyFieldsAreRefused()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        signIn(identifier, password);
        QCOMPARE(m_screen->errorText(), QString("Enter email and password"));
        // The refusal has to come before any request is made.
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(!m_screen->loading());
        QVERIFY(m_ui->replacedRoutes().isEmpty());
    }

    // Only the ends are trimmed: " s3 cret " is sent as "s3 cret", with its inner space kept. The
    // whole JSON object is compared, so an extra member would fail as well.
    void fieldsAreSentTrimmed()
    {
        serveLogin(*m_server, {"u-1", "jo@site.test", "jo", "technician", {"technician"}, "s3 cret"});
        signIn("  jo@site.test \t", " s3 cret ");
        QCOMPARE(m_server->lastRequest().json(),
                 QJsonValue(QJsonObject{{"email", "jo@site.test"}, {"password", "s3 cret"}}));
        QCOMPARE(m_ui->replacedRoutes(), QStringList{"/home"});
    }

    void onlineSignInStoresLoginAndRoutesByRoles_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QString>("route");
        // The custodian home is for users with no other role; a second role such as manager leads
        // to "/home".
        QTest::newRow("custodian only") << QStringList{"velquin_custodian"} << "/custodian-home";
        QTest::newRow("custodian and manager")
            << QStringList{"velquin_custodian", "velquin_manager"} << "/home";
        QTest::newRow("manager") << QStringList{"velquin_manager"} << "/home";
        // Without a roles list, the single role takes its place and decides the route.
        QTest::newRow("no roles member, custodian role") << QStringList() << "/custodian-home";
    }

    void onlineSignInStoresLoginAndRoutesByRoles()
    {
        QFETCH(QStringList, roles);
        QFETCH(QString, route);
        // The single role is custodian in every row, even the manager's. That row still expects
        // "/home", so a list that is not empty must win over the single role.
        serveLogin(*m_server, {"u-9", "kim@site.test", "kim", "velquin_custodian", roles, "pw-online"});
        // A blank password leaves an error text behind on purpose, so that the check further down
        // shows that a successful sign-in clears it.
        signIn("kim@site.test", " ");
        QVERIFY(!m_screen->errorText().isEmpty());
        signIn("kim@site.test", "pw-online");

        const QStringList effectiveRoles = roles.isEmpty() ? QStringList{"velquin_custodian"} : roles;
        QCOMPARE(m_ui->replacedRoutes(), QStringList{route});
        QCOMPARE(AppState::instance().authState(),
                 AuthState::authenticated("tok-u-9", "u-9", "kim", "velquin_custodian", effectiveRoles));
        QCOMPARE(value(SettingsService::getToken()), std::optional<QString>("tok-u-9"));
        QCOMPARE(value(SettingsService::getUserId()), std::optional<QString>("u-9"));
        QCOMPARE(value(SettingsService::getUsername()), std::optional<QString>("kim"));
        QCOMPARE(value(SettingsService::getUserRoles()), effectiveRoles);
        // The verifier of the accepted password, never the password itself.
        const auto verifier = value(SettingsService::getOfflineVerifier("u-9"));
        QVERIFY(verifier);
        QVERIFY(!verifier->contains("pw-online"));
        // The stored text must not contain the password, yet must still recognise it, as the
        // offline sign-in relies on that.
        QVERIFY(PasswordVerifier::matches(*verifier, "pw-online"));
        QVERIFY(m_screen->errorText().isEmpty());
        QVERIFY(!m_screen->loading());
        // An online sign-in is silent; the offline one announces itself with a warning.
        QVERIFY(m_ui->messages().isEmpty());
    }

    void offlineSignInWithLastAcceptedPassword_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("route");
        QTest::newRow("custodian") << "velquin_custodian"
                                   << "/custodian-home";
        QTest::newRow("manager") << "velquin_manager"
                                 << "/home";
        QTest::newRow("technician") << "technician"
                                    << "/home";
    }

    void offlineSignInWithLastAcceptedPassword()
    {
        QFETCH(QString, role);
        QFETCH(QString, route);
        // Online once with the e-mail address, which leaves the verifier; the users table comes from a sync.
        serveLogin(*m_server, {"u-5", "ana@site.test", "ana", role, {role, "velquin_admin"}, "first-pw"});
        signIn("ana@site.test", "first-pw");
        seedLocalUser("u-5", "ana@site.test", "ana", role);
        serverGoesAway();
        // Ends the session in memory only. The stored verifier stays, and the offline sign-in
        // depends on it.
        AppState::instance().setAuthState(AuthState());

        newScreen();
        // Signs in by user name although the online sign-in used the e-mail address. The verifier
        // is kept under the user id, so either name leads to it once the local row is found.
        signIn(" ana ", " first-pw");
        // An offline token is a fixed prefix plus the user id, so it can be told from one the
        // server issued.
        const QString token = "offline_token_u-5";
        QCOMPARE(AppState::instance().authState(),
                 AuthState::authenticated(token, "u-5", "ana", role, {role}));
        QCOMPARE(value(SettingsService::getToken()), std::optional<QString>(token));
        QCOMPARE(value(SettingsService::getUserRoles()), QStringList{role});
        QCOMPARE(m_ui->lastMessage().text, QString("Offline mode active. Local credentials verified."));
        QCOMPARE(m_ui->lastMessage().tone, Tone::Warning);
        // The first online sign-in has already recorded a route, so the last one is the one that
        // counts.
        QCOMPARE(m_ui->replacedRoutes().last(), route);
        QVERIFY(m_screen->errorText().isEmpty());
        QVERIFY(!m_screen->loading());
    }

    // Each row takes away one condition of the offline sign-in: the verifier, the right password,
    // the local user, or the exact case of the name.
    void offlineSignInRefused_data()
    {
        QTest::addColumn<bool>("localUser");
        QTest::addColumn<QString>("verifiedPassword"); // empty: no verifier on this device
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::newRow("never signed in online here") << true << ""
                                                     << "ana"
                                                     << "pw";
        QTest::newRow("not the last accepted password") << true << "pw"
                                                        << "ana"
                                                        << "pw2";
        QTest::newRow("unknown on this device") << false << "pw"
                                                << "ana"
                                                << "pw";
        QTest::newRow("identifier in other case") << true << "pw"
                                                  << "ANA"
                                                  << "pw";
    }

    void offlineSignInRefused()
    {
        QFETCH(bool, localUser);
        QFETCH(QString, verifiedPassword);
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        if (localUser) seedLocalUser("u-5", "ana@site.test", "ana", "technician");
        if (!verifiedPassword.isEmpty())
            QVERIFY(runToEnd(
                SettingsService::setOfflineVerifier("u-5", PasswordVerifier::create(verifiedPassword))));
        serverGoesAway();

        signIn(identifier, password);
        // All four causes give the same connection text, so the user is not told which check
        // failed.
        QCOMPARE(m_screen->errorText(), kCouldNotConnect);
        expectSignedOut();
    }

    // The refusal reads as a wrong password in the server's own words when it gives any, never as an
    // expired session.
    void serverRefusalIsFinal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("verifiedPassword");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        const QByteArray said = R"({"error":"Wrong password for ana"})";
        QTest::newRow("401, other verifier") << 401 << "older-pw" << said << "Wrong password for ana";
        QTest::newRow("403, other verifier") << 403 << "older-pw" << said << "Wrong password for ana";
        // The server no longer takes the password this device last saw accepted: its refusal wins.
        QTest::newRow("401, stale verifier of this password")
            << 401 << "typed-pw" << said << "Wrong password for ana";
        // With no text to take from the reply, the general refusal is shown; an object without
        // "error" is treated alike.
        QTest::newRow("401 without a text") << 401 << "older-pw" << QByteArray() << kInvalidCredentials;
        QTest::newRow("403, an object without error")
            << 403 << "older-pw" << QByteArray(R"({"ok":false})") << kInvalidCredentials;
        // A body that is not JSON is shown as it stands, even though the reply is labelled
        // application/json.
        QTest::newRow("401, plain text")
            << 401 << "older-pw" << QByteArray("Account locked") << "Account locked";
    }

    void serverRefusalIsFinal()
    {
        QFETCH(int, status);
        QFETCH(QString, verifiedPassword);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        m_server->on("POST", "/api/auth/login", ScriptedResponse::text(status, body, "application/json"));
        // With a local user and a verifier in place, the offline sign-in has what it looks for. In
        // the row whose verifier matches "typed-pw" it would succeed if the refusal were not
        // final, and expectSignedOut() would catch it.
        seedLocalUser("u-5", "ana@site.test", "ana", "technician");
        QVERIFY(
            runToEnd(SettingsService::setOfflineVerifier("u-5", PasswordVerifier::create(verifiedPassword))));

        signIn("ana", "typed-pw");
        QCOMPARE(m_screen->errorText(), shown);
        expectSignedOut();
    }

    void serverTroubleFallsBackOffline_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"db down"})");
        QTest::newRow("502") << 502 << QByteArray("Bad Gateway");
        // A success status is not enough: a reply with a token but no user counts as server
        // trouble and does not sign anyone in online.
        QTest::newRow("malformed login reply") << 200 << QByteArray(R"({"token":"t"})");
    }

    void serverTroubleFallsBackOffline()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->on("POST", "/api/auth/login", ScriptedResponse::text(status, body, "application/json"));
        seedLocalUser("u-5", "ana@site.test", "ana", "technician");
        QVERIFY(runToEnd(SettingsService::setOfflineVerifier("u-5", PasswordVerifier::create("pw"))));

        signIn("ana@site.test", "pw");
        // The offline prefix proves which path signed the user in; the route alone would look the
        // same as online.
        QCOMPARE(AppState::instance().authState().token, std::optional<QString>("offline_token_u-5"));
        QCOMPARE(m_ui->replacedRoutes(), QStringList{"/home"});
    }

    void lookupFailureIsLoggedAndExplained()
    {
        m_sandbox.breakDatabase(); // the local lookup cannot open it
        serverGoesAway();
        // Does more than keep the output quiet: QtTest fails the test if the expected message
        // never comes.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Offline login DB fallback error: .+"));
        signIn("ana", "pw");
        // The database error goes to the log, while the user sees the usual connection text.
        QCOMPARE(m_screen->errorText(), kCouldNotConnect);
        expectSignedOut();
    }

    void secretsNeverReachTheLog()
    {
        serveLogin(*m_server, {"u-1", "jo@site.test", "jo", "technician", {"technician"}, "Secret-Pw-1"});
        // Starts before the first sign-in, so the accepted path and the failing offline path below
        // are both recorded.
        LogCapture capture;
        signIn("jo@site.test", "Secret-Pw-1");
        QCOMPARE(m_ui->replacedRoutes(), QStringList{"/home"});

        m_sandbox.breakDatabase();
        serverGoesAway();
        newScreen();
        signIn("jo@site.test", "Secret-Pw-1");
        // Shows that the capture works and that the failing path really ran. With an empty list
        // the loop below would pass without checking anything.
        QVERIFY(capture.lines().join('\n').contains("Offline login DB fallback error"));
        for (const QString &line : capture.lines()) {
            QVERIFY2(!line.contains("Secret-Pw-1"), qPrintable(line));
            QVERIFY2(!line.contains("tok-u-1"), qPrintable(line));
        }
    }

    void closingWhileSigningInStopsAtTheScreen()
    {
        serveLogin(*m_server, {"u-1", "jo@site.test", "jo", "technician", {"technician"}, "pw"},
                   std::chrono::milliseconds(300));
        // The signIn() helper is not used here because it waits for the end, and this test has to
        // act while the reply is still on its way.
        m_screen->setIdentifier("jo@site.test");
        m_screen->setPassword("pw");
        bool done = false;
        startAndFlag(m_screen->signIn().finished(), &done);
        // Loading is already set when signIn() returns to the caller, before any event is handled.
        // That is what lets it turn away the second press below.
        QVERIFY(m_screen->loading());
        QVERIFY(m_screen->errorText().isEmpty());
        m_screen->signIn(); // a second press while busy is ignored
        // The screen goes while the reply is 300 ms away. The started task must still come to its
        // end, or the wait for done would time out.
        delete m_screen;
        QTRY_VERIFY(done);

        // One request in all, so the second press sent nothing.
        QCOMPARE(m_server->requestCount(), 1);
        // A reply nobody waits for any more signs nobody in.
        QVERIFY(!AppState::instance().isAuthenticated());
        QCOMPARE(value(SettingsService::getToken()), std::nullopt);
        QCOMPARE(value(SettingsService::getUserId()), std::nullopt);
        QVERIFY(m_ui->replacedRoutes().isEmpty());
    }

    // Server Setup opens above the login, so that its back action returns here.
    void changeServerOpensServerSetup()
    {
        m_screen->changeServer();
        QCOMPARE(m_ui->pushedRoutes(), QStringList{"/server-url"});
        QVERIFY(m_ui->replacedRoutes().isEmpty());
        QCOMPARE(m_screen->title(), QString("Login"));
    }

    // A sign-in under way keeps its server: "Change Server" waits for it, and a reply that arrives after
    // the address changed anyway stores nothing.
    void signInInFlightKeepsItsServer()
    {
        serveLogin(*m_server, {"u-1", "jo@site.test", "jo", "technician", {"technician"}, "pw"},
                   std::chrono::milliseconds(300));
        m_screen->setIdentifier("jo@site.test");
        m_screen->setPassword("pw");
        bool done = false;
        startAndFlag(m_screen->signIn().finished(), &done);
        // The press is dropped, not kept for later: after the sign-in has ended, another call is
        // needed, and the list then holds exactly one route.
        m_screen->changeServer();
        QVERIFY(m_ui->pushedRoutes().isEmpty());

        // Changes the address behind the screen's back, which changeServer() has just refused to
        // help with. The reply from the old server then comes in for an address no longer in use.
        AppState::instance().setServerUrl(QStringLiteral("http://127.0.0.1:1"));
        QTRY_VERIFY(done);
        QVERIFY(!AppState::instance().isAuthenticated());
        QCOMPARE(value(SettingsService::getToken()), std::nullopt);
        QVERIFY(m_ui->replacedRoutes().isEmpty());
        // Even a discarded reply has to end the busy state, or the screen would stay locked.
        QVERIFY(!m_screen->loading());
        m_screen->changeServer();
        QCOMPARE(m_ui->pushedRoutes(), QStringList{"/server-url"});
    }

#ifdef VELQUIN_HAVE_DEVSERVER
    void demoUsersAtTheReferenceServer_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("route");
        QTest::newRow("custodian") << "custodian@demo.test"
                                   << "/custodian-home";
        QTest::newRow("technician by user name") << "technician"
                                                 << "/home";
    }

    // Runs against the reference server instead of scripted replies, so the request and reply
    // formats are checked against a real counterpart.
    void demoUsersAtTheReferenceServer()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, route);
        TestClient::ServerFixture devServer;
        QString error;
        QVERIFY2(devServer.start(TestClient::demoOptions("demo-pass-1"), {}, &error), qPrintable(error));
        // Replaces the address of the scripted server set by init(), which goes unused here.
        AppState::instance().setServerUrl(devServer->baseUrl());

        signIn(identifier, "demo-pass-1");
        QCOMPARE(m_ui->replacedRoutes(), QStringList{route});
        // The user id is set only after a successful sign-in. The route check above returns on
        // failure, so the id is not read without one.
        QVERIFY(value(SettingsService::getOfflineVerifier(*AppState::instance().authState().userId)));
        newScreen();
        signIn(identifier, "wrong-pass");
        QCOMPARE(m_screen->errorText(), kInvalidCredentials);
        devServer.stop();
    }
#endif

private:
    // Stands for opening the login again: fields, error and busy state start fresh, while stored
    // settings and the database stay.
    void newScreen()
    {
        delete m_screen;
        m_screen = new LoginScreen;
    }

    // Waits for the whole sign-in, so callers can check results straight away. A failed QVERIFY in
    // a helper marks the test as failed but leaves only the helper; the calling test goes on.
    void signIn(const QString &identifier, const QString &password)
    {
        m_screen->setIdentifier(identifier);
        m_screen->setPassword(password);
        QVERIFY(runToEnd(m_screen->signIn().finished()));
    }

    // Stands in for a sync. The row holds one role and no password, so the verifier has to be
    // stored separately for an offline sign-in.
    void seedLocalUser(const QString &id, const QString &email, const QString &username, const QString &role)
    {
        AppDatabase::instance().execute("INSERT INTO users (id, email, username, role) VALUES (?, ?, ?, ?)",
                                        {id, email, username, role});
    }

    // The scripted server keeps running; the app is pointed at a local port where nothing listens.
    // Call it after any sign-in that should be answered.
    void serverGoesAway()
    {
        AppState::instance().setServerUrl(QString("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort()));
    }

    // The state after a refused sign-in: nothing stored, no navigation, no message and not busy.
    // The refusal shows in errorText() alone, which the caller checks. It expects that no earlier
    // sign-in in the same test succeeded, as the recorded routes are not cleared.
    void expectSignedOut()
    {
        QVERIFY(!AppState::instance().isAuthenticated());
        QCOMPARE(value(SettingsService::getToken()), std::nullopt);
        QVERIFY(m_ui->replacedRoutes().isEmpty());
        QVERIFY(m_ui->messages().isEmpty());
        QVERIFY(!m_screen->loading());
    }

    AppSandbox m_sandbox;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<FakeUiServices> m_ui;
    // Becomes null when the screen is deleted, so cleanup() and newScreen() can delete it without
    // asking whether the test already did.
    QPointer<LoginScreen> m_screen;
};

QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
