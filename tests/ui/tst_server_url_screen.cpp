/*
 * Runs ServerUrlScreen against a scripted local HTTP server, fake UI services and a sandboxed
 * settings store. Many cases go through the private helper test(), which sets an address, runs the
 * connection test to its end and leaves the screen in m_screen for the checks. Those checks
 * compare places that have to agree: the stored address, AppState, and the messages and routes the
 * fake UI recorded. init() builds a new server and UI for each case, and cleanup() deletes the
 * screen before either of them. The last two cases load the QML page and look at or work its
 * controls.
 */
#include "core/api_client.h"
#include "core/database.h"
#include "core/settings_service.h"
#include "features/settings/server_url_screen.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "support/test_http_server.h"

#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

#ifdef VELQUIN_HAVE_DEVSERVER
#include "test_client.h"
#endif

// Lets Tone travel in a QVariant, which the Tone column of a data table and QFETCH(Tone, ...)
// depend on.
Q_DECLARE_METATYPE(Tone)

namespace {

const QString kConnected = "Successfully connected to server!";

// Runs the task to its end and unwraps the result, so a check can use a coroutine's value inline.
// The task is moved because a QCoro task cannot be copied.
template <typename T> T value(QCoro::Task<T> task)
{
    return awaitTask(std::move(task)).get();
}

} // namespace

// The screen is not built in init(): a case may first have to store an address, script a reply or
// break the database.
class TestServerUrlScreen : public QObject {
    Q_OBJECT

private slots:
    // The settings request succeeds by default, so a case scripts a reply only when it needs
    // another one. Calling on() again for the same method and path takes the place of this reply.
    void init()
    {
        m_sandbox.reset();
        m_server = std::make_unique<TestHttpServer>();
        m_server->on("GET", "/api/settings", ScriptedResponse::json(QJsonObject{{"server_name", "test"}}));
        m_ui = std::make_unique<FakeUiServices>();
    }

    void cleanup()
    {
        // The screen goes first, while the server and the UI services it worked with still exist.
        // Cases that never made a screen arrive here with a null pointer, which delete ignores.
        delete m_screen;
        m_ui.reset();
        m_server.reset();
    }

    void fieldStartsWithStoredAddress()
    {
        m_screen = new ServerUrlScreen;
        QCOMPARE(m_screen->address(), QString());
        QCOMPARE(m_screen->title(), QString("Server Setup"));
        // Without this the first screen would leak, since cleanup() deletes only the one m_screen
        // points to at the end.
        delete m_screen;
        QVERIFY(runToEnd(SettingsService::setServerUrl("http://10.0.0.5:8000/")));
        m_screen = new ServerUrlScreen;
        // Settings are read by coroutines, so the address may arrive after the constructor has
        // returned; hence the polling. The trailing slash comes back as it was stored.
        QTRY_COMPARE(m_screen->address(), QString("http://10.0.0.5:8000/"));
    }

    void emptyFieldIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "  \t ";
    }

    // A refusal has to end before anything is stored, announced or navigated. std::nullopt shows
    // that nothing was written, not even an empty address.
    void emptyFieldIsRefused()
    {
        QFETCH(QString, typed);
        test(typed);
        QCOMPARE(m_screen->errorText(), QString("Enter a server URL"));
        QCOMPARE(value(SettingsService::getServerUrl()), std::nullopt);
        QVERIFY(m_ui->messages().isEmpty());
        QVERIFY(m_ui->replacedRoutes().isEmpty());
        QVERIFY(!m_screen->testing());
    }

    // Qt Test calls this before init(), when the server's port is not known yet. The rows
    // therefore carry {host}, which the test replaces.
    void addressGetsAScheme_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("bare host and port") << " {host} "
                                            << "http://{host}";
        QTest::newRow("http kept") << "http://{host}"
                                   << "http://{host}";
        // The slash is kept in the stored address but must not be doubled in the request: the
        // target is /api/settings for this row too.
        QTest::newRow("trailing slash stored as typed") << "http://{host}/"
                                                        << "http://{host}/";
    }

    void addressGetsAScheme()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        const QString host = QString("127.0.0.1:%1").arg(m_server->port());
        test(typed.replace("{host}", host));
        saved.replace("{host}", host);
        QCOMPARE(m_server->lastRequest().target, QString("/api/settings"));
        QVERIFY(!m_server->lastRequest().hasHeader("Authorization"));
        QCOMPARE(value(SettingsService::getServerUrl()), std::optional<QString>(saved));
        QCOMPARE(AppState::instance().serverUrl(), std::optional<QString>(saved));
        QCOMPARE(m_ui->lastMessage().text, kConnected);
        QCOMPARE(m_ui->lastMessage().tone, Tone::Success);
        QCOMPARE(m_ui->replacedRoutes(), QStringList{"/login"});
        QVERIFY(!m_screen->testing());
        QVERIFY(m_screen->errorText().isEmpty());
    }

    void httpsAddressIsUsedUnchanged()
    {
        // Nothing speaks TLS there: the address is saved for offline use all the same.
        const QString address = QString("https://127.0.0.1:%1").arg(m_server->port());
        // Has to stand before the call. ignoreMessage() also fails the case when the message never
        // comes, so this line checks that the connection attempt failed. Only the start is
        // matched, leaving the wording of the TLS error open.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Connection test failed: "));
        test(address);
        QCOMPARE(value(SettingsService::getServerUrl()), std::optional<QString>(address));
        QCOMPARE(m_ui->lastMessage().tone, Tone::Caution);
    }

    void serverRepliesDecideTheMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("200") << 200 << kConnected << Tone::Success;
        QTest::newRow("401 wants a login") << 401 << kConnected << Tone::Success;
        QTest::newRow("403 wants a login") << 403 << kConnected << Tone::Success;
        QTest::newRow("404") << 404 << "Server Error (404): Not here" << Tone::Warning;
        // The scripted body says "Not here" for this row as well, but a 500 gets a fixed text,
        // whereas the 404 row repeats the server's own words.
        QTest::newRow("500") << 500
                             << "Internal Server Error. Please verify the database container "
                                "(PostgreSQL/Redis) is running."
                             << Tone::Warning;
    }

    void serverRepliesDecideTheMessage()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(Tone, tone);
        // Replaces the reply from init(). The body is the same for each status, so the status
        // alone decides between the messages.
        m_server->on("GET", "/api/settings",
                     ScriptedResponse::json(QJsonObject{{"error", "Not here"}}, status));
        test(m_server->baseUrl());
        // Any reply proves a server is there: the address is kept either way.
        QCOMPARE(value(SettingsService::getServerUrl()), std::optional<QString>(m_server->baseUrl()));
        // The whole list is compared, so an extra message beside the expected one fails the case
        // too.
        QCOMPARE(m_ui->messageTexts(), QStringList{message});
        QCOMPARE(m_ui->lastMessage().tone, tone);
        QCOMPARE(m_ui->replacedRoutes(), QStringList{"/login"});
        QVERIFY(m_screen->errorText().isEmpty());
    }

    // Asks the dead address directly first to learn the error text, then expects that text in both
    // the debug line and the message. Writing it out here would tie the case to the wording of one
    // platform.
    void unreachableServerIsSavedForOfflineUse()
    {
        const QString address = QString("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort());
        const auto failure = awaitTask(ApiClient(address).get("/api/settings"));
        QVERIFY(failure.error);
        QString errorText;
        try {
            // An exception_ptr gives access to its exception only by throwing it again.
            std::rethrow_exception(failure.error);
        } catch (const std::exception &error) {
            // The :: is needed because the local QString of the same name hides the function.
            errorText = ::errorText(error);
        }

        QTest::ignoreMessage(QtDebugMsg, qPrintable("Connection test failed: " + errorText));
        test(address);
        QCOMPARE(value(SettingsService::getServerUrl()), std::optional<QString>(address));
        QCOMPARE(m_ui->messageTexts(),
                 QStringList{"Connection failed: " + errorText + ". Saved URL for offline use."});
        QCOMPARE(m_ui->lastMessage().tone, Tone::Caution);
        QCOMPARE(m_ui->replacedRoutes(), QStringList{"/login"});
        QVERIFY(!m_screen->testing());
    }

    // Addresses are compared as text: one added slash counts as a change of server, although the
    // same server answers.
    void changingTheAddressWipesTheOldServer_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("wiped");
        QTest::newRow("same address") << "" << false;
        QTest::newRow("added trailing slash") << "/" << true;
    }

    // Both rows start signed in, with a user row, a token, a sync time and an offline verifier.
    // With suffix "" the address equals the stored one and all of this stays. With "/" it goes,
    // and the new address is stored.
    void changingTheAddressWipesTheOldServer()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, wiped);
        const QString stored = m_server->baseUrl();
        QVERIFY(runToEnd(SettingsService::setServerUrl(stored)));
        QVERIFY(runToEnd(SettingsService::setToken("tok-1")));
        QVERIFY(runToEnd(SettingsService::saveUser("u-1", "jo", "technician", {"technician"})));
        QVERIFY(runToEnd(SettingsService::setLastSync("2024-05-01T10:00:00.000")));
        QVERIFY(runToEnd(SettingsService::setOfflineVerifier("u-1", "$argon2id$v=19$stand-in")));
        AppDatabase::instance().execute("INSERT INTO users (id, email, username, role) VALUES (?, ?, ?, ?)",
                                        {"u-1", "jo@site.test", "jo", "technician"});
        const AuthState login = AuthState::authenticated("tok-1", "u-1", "jo", "technician", {"technician"});
        // The login in memory is set as well as the stored one, so the wipe can be checked in both
        // places.
        AppState::instance().setAuthState(login);
        AppState::instance().setServerUrl(stored);

        test(stored + suffix);
        const auto users = AppDatabase::instance().query("SELECT id FROM users");
        QCOMPARE(users.size(), wiped ? 0 : 1);
        // A default AuthState is what the wipe leaves behind. In the other row the whole login is
        // compared, so no part of it may change.
        QCOMPARE(AppState::instance().authState(), wiped ? AuthState() : login);
        QCOMPARE(value(SettingsService::getToken()).has_value(), !wiped);
        QCOMPARE(value(SettingsService::getUserId()).has_value(), !wiped);
        QCOMPARE(value(SettingsService::getLastSync()).has_value(), !wiped);
        QCOMPARE(value(SettingsService::getOfflineVerifier("u-1")).has_value(), !wiped);
        QCOMPARE(value(SettingsService::getServerUrl()), std::optional<QString>(stored + suffix));
        QCOMPARE(AppState::instance().serverUrl(), std::optional<QString>(stored + suffix));
    }

    // The first route follows the address held in AppState, so it has to change as soon as the
    // connection test ends, without a restart.
    void firstAddressTurnsTheRootToLogin()
    {
        QCOMPARE(AppState::instance().firstRoute(), QString("/server-url"));
        test(m_server->baseUrl());
        QCOMPARE(AppState::instance().firstRoute(), QString("/login"));
    }

    // With a page below, the screen pops itself instead of replacing the route with /login. The
    // success message is shown either way.
    void finishGoesBackWhenThereIsAPageBelow()
    {
        m_ui->setCanPop(true);
        test(m_server->baseUrl());
        QCOMPARE(m_ui->pops().size(), 1);
        QCOMPARE(m_ui->pops().first().first, QString("ServerUrlScreen"));
        QVERIFY(m_ui->replacedRoutes().isEmpty());
        QCOMPARE(m_ui->lastMessage().text, kConnected);
    }

    // A new address first drops the old server's data, and that step fails here. The address must
    // then stay unsaved, or the old data would be kept under the new server.
    void failedSaveIsNotReportedAsSuccess()
    {
        m_sandbox.breakDatabase(); // the old server's data cannot be dropped
        test(m_server->baseUrl());
        QVERIFY(m_screen->errorText().startsWith("Failed to save: "));
        QCOMPARE(value(SettingsService::getServerUrl()), std::nullopt);
        QVERIFY(m_ui->messages().isEmpty());
        QVERIFY(m_ui->replacedRoutes().isEmpty());
        QVERIFY(!m_screen->testing());
    }

    // The reply is held back for 300 ms so the screen can be deleted while its request is under
    // way. The running task outlives the screen and still saves the address, but shows no message
    // and changes no route.
    void closingWhileTestingStillSavesButStaysQuiet()
    {
        m_server->on("GET", "/api/settings", [](const RecordedRequest &) {
            ScriptedResponse response = ScriptedResponse::json(QJsonObject{});
            response.delayBeforeHead = std::chrono::milliseconds(300);
            return response;
        });
        m_screen = new ServerUrlScreen;
        m_screen->setAddress(m_server->baseUrl());
        bool done = false;
        // Watched through a flag instead of awaited, because the case has to act while the
        // connection test is still running.
        startAndFlag(m_screen->testConnection().finished(), &done);
        // The busy flag is already set when testConnection() returns to its caller; ignoring the
        // second press depends on that.
        QVERIFY(m_screen->testing());
        m_screen->testConnection(); // a second press while busy is ignored
        delete m_screen;
        QTRY_VERIFY(done);
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(value(SettingsService::getServerUrl()), std::optional<QString>(m_server->baseUrl()));
        QVERIFY(m_ui->messages().isEmpty());
        QVERIFY(m_ui->replacedRoutes().isEmpty());
    }

#ifdef VELQUIN_HAVE_DEVSERVER
    // Checks the rule that a 401 counts as connected against the reference server instead of a
    // scripted reply.
    void referenceServerCountsAsReachable()
    {
        TestClient::ServerFixture devServer;
        QString error;
        QVERIFY2(devServer.start(TestClient::demoOptions("demo-pass-1"), {}, &error), qPrintable(error));
        test(devServer->baseUrl()); // its settings want a login: 401
        QCOMPARE(m_ui->lastMessage().text, kConnected);
        QCOMPARE(value(SettingsService::getServerUrl()), std::optional<QString>(devServer->baseUrl()));
        devServer.stop();
    }
#endif

    void pageShowsItsParts()
    {
        // Stored before the screen is built, because a new screen reads the address. By the time
        // the page's texts have been found, the field is expected to show it.
        QVERIFY(runToEnd(SettingsService::setServerUrl("http://10.0.0.5:8000")));
        m_screen = new ServerUrlScreen;
        PageHarness harness;
        QVERIFY(harness.loadPage("ServerUrlPage", m_screen));
        for (const char *text :
             {"Server Setup", "V.E.L.Q.U.I.N.", "Enter the server URL to connect", "Server URL", "Connect",
              "Supports cloud (HTTPS) and on-prem (HTTP) deployments"})
            QVERIFY2(harness.waitForText(text), text);
        QQuickItem *field = harness.findByName("serverUrlField");
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QString("http://10.0.0.5:8000"));
        QCOMPARE(field->property("placeholderText").toString(), QString("https://assets.example.com"));
        QVERIFY(harness.saveScreenshot("server-url-page.png"));
    }

    void pageDrivesTheController()
    {
        m_screen = new ServerUrlScreen;
        PageHarness harness;
        QVERIFY(harness.loadPage("ServerUrlPage", m_screen));
        // The field is still empty, so this press is refused without a request. The request count
        // of 1 further down belongs to the second attempt alone.
        QVERIFY(harness.clickText("Connect"));
        QQuickItem *error = harness.waitForText("Enter a server URL");
        QVERIFY(error);
        // The error has to sit inside the field's own item, not just somewhere on the page.
        QVERIFY(harness.findByName("serverUrlField")->isAncestorOf(error));

        QVERIFY(harness.typeText(harness.findByName("serverUrlField"), m_server->baseUrl()));
        QCOMPARE(m_screen->address(), m_server->baseUrl());
        // Return in the field has to start the connection test just as the button does.
        QTest::keyClick(harness.window(), Qt::Key_Return);
        QTRY_COMPARE(m_ui->replacedRoutes(), QStringList{"/login"});
        QCOMPARE(m_server->requestCount(), 1);
        QTRY_VERIFY(!harness.findByText("Enter a server URL"));
    }

private:
    // Sets the address and waits for the connection test to finish, using the case's own screen if
    // it has made one. QVERIFY returns only from this helper, so the calling case carries on after
    // a failure here.
    void test(const QString &typed)
    {
        if (!m_screen) m_screen = new ServerUrlScreen;
        m_screen->setAddress(typed);
        QVERIFY(runToEnd(m_screen->testConnection().finished()));
    }

    AppSandbox m_sandbox;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<FakeUiServices> m_ui;
    // Does not own the screen. It turns null when the screen is deleted, so a case may delete it
    // early and cleanup() can still run delete on it.
    QPointer<ServerUrlScreen> m_screen;
};

QTEST_MAIN(TestServerUrlScreen)
#include "tst_server_url_screen.moc"
