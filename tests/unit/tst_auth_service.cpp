/*
 * Runs AuthService, ApiClient, PasswordVerifier and AppDatabase through their public calls and
 * checks what a login sends, stores and reports. The network tests script a reply on the server
 * held in m_server, build a service on a client aimed at its base URL, and let awaitTask finish
 * the login. They then look at the recorded request, the returned value or error, and the token
 * left in the client. The verifier tests need no server, and the local lookup reads a database
 * made for that one row.
 */
#include "core/api_client.h"
#include "core/auth_service.h"
#include "core/database.h"
#include "core/password_verifier.h"
#include "support/await_task.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#ifdef VELQUIN_HAVE_DEVSERVER
#include "test_client.h"
#endif

namespace {

QJsonObject userJson(const QString &id, const QStringList &roles)
{
    return QJsonObject{{"id", id},
                       {"email", id + "@site.test"},
                       {"username", id},
                       {"role", roles.value(0)},
                       {"roles", QJsonArray::fromStringList(roles)}};
}

} // namespace

class TestAuthService : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and each of its data rows, so
    // scripted replies and recorded requests from one row cannot leak into the next.
    void init() { m_server = std::make_unique<TestHttpServer>(); }
    void cleanup() { m_server.reset(); }

    void loginSendsCredentialsAndClientTakesToken()
    {
        m_server->on(
            "POST", "/api/auth/login",
            ScriptedResponse::json(QJsonObject{
                {"token", "tok-1"}, {"user", userJson("u-7", {"velquin_custodian", "velquin_manager"})}}));
        // Scripted for the second request below, which shows what the client sends once it holds a
        // token.
        m_server->on("GET", "/api/settings", ScriptedResponse::json(QJsonObject{}));
        AuthService service(ApiClient(m_server->baseUrl()));

        // The umlauts and the space in the password must survive the trip through JSON and HTTP
        // unchanged; the body is compared with the same text further down.
        const AuthResult result = awaitTask(service.login("jo@site.test", "pässwörd 1")).get();
        QCOMPARE(result.token, QString("tok-1"));
        QCOMPARE(result.user.id(), QString("u-7"));
        QCOMPARE(result.user.username(), QString("u-7"));
        QCOMPARE(result.user.roles(), QStringList({"velquin_custodian", "velquin_manager"}));

        // Copied before the GET below, because after that lastRequest() describes the GET and no
        // longer the login.
        const RecordedRequest login = m_server->lastRequest();
        QCOMPARE(login.method, QString("POST"));
        QCOMPARE(login.path, QString("/api/auth/login"));
        // Comparing the whole object means an extra field in the body fails as well as a missing
        // one.
        QCOMPARE(login.json(),
                 QJsonValue(QJsonObject{{"email", "jo@site.test"}, {"password", "pässwörd 1"}}));
        // The client has no token until the reply arrives, so the login itself must go out without
        // the header.
        QVERIFY(!login.hasHeader("Authorization"));

        // The login leaves its token in the service's own client, and later requests through that
        // client carry it as "Bearer tok-1".
        QCOMPARE(service.client().token(), std::optional<QString>("tok-1"));
        awaitTask(service.client().get("/api/settings")).get();
        QCOMPARE(m_server->lastRequest().header("Authorization"), QString("Bearer tok-1"));
    }

    // A text without an @ is still sent under the key "email"; the client neither checks it nor
    // picks another key for it.
    void identifierGoesIntoEmailWhateverItIs()
    {
        m_server->on("POST", "/api/auth/login",
                     ScriptedResponse::json(QJsonObject{{"token", "t"}, {"user", userJson("u", {"r"})}}));
        AuthService service(ApiClient(m_server->baseUrl()));
        awaitTask(service.login("plain-username", "pw")).get();
        QCOMPARE(m_server->lastRequest().json().toObject().value("email").toString(),
                 QString("plain-username"));
    }

    // Apart from the empty body, these replies are valid JSON of the wrong shape. That separates
    // them from the HTML reply further down, which cannot be parsed at all and gives a
    // FormatException.
    void malformedReplyIsTypeError_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("list") << QByteArray(R"([{"token":"t"}])");
        QTest::newRow("text") << QByteArray(R"("token")");
        QTest::newRow("empty body") << QByteArray();
        QTest::newRow("no token") << QByteArray(R"({"user":{"id":"u","email":"e","username":"n"}})");
        QTest::newRow("numeric token")
            << QByteArray(R"({"token":5,"user":{"id":"u","email":"e","username":"n"}})");
        QTest::newRow("null token") << QByteArray(
            R"({"token":null,"user":{"id":"u","email":"e","username":"n"}})");
        QTest::newRow("no user") << QByteArray(R"({"token":"t"})");
        QTest::newRow("user is a list") << QByteArray(R"({"token":"t","user":[]})");
        QTest::newRow("user is a text") << QByteArray(R"({"token":"t","user":"u"})");
        QTest::newRow("user without id")
            << QByteArray(R"({"token":"t","user":{"email":"e","username":"n"}})");
    }

    void malformedReplyIsTypeError()
    {
        QFETCH(QByteArray, body);
        ScriptedResponse response = ScriptedResponse::text(200, body, "application/json");
        // The row without bytes uses the reply made for an empty body, and it too must end in a
        // TypeError.
        if (body.isEmpty()) response = ScriptedResponse::empty(200);
        m_server->on("POST", "/api/auth/login", response);
        AuthService service(ApiClient(m_server->baseUrl()));

        const auto outcome = awaitTask(service.login("a", "b"));
        QVERIFY2(outcome.errorAs<TypeError>(), "expected TypeError");
        // Matters most for rows such as "no user", whose token is fine: the token may be stored
        // only after the whole reply has been accepted.
        QCOMPARE(service.client().token(), std::nullopt);
    }

    void nonJsonReplyIsFormatError()
    {
        // Status 200 does not make this a login: the body fails as JSON before its shape can be
        // looked at.
        m_server->on("POST", "/api/auth/login", ScriptedResponse::text(200, "<html>ok</html>", "text/html"));
        AuthService service(ApiClient(m_server->baseUrl()));
        const auto outcome = awaitTask(service.login("a", "b"));
        QVERIFY(outcome.errorAs<FormatException>());
        QCOMPARE(service.client().token(), std::nullopt);
    }

    void refusedLoginReachesCaller()
    {
        m_server->on("POST", "/api/auth/login",
                     ScriptedResponse::json(QJsonObject{{"error", "Invalid email or password"}}, 401));
        AuthService service(ApiClient(m_server->baseUrl()));
        const auto outcome = awaitTask(service.login("a", "wrong"));
        const auto error = outcome.errorAs<ApiException>();
        // A failed QVERIFY returns from the test, so the optional is not dereferenced below when
        // it is empty.
        QVERIFY(error);
        QCOMPARE(error->statusCode(), 401);
        QCOMPARE(error->message(), QString("Invalid email or password"));
        QCOMPARE(service.client().token(), std::nullopt);
    }

    void unreachableServerReachesCaller()
    {
        // Goes to a port from unusedPort() instead of m_server. With no HTTP reply there is no
        // status code, hence a SocketException and not an ApiException.
        AuthService service(ApiClient(QString("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort())));
        QVERIFY(awaitTask(service.login("a", "b")).errorAs<SocketException>());
    }

#ifdef VELQUIN_HAVE_DEVSERVER
    // One row signs in with an e-mail address and one with a user name; both travel through the
    // same login() argument.
    void demoUsersSignInAtTheReferenceServer_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QStringList>("roles");
        QTest::newRow("custodian by e-mail") << "custodian@demo.test" << QStringList{"velquin_custodian"};
        QTest::newRow("manager by user name") << "manager" << QStringList{"velquin_manager"};
    }

    void demoUsersSignInAtTheReferenceServer()
    {
        QFETCH(QString, identifier);
        QFETCH(QStringList, roles);
        TestClient::ServerFixture devServer;
        QString error;
        QVERIFY2(devServer.start(TestClient::demoOptions("demo-pass-1"), {}, &error), qPrintable(error));
        {
            // The inner block destroys this service and its client before devServer.stop() is
            // called.
            AuthService service(ApiClient(devServer->baseUrl()));
            const AuthResult result = awaitTask(service.login(identifier, "demo-pass-1")).get();
            QVERIFY(!result.token.isEmpty());
            QCOMPARE(result.user.roles(), roles);
            // The token opens what needs a login.
            QVERIFY(awaitTask(service.client().get("/api/settings")).get().isObject());

            // A separate service with its own client, so the wrong password is tried without the
            // token obtained above.
            const auto refused =
                awaitTask(AuthService(ApiClient(devServer->baseUrl())).login(identifier, "nope"));
            // If the login did not fail with an ApiException, value_or supplies status 0 and the
            // comparison reports 0 against 401 instead of reading an empty optional.
            QCOMPARE(refused.errorAs<ApiException>().value_or(ApiException(0, {})).statusCode(), 401);
        }
        devServer.stop();
    }
#endif

    void verifierMatchesOnlyItsPassword()
    {
        const QString verifier = PasswordVerifier::create(" Pa55 wörd ✓");
        QVERIFY(verifier.startsWith("$argon2id$"));
        QVERIFY(!verifier.contains("Pa55"));
        QVERIFY(PasswordVerifier::matches(verifier, " Pa55 wörd ✓"));
        // Differs from the real password by the leading space alone: passwords are not trimmed
        // before they are compared.
        QVERIFY(!PasswordVerifier::matches(verifier, "Pa55 wörd ✓"));
        QVERIFY(!PasswordVerifier::matches(verifier, ""));
        // A fresh salt every time: equal passwords do not give equal verifiers.
        QVERIFY(PasswordVerifier::create(" Pa55 wörd ✓") != verifier);
    }

    void verifierRejectsWhatIsNotOne_data()
    {
        QTest::addColumn<QString>("verifier");
        QTest::newRow("empty") << QString();
        QTest::newRow("the password itself") << QString("secret");
        // Forty characters keep the $argon2id$ prefix, so looking at the prefix alone would not be
        // enough to refuse this row.
        QTest::newRow("truncated") << PasswordVerifier::create("secret").left(40);
        QTest::newRow("other algorithm") << QString("$argon2i$v=19$m=4096,t=3,p=1$c2FsdHNhbHQ$aGFzaA");
        QTest::newRow("overlong") << PasswordVerifier::create("secret") + QString(200, 'A');
    }

    void verifierRejectsWhatIsNotOne()
    {
        QFETCH(QString, verifier);
        // The truncated and overlong rows were made from this very password, so they are refused
        // for their form and not for a wrong password. The row holding the plain password must not
        // match itself either.
        QVERIFY(!PasswordVerifier::matches(verifier, "secret"));
    }

    void verifierRunsOffTheCallingThread()
    {
        // The verifier made by the async call must accept its own password and refuse one that
        // differs in the last letter.
        const QString verifier = awaitTask(PasswordVerifier::createAsync("abc")).get();
        QVERIFY(awaitTask(PasswordVerifier::matchesAsync(verifier, "abc")).get());
        QVERIFY(!awaitTask(PasswordVerifier::matchesAsync(verifier, "abd")).get());
    }

    void findLocalUser_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("found");
        QTest::newRow("e-mail") << "ana@site.test"
                                << "u1";
        QTest::newRow("user name") << "bo"
                                   << "u2";
        QTest::newRow("exact text only") << "ANA@site.test"
                                         << "";
        QTest::newRow("unknown") << "nobody"
                                 << "";
    }

    void findLocalUser()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, found);
        QTemporaryDir dir;
        // Set before instance() is used, so the two users land in a database inside the temporary
        // directory.
        AppDatabase::setPath(dir.filePath("velquin_mobile.db"));
        AppDatabase::instance().bulkInsert(
            "users",
            {{{"id", "u1"}, {"email", "ana@site.test"}, {"username", "ana"}, {"role", "velquin_admin"}},
             {{"id", "u2"}, {"email", "bo@site.test"}, {"username", "bo"}, {"role", "velquin_custodian"}}});
        const std::optional<QVariantMap> user = AuthService::findLocalUser(identifier);
        // Reset before the comparisons, since a failing QCOMPARE returns at once and would leave
        // the instance behind for the next row. It also comes before dir deletes its files; user
        // is a copy of its own and stays valid.
        AppDatabase::resetInstanceForTesting();
        QCOMPARE(user ? user->value("id").toString() : QString(), found);
        // Here the comparison above has already shown the id to be u2, so user holds a value.
        if (found == "u2") {
            QCOMPARE(user->value("username").toString(), QString("bo"));
            QCOMPARE(user->value("role").toString(), QString("velquin_custodian"));
        }
    }

private:
    // Created in init() and released in cleanup(), so it is set for the whole of each test.
    std::unique_ptr<TestHttpServer> m_server;
};

QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
