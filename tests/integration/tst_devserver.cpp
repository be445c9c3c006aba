/*
 * Exercises the development server over HTTP, both inside the test process and as the built
 * program, and tests the store, the demo data generator and the option parser directly. Most tests
 * send requests to one shared server that starts before the first test, and its fault settings are
 * cleared before each test function and each data row. Tests that need a restart, another seed or
 * password, or damaged files start their own server in a separately named folder. Expected user
 * ids come from running the demo data generator again with the server's seed, so seed and server
 * must match.
 */
#include "demo_data.h"
#include "options.h"
#include "server.h"
#include "test_client.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// Tests work out expected user ids with generateDemoData(kSeed), so a server started with another
// seed would fail those comparisons.
const QString kSeed = QStringLiteral("tst-seed");
// Needs lower-case letters, because one rejection row sends kPassword.toUpper() and expects it to
// differ from the real password.
const QString kPassword = QStringLiteral("correct horse 42");

// Leaves the port at its default, so callers ask the running server for port() instead of assuming
// a number. Faults are enabled because the tests post to /__faults, which answers 404 without that
// flag.
ServerOptions optionsFor(const QString &dataDir, const QString &seed = kSeed,
                         const QString &password = kPassword)
{
    ServerOptions options;
    options.dataDir = dataDir;
    options.seed = seed;
    options.demoPassword = password;
    options.enableFaults = true;
    return options;
}

// Returns null when start() fails, with the reason in *error, so callers check the pointer before
// using it. The caller owns the server, and dropping the pointer ends it, which the restart tests
// rely on.
std::unique_ptr<DevServer> startServer(const ServerOptions &options, QString *error)
{
    auto server = std::make_unique<DevServer>(options);
    if (!server->start(error)) return nullptr;
    return server;
}

// Reads the program's output until its password line has arrived.
QString readBanner(QProcess &process)
{
    QString text;
    // Output arrives in arbitrary chunks. A chunk ending in "demo password: ab" already holds the
    // marker but not the whole password, so reading goes on until the text also ends with a
    // newline.
    while (!text.contains(QLatin1String("demo password:")) || !text.endsWith(QLatin1Char('\n'))) {
        // The 15 seconds apply to each wait, not to the whole loop. On a timeout or an early exit
        // the partial text is returned, and the caller's check on the banner then fails and shows
        // it.
        if (!process.waitForReadyRead(15000)) break;
        text += QString::fromUtf8(process.readAllStandardOutput());
    }
    return text;
}

} // namespace

using namespace TestClient;

// Qt Test runs the private slots as tests, feeds a slot from its "_data" twin, and treats
// initTestCase, init and cleanupTestCase as hooks. A failing QVERIFY or QCOMPARE returns from the
// function it stands in, so later lines there can rely on earlier checks having passed.
class TestDevServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Points the standard writable locations at test folders, so it has to come before any
        // server starts.
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        // Tests that ask the fixture for a token, bearer header or user id do so for "technician",
        // the login named here. Another login would have to be added to this list first.
        QVERIFY2(m_server.start(optionsFor(m_server.path("shared")), {"technician"}, &error),
                 qPrintable(error));
    }

    // Runs before each data row as well as each test function. Without it a fault that outlasts
    // its test, such as the 300 ms latency of faultLatency, would carry over into the tests that
    // follow.
    void init() { m_server->faults().set({}); }

    void cleanupTestCase() { m_server.stop(); }

    void login_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("role");
        for (const auto &[username, role] :
             {std::pair{"technician", "technician"}, std::pair{"manager", "velquin_manager"},
              std::pair{"admin", "velquin_admin"}, std::pair{"custodian", "velquin_custodian"}}) {
            const QString email = QString::fromLatin1(username) + "@demo.test";
            QTest::addRow("%s by e-mail", username) << email << username << role;
            QTest::addRow("%s by user name", username) << username << username << role;
            // Case is ignored for e-mail addresses but not for user names; loginRejected expects
            // "Manager" to fail.
            QTest::addRow("%s by upper-case e-mail", username) << email.toUpper() << username << role;
        }
    }

    void login()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, username);
        QFETCH(QString, role);

        const Reply reply =
            call(m_server.port(), "POST", "/api/auth/login", loginBody(identifier, kPassword));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, QStringLiteral("application/json"));
        const QJsonObject json = reply.json();
        const QString token = json.value("token").toString();
        // 64 lower-case hex digits encode 32 bytes. The anchors make a longer token or one with
        // upper-case digits fail.
        QVERIFY2(QRegularExpression("^[0-9a-f]{64}$").match(token).hasMatch(), qPrintable(token));

        const QJsonObject user = json.value("user").toObject();
        UserRecord expected;
        // The server's users come from the same generator and seed, so the id can be predicted
        // here instead of being read back from the server.
        for (const UserRecord &demo : generateDemoData(kSeed).users)
            if (demo.username == username) expected = demo;
        QCOMPARE(user.value("id").toString(), expected.id);
        QCOMPARE(user.value("email").toString(), username + "@demo.test");
        QCOMPARE(user.value("username").toString(), username);
        QCOMPARE(user.value("role").toString(), role);
        QCOMPARE(user.value("roles").toArray(), QJsonArray{role});
        QVERIFY(!user.contains("password_hash"));

        // Uses the new token on a protected path, which shows that the server accepts it and not
        // just that it looks right.
        QCOMPARE(call(m_server.port(), "GET", "/api/settings", {}, "Bearer " + token).status, 200);
    }

    void loginRejected_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");

        // A wrong password and an unknown user share this text and status 401, so the reply does
        // not tell a caller whether an account exists.
        const QString invalid = QStringLiteral("Invalid email or password");
        const QString notTexts = QStringLiteral("Fields \"email\" and \"password\" must be texts");
        QTest::newRow("wrong password") << loginBody("manager@demo.test", "wrong") << 401 << invalid;
        QTest::newRow("password in other case")
            << loginBody("manager", kPassword.toUpper()) << 401 << invalid;
        // An empty password is still a text, so it passes the check of the body's form and fails
        // as a credential: 401, not 400. The empty identifier below works the same way.
        QTest::newRow("empty password") << loginBody("manager", "") << 401 << invalid;
        QTest::newRow("unknown user") << loginBody("nobody@demo.test", kPassword) << 401 << invalid;
        QTest::newRow("user name in other case") << loginBody("Manager", kPassword) << 401 << invalid;
        QTest::newRow("empty identifier") << loginBody("", kPassword) << 401 << invalid;
        // From here on the body itself is at fault, which gives 400. The words after the colon are
        // those of Qt's JSON parser, so a change of wording in Qt would break these rows.
        QTest::newRow("not JSON") << QByteArray("email=manager&password=x") << 400
                                  << "Malformed JSON body: illegal value";
        QTest::newRow("empty body") << QByteArray() << 400 << "Malformed JSON body: illegal value";
        QTest::newRow("JSON list") << QByteArray(R"(["manager", "x"])") << 400
                                   << "Request body must be a JSON object";
        QTest::newRow("password missing") << QByteArray(R"({"email": "manager"})") << 400 << notTexts;
        // The password is a proper text here, so one field of the wrong type is enough to refuse
        // the body.
        QTest::newRow("email a number") << QByteArray(R"({"email": 7, "password": "x"})") << 400 << notTexts;
        // The bytes 0xFF and 0xFE cannot occur in UTF-8. The backslash of the following escaped
        // quote ends the second hex escape, so no later character is drawn into it.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"email\": \"man\xff\xfe\", \"password\": \"x\"}")
                                       << 400 << "Malformed JSON body: invalid UTF8 string";
    }

    void loginRejected()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);

        const Reply reply = call(m_server.port(), "POST", "/api/auth/login", body);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.contentType, QStringLiteral("application/json"));
        QVERIFY(!reply.json().contains("token"));
        QCOMPARE(reply.error(), error);
    }

    void settingsNeedsToken_data()
    {
        QTest::addColumn<QString>("authorization"); // "{token}" stands for a valid token
        QTest::addColumn<int>("status");
        QTest::newRow("no header") << QString() << 401;
        // Has the form of a real token, 64 characters from the hex alphabet, so it is refused for
        // being unknown and not for its shape.
        QTest::newRow("unknown token") << QStringLiteral("Bearer %1").arg(QString(64, 'a')) << 401;
        // Built from the id of an existing user, to show that knowing an id is not enough to get
        // in.
        QTest::newRow("offline token")
            << "Bearer offline_token_" + generateDemoData(kSeed).users.first().id << 401;
        // This row and the next carry a valid token, so the 401 must come from the missing Bearer
        // scheme.
        QTest::newRow("other scheme") << QStringLiteral("Basic {token}") << 401;
        QTest::newRow("bare token") << QStringLiteral("{token}") << 401;
        QTest::newRow("valid token") << QStringLiteral("Bearer {token}") << 200;
        // HTTP treats the names of authorization schemes as case-insensitive, so this spelling has
        // to work too.
        QTest::newRow("lower-case scheme") << QStringLiteral("bearer {token}") << 200;
    }

    void settingsNeedsToken()
    {
        QFETCH(QString, authorization);
        QFETCH(int, status);

        // Rows without the "{token}" placeholder pass through replace() unchanged. The token can't
        // be put in by the _data function, which deals in fixed text.
        const Reply reply = call(m_server.port(), "GET", "/api/settings", {},
                                 QString(authorization).replace("{token}", m_server.token("technician")));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.contentType, QStringLiteral("application/json"));
        // Compares the whole object, so a 401 that carried any further detail would fail.
        if (status == 401)
            QCOMPARE(reply.json(), (QJsonObject{{"error", "Unauthorized"}}));
        else
            QVERIFY(!reply.json().isEmpty());
    }

    void pushToken_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::newRow("a token") << R"({"token":"device-1"})" << true << 200;
        // An empty text is a valid value and is logged like any other token, whereas a missing
        // token field is refused with 400.
        QTest::newRow("removed") << R"({"token":""})" << true << 200;
        QTest::newRow("not a text") << R"({"token":5})" << true << 400;
        QTest::newRow("no token") << "{}" << true << 400;
        QTest::newRow("not signed in") << R"({"token":"device-1"})" << false << 401;
    }

    // What the app's push switch sends is taken and kept in the log of what clients sent.
    void pushToken()
    {
        QFETCH(QString, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        // The shared store keeps entries from earlier rows, so the test compares growth, not
        // totals. With 2 entries before, an accepted request must give 3, while a 400 or 401 must
        // leave 2.
        const qsizetype before = m_server->store().received("users/fcm-token").size();
        const Reply reply = call(m_server.port(), "POST", "/api/users/fcm-token", body.toUtf8(),
                                 signedIn ? m_server.bearer("technician") : QString());
        QCOMPARE(reply.status, status);
        const QList<LogEntry> log = m_server->store().received("users/fcm-token");
        QCOMPARE(log.size(), before + (status == 200 ? 1 : 0));
        if (status == 200) {
            // The request body holds no user id, so the logged one must have been worked out from
            // the bearer token.
            QCOMPARE(log.last().userId, m_server.userId("technician"));
            QCOMPARE(log.last().body.toObject().value("token"),
                     QJsonDocument::fromJson(body.toUtf8()).object().value("token"));
        }
    }

    void unknownPathOrMethod()
    {
        // The requests are signed in, so a missing token can't be what turns them away.
        // "/api/settings/x" shows that a known path does not also match longer paths that begin
        // with it.
        for (const QString &path :
             {QStringLiteral("/api/nope"), QStringLiteral("/"), QStringLiteral("/api/settings/x")}) {
            const Reply reply = call(m_server.port(), "GET", path, {}, m_server.bearer("technician"));
            QCOMPARE(reply.status, 404);
            QCOMPARE(reply.contentType, QStringLiteral("application/json"));
            QCOMPARE(reply.json(), (QJsonObject{{"error", "Not found"}}));
        }
        // The path exists but not for POST, which must give 405 and not the 404 of an unknown
        // path.
        const Reply wrongMethod =
            call(m_server.port(), "POST", "/api/settings", "{}", m_server.bearer("technician"));
        QCOMPARE(wrongMethod.status, 405);
        QCOMPARE(wrongMethod.contentType, QStringLiteral("application/json"));
        QVERIFY(!wrongMethod.error().isEmpty());
    }

    void concurrentRequests()
    {
        // Worker threads just count, and the check is made on the test's own thread. A failing
        // QCOMPARE inside the lambda would return from the lambda, not from the test.
        std::atomic<int> succeeded = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 20; ++i)
                    if (call(m_server.port(), "GET", "/api/settings", {}, m_server.bearer("technician"))
                            .status == 200)
                        ++succeeded;
            });
        // The threads use succeeded by reference, and destroying a std::thread that was not joined
        // ends the program. Joining therefore comes before the comparison, which may return early.
        for (std::thread &thread : threads)
            thread.join();
        // Four threads with 20 requests each make 80, so a single failed request shows up.
        QCOMPARE(succeeded.load(), 80);
    }

    void tokenSurvivesRestart()
    {
        const QString dataDir = m_server.path("restart");
        QString error;
        auto first = startServer(optionsFor(dataDir, kSeed, "first password"), &error);
        QVERIFY2(first, qPrintable(error));
        const QString token = loginToken(first->port(), "admin@demo.test", "first password");
        QVERIFY(!token.isEmpty());
        // Ends the first server before the second opens the same folder. The second can then know
        // the token only from what was stored on disk.
        first.reset();

        auto second = startServer(optionsFor(dataDir, kSeed, "second password"), &error);
        QVERIFY2(second, qPrintable(error));
        // The password differs between the two starts, so this also shows that changing it does
        // not end sessions that already exist.
        QCOMPARE(call(second->port(), "GET", "/api/settings", {}, "Bearer " + token).status, 200);
        // Every start sets the demo logins to that start's password.
        QCOMPARE(call(second->port(), "POST", "/api/auth/login", loginBody("admin", "first password")).status,
                 401);
        QCOMPARE(
            call(second->port(), "POST", "/api/auth/login", loginBody("admin", "second password")).status,
            200);

        // Neither a token nor a password is kept in the clear.
        QDirIterator files(dataDir, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            // The token consists of hex digits, so toLatin1() loses nothing and the search sees
            // the exact bytes a client would send.
            QVERIFY2(!content.contains(token.toLatin1()), qPrintable(file.fileName()));
            QVERIFY2(!content.contains("first password"), qPrintable(file.fileName()));
            QVERIFY2(!content.contains("second password"), qPrintable(file.fileName()));
            ++count;
        }
        // Without this, an empty or wrong folder would let the loop pass without having looked at
        // anything.
        QVERIFY(count > 0);
    }

    // Opens one data folder with two seeds in turn. Unlike in tokenSurvivesRestart, the old token
    // must stop working, because the users it belonged to are replaced.
    void otherSeedStartsAfresh()
    {
        const QString dataDir = m_server.path("reseed");
        QString error;
        auto first = startServer(optionsFor(dataDir, "seed-a"), &error);
        QVERIFY2(first, qPrintable(error));
        const QString token = loginToken(first->port(), "custodian", kPassword);
        QVERIFY(!token.isEmpty());
        first.reset();

        auto second = startServer(optionsFor(dataDir, "seed-b"), &error);
        QVERIFY2(second, qPrintable(error));
        QCOMPARE(call(second->port(), "GET", "/api/settings", {}, "Bearer " + token).status, 401);
        const Reply login =
            call(second->port(), "POST", "/api/auth/login", loginBody("custodian", kPassword));
        // Index 3 is the custodian in the generator's order. The id must be the one from "seed-b",
        // so a leftover account of the same name from "seed-a" would fail here.
        QCOMPARE(login.json().value("user").toObject().value("id").toString(),
                 generateDemoData("seed-b").users.at(3).id);
        // Four and not eight: the users of the new seed replace the old ones instead of joining
        // them.
        QCOMPARE(second->store().users().size(), 4);
    }

    void demoDataIsDeterministic()
    {
        const DemoData data = generateDemoData("alpha");
        QCOMPARE(generateDemoData("alpha"), data);
        QCOMPARE(data.users.size(), 4);
        // Collects the ids in a set, where duplicates collapse, so a size of 4 below proves them
        // distinct. The same set then shows that seed "beta" shares no id with "alpha".
        QSet<QString> ids;
        for (const UserRecord &user : data.users) {
            // QUuid::fromString gives a null id for text it can't parse, so this checks the
            // format.
            QVERIFY2(!QUuid::fromString(user.id).isNull(), qPrintable(user.id));
            ids.insert(user.id);
        }
        QCOMPARE(ids.size(), 4);
        for (const UserRecord &user : generateDemoData("beta").users)
            QVERIFY(!ids.contains(user.id));
        // Compares lists, so the generated data must cover exactly these collections, and in the
        // same order.
        QCOMPARE(data.records.keys(), allCollections());

        // Two servers with the same seed hand out the same users.
        QString error;
        // The two servers have separate folders, so equal users can come only from the equal seed.
        auto one = startServer(optionsFor(m_server.path("same-1"), "alpha"), &error);
        QVERIFY2(one, qPrintable(error));
        auto two = startServer(optionsFor(m_server.path("same-2"), "alpha"), &error);
        QVERIFY2(two, qPrintable(error));
        const Reply a = call(one->port(), "POST", "/api/auth/login", loginBody("manager", kPassword));
        const Reply b = call(two->port(), "POST", "/api/auth/login", loginBody("manager", kPassword));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json().value("user"), b.json().value("user"));
        // Tokens must differ even with equal seeds. If they followed from the seed, anyone who
        // knew it could work them out.
        QVERIFY(a.json().value("token") != b.json().value("token"));

        // The second argument selects an independent sequence within a seed. Equal pairs must
        // repeat the same first number, while "spaces" must start differently from "assets".
        DemoRandom first("alpha", "assets"), again("alpha", "assets"), other("alpha", "spaces");
        const quint64 value = first.next();
        QCOMPARE(again.next(), value);
        QVERIFY(other.next() != value);
    }

    void recordsPersist()
    {
        const QString dataDir = m_server.path("records");
        {
            // The inner block destroys this store before the folder is opened again, so the checks
            // below read what reached the disk and not shared memory.
            Store store(dataDir);
            QString error;
            QVERIFY2(store.open(&error), qPrintable(error));
            QVERIFY(store.upsertRecords(Collection::Assets, {QJsonObject{{"id", "a1"}, {"name", "Desk"}},
                                                             QJsonObject{{"id", "a2"}, {"name", "Chair"}}}));
            // Reuses the id "a1", so it must overwrite Desk with Table. The count after reopening
            // is therefore 2, not 3.
            QVERIFY(store.upsertRecords(Collection::Assets, {QJsonObject{{"id", "a1"}, {"name", "Table"}}}));
            // A record without an id has no key to be stored under, so the call must report
            // failure and add nothing to the count checked below.
            QVERIFY(!store.upsertRecords(Collection::Assets, {QJsonObject{{"name", "no id"}}}));
        }
        Store reopened(dataDir);
        QString error;
        QVERIFY2(reopened.open(&error), qPrintable(error));
        QCOMPARE(reopened.recordCount(Collection::Assets), 2);
        QCOMPARE(reopened.record(Collection::Assets, "a1")->value("name").toString(),
                 QStringLiteral("Table"));
        // Replacing a1 must not move it. Had it gone to the end, Chair would now be at index 0 and
        // Table at index 1.
        QCOMPARE(reopened.records(Collection::Assets).at(1).value("name").toString(),
                 QStringLiteral("Chair"));
        QCOMPARE(reopened.recordCount(Collection::WorkOrders), 0);
    }

    void corruptStateRefusesToStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        // Cut off in the middle of an object, as an interrupted write might leave it, so it can't
        // be parsed as JSON.
        QTest::newRow("users") << "users.json" << QByteArray("[{\"id\": ");
        // 8192 bytes of 'x' have a plausible size for a database but no valid header.
        QTest::newRow("register") << "register.db" << QByteArray(8192, 'x');
    }

    void corruptStateRefusesToStart()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        // The row's tag is part of the name, giving "corrupt-users" and "corrupt-register", so the
        // damage done by one row can't affect the other.
        const QString dataDir = m_server.path(QStringLiteral("corrupt-") + QTest::currentDataTag());
        QString error;
        // Creates a valid data folder first. The returned server is a temporary that is destroyed
        // at the end of this statement, so nothing holds the files when they are overwritten.
        QVERIFY2(startServer(optionsFor(dataDir), &error), qPrintable(error));
        // SQLite keeps recent changes in these side files and could recover good pages from them,
        // which would hide the damage. For users.json they don't exist, and the failed removal is
        // ignored.
        for (const char *suffix : {"-wal", "-shm"})
            QFile::remove(QDir(dataDir).filePath(file + suffix));
        QFile broken(QDir(dataDir).filePath(file));
        // WriteOnly empties the file first, so nothing of the old content remains behind the short
        // replacement.
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(content);
        // Closing flushes the bytes before the server reads them, and lets the same object be
        // opened for reading further down.
        broken.close();

        DevServer server(optionsFor(dataDir));
        QVERIFY(!server.start(&error));
        // The message must name the damaged file, so that the user knows which one to look at.
        QVERIFY2(error.contains(file), qPrintable(error));
        QVERIFY(broken.open(QIODevice::ReadOnly));
        QCOMPARE(broken.readAll(), content); // left for the user to inspect
    }

    void portInUseFails()
    {
        // Uses a folder of its own, so the port held by the shared server is the one thing in the
        // way.
        ServerOptions options = optionsFor(m_server.path("busy"));
        options.port = m_server.port();
        DevServer server(options);
        QString error;
        QVERIFY(!server.start(&error));
        QCOMPARE(error, QStringLiteral("cannot listen on %1:%2").arg(options.host).arg(m_server.port()));
    }

    void parseArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::newRow("minimal") << QStringList{"--data", "d"} << true;
        // The values differ from the defaults checked for the minimal row, for instance page size
        // 250 against 500, so an option that is parsed but not stored is noticed.
        QTest::newRow("everything") << QStringList{"--port",
                                                   "8123",
                                                   "--data",
                                                   "d",
                                                   "--host",
                                                   "::1",
                                                   "--seed",
                                                   "s",
                                                   "--demo-password",
                                                   "p",
                                                   "--enable-faults",
                                                   "--latency-ms",
                                                   "5",
                                                   "--fail-next",
                                                   "2",
                                                   "--fail-status",
                                                   "503",
                                                   "--drop-next",
                                                   "1",
                                                   "--malformed-next",
                                                   "3",
                                                   "--assets",
                                                   "100000",
                                                   "--page-size",
                                                   "250"}
                                    << true;
        QTest::newRow("no data folder") << QStringList{"--port", "1"} << false;
        QTest::newRow("port not a number") << QStringList{"--port", "x", "--data", "d"} << false;
        // Ports have 16 bits, so 65535 is the highest and 70000 must be refused rather than
        // wrapped around to 4464.
        QTest::newRow("port too large") << QStringList{"--port", "70000", "--data", "d"} << false;
        QTest::newRow("failure status not an error")
            << QStringList{"--fail-status", "200", "--data", "d"} << false;
        QTest::newRow("negative count") << QStringList{"--drop-next", "-1", "--data", "d"} << false;
        QTest::newRow("negative register size") << QStringList{"--assets", "-5", "--data", "d"} << false;
        QTest::newRow("empty pages") << QStringList{"--page-size", "0", "--data", "d"} << false;
        // An empty password is refused when given, though leaving the option out is fine: the
        // minimal row then ends with an empty demoPassword.
        QTest::newRow("empty password") << QStringList{"--demo-password", "", "--data", "d"} << false;
        QTest::newRow("unknown option") << QStringList{"--data", "d", "--verbose"} << false;
        QTest::newRow("stray argument") << QStringList{"--data", "d", "extra"} << false;
    }

    void parseArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);

        ServerOptions options;
        QString message;
        const ParseOutcome outcome =
            parseServerOptions(QStringList{"velquin-devserver"} + arguments, &options, &message);
        QCOMPARE(outcome, valid ? ParseOutcome::Ok : ParseOutcome::Error);
        if (!valid) {
            QVERIFY(!message.isEmpty());
            return;
        }
        QCOMPARE(options.dataDir, QStringLiteral("d"));
        // The row's name selects the expected values. Renaming "minimal" would send it to the
        // other branch, and a new valid row would be checked against the values of "everything".
        if (QTest::currentDataTag() == QLatin1String("minimal")) {
            QCOMPARE(options.host, QStringLiteral("127.0.0.1"));
            // Port 0 asks the system for any free port.
            QCOMPARE(options.port, 0);
            QVERIFY(options.demoPassword.isEmpty());
            QVERIFY(!options.enableFaults);
            QCOMPARE(options.faults, FaultSettings{});
            QCOMPARE(options.assets, kDefaultDemoAssets);
            QCOMPARE(options.pageSize, 500);
        } else {
            QCOMPARE(options.port, 8123);
            QCOMPARE(options.host, QStringLiteral("::1"));
            QCOMPARE(options.seed, QStringLiteral("s"));
            QCOMPARE(options.demoPassword, QStringLiteral("p"));
            QVERIFY(options.enableFaults);
            // The values are matched by position: latency 5, fail next 2, fail status 503, drop
            // next 1, malformed next 3, and three left empty. A field inserted before these would
            // shift them.
            QCOMPARE(options.faults, (FaultSettings{5, 2, 503, 1, 3, {}, {}, {}}));
            QCOMPARE(options.assets, 100000);
            QCOMPARE(options.pageSize, 250);
        }
    }

    void programPrintsAddressAndRandomPassword()
    {
        QStringList passwords;
        // Two runs are needed to see that the password changes between starts. Each has its own
        // data folder, program-0 and program-1.
        for (int run = 0; run < 2; ++run) {
            // Local to the loop, so if a check fails and returns early, the destructor kills the
            // program instead of leaving it running.
            QProcess process;
            process.start(VELQUIN_DEVSERVER_EXE,
                          {"--port", "0", "--data", m_server.path(QStringLiteral("program-%1").arg(run))});
            QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
            const QString banner = readBanner(process);

            // The anchor requires the address to be the very first output, and the group captures
            // the port the system chose, which the login below connects to.
            const QRegularExpressionMatch address =
                QRegularExpression(R"(^velquin-devserver listening on http://127\.0\.0\.1:(\d+)\n)")
                    .match(banner);
            QVERIFY2(address.hasMatch(), qPrintable(banner));
            for (const char *login :
                 {"technician@demo.test", "manager@demo.test", "admin@demo.test", "custodian@demo.test"})
                QVERIFY2(banner.contains(QStringLiteral("demo login: %1").arg(login)), qPrintable(banner));
            const QRegularExpressionMatch password =
                QRegularExpression(R"(demo password: (\S+) \(generated at start-up\)\n)").match(banner);
            QVERIFY2(password.hasMatch(), qPrintable(banner));
            passwords.append(password.captured(1));

            const int port = address.captured(1).toInt();
            // Logging in with the captured text proves that the printed password is the one in
            // force.
            const Reply login =
                call(port, "POST", "/api/auth/login", loginBody("custodian", password.captured(1)));
            QCOMPARE(login.status, 200);

            // Asks the program to end instead of killing it, so that a normal exit with code 0 can
            // be demanded.
            process.terminate();
            QVERIFY(process.waitForFinished(15000));
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);
            // Read after the program has ended, so the request log is complete and the two checks
            // for secrets below cover all of it.
            const QByteArray log = process.readAllStandardError();
            QVERIFY2(log.contains("POST /api/auth/login 200"), log.constData());
            QVERIFY(!log.contains(password.captured(1).toUtf8()));
            QVERIFY(!log.contains(login.json().value("token").toString().toUtf8()));
        }
        QVERIFY(passwords.at(0) != passwords.at(1));
        QVERIFY(passwords.at(0).size() >= 12);
    }

    void programWithGivenPassword()
    {
        QProcess process;
        process.start(VELQUIN_DEVSERVER_EXE, {"--data", m_server.path("program-given"), "--demo-password",
                                              "given-secret", "--seed", kSeed});
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
        const QString banner = readBanner(process);
        QVERIFY2(banner.contains("demo password: as given with --demo-password"), qPrintable(banner));
        QVERIFY(!banner.contains("given-secret"));
        const int port = QRegularExpression(R"(:(\d+)\n)").match(banner).captured(1).toInt();
        const Reply login =
            call(port, "POST", "/api/auth/login", loginBody("admin@demo.test", "given-secret"));
        QCOMPARE(login.status, 200);
        // Index 2 is the admin. The id is computed in this process and compared with the one from
        // the other, which shows that --seed reached the generator.
        QCOMPARE(login.json().value("user").toObject().value("id").toString(),
                 generateDemoData(kSeed).users.at(2).id);
        process.terminate();
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitCode(), 0);
    }

    void faultFailNext()
    {
        const Reply set =
            call(m_server.port(), "POST", "/__faults", R"({"fail_next": 2, "fail_status": 503})");
        QCOMPARE(set.status, 200);
        QCOMPARE(set.json().value("fail_next").toInt(), 2);
        // Two failures were requested, so two requests get 503, the third succeeds, and the
        // counter then reads 0.
        for (int i = 0; i < 2; ++i) {
            const Reply failed =
                call(m_server.port(), "GET", "/api/settings", {}, m_server.bearer("technician"));
            QCOMPARE(failed.status, 503);
            QCOMPARE(failed.contentType, QStringLiteral("application/json"));
            QVERIFY(!failed.error().isEmpty());
        }
        QCOMPARE(call(m_server.port(), "GET", "/api/settings", {}, m_server.bearer("technician")).status,
                 200);
        QCOMPARE(call(m_server.port(), "GET", "/__faults").json().value("fail_next").toInt(), 0);
    }

    void faultDropNext()
    {
        QCOMPARE(call(m_server.port(), "POST", "/__faults", R"({"drop_next": 1})").status, 200);
        const Reply dropped =
            call(m_server.port(), "GET", "/api/settings", {}, m_server.bearer("technician"));
        // No HTTP reply arrives at all, so there is no status to compare.
        QVERIFY(!dropped.answered);
        QCOMPARE(call(m_server.port(), "GET", "/api/settings", {}, m_server.bearer("technician")).status,
                 200);
    }

    void faultMalformedNext()
    {
        QCOMPARE(call(m_server.port(), "POST", "/__faults", R"({"malformed_next": 1})").status, 200);
        const Reply broken =
            call(m_server.port(), "POST", "/api/auth/login", loginBody("manager", kPassword));
        // Status and content type look like a success and just the body is damaged, so a client
        // can notice this fault only by parsing.
        QCOMPARE(broken.status, 200);
        QCOMPARE(broken.contentType, QStringLiteral("application/json"));
        QJsonParseError parseError;
        QJsonDocument::fromJson(broken.body, &parseError);
        QVERIFY2(parseError.error != QJsonParseError::NoError, broken.body.constData());

        // The fault was set for one reply, so this one must parse. fromJson overwrites parseError
        // on success too, which makes reusing it correct.
        const Reply whole = call(m_server.port(), "GET", "/api/settings", {}, m_server.bearer("technician"));
        QJsonDocument::fromJson(whole.body, &parseError);
        QCOMPARE(parseError.error, QJsonParseError::NoError);
    }

    void faultLatency()
    {
        QCOMPARE(call(m_server.port(), "POST", "/__faults", R"({"latency_ms": 300})").status, 200);
        for (int i = 0; i < 2; ++i) { // it stays until switched off
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(call(m_server.port(), "GET", "/api/settings", {}, m_server.bearer("technician")).status,
                     200);
            // Sets a lower limit alone. The measured time includes the whole round trip, so an
            // upper limit would fail on a busy machine.
            QVERIFY(timer.elapsed() >= 300);
        }
        // An empty object switches the latency off, so posted settings replace the old ones as a
        // whole, and fields left out return to their defaults.
        QCOMPARE(call(m_server.port(), "POST", "/__faults", "{}").json().value("latency_ms").toInt(), 0);
    }

    void faultPathPrefix()
    {
        QCOMPARE(
            call(m_server.port(), "POST", "/__faults", R"({"fail_next": 1, "path_prefix": "/api/auth/"})")
                .status,
            200);
        // This path lies outside the prefix, so it succeeds and must not use up the one failure,
        // which the login after it still gets.
        QCOMPARE(call(m_server.port(), "GET", "/api/settings", {}, m_server.bearer("technician")).status,
                 200);
        // The request set no fail_status, so this is the default of 500.
        QCOMPARE(call(m_server.port(), "POST", "/api/auth/login", loginBody("manager", kPassword)).status,
                 500);
        QCOMPARE(call(m_server.port(), "POST", "/api/auth/login", loginBody("manager", kPassword)).status,
                 200);
    }

    void faultSettingsRejected_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("negative count") << QByteArray(R"({"fail_next": -1})");
        QTest::newRow("fraction") << QByteArray(R"({"drop_next": 1.5})");
        QTest::newRow("success status") << QByteArray(R"({"fail_next": 1, "fail_status": 200})");
        QTest::newRow("text latency") << QByteArray(R"({"latency_ms": "5"})");
        // A misspelt name must be refused. If it were ignored, a tester would believe that a fault
        // was active.
        QTest::newRow("unknown fault") << QByteArray(R"({"fail_nxt": 1})");
        QTest::newRow("refusal rule not a text") << QByteArray(R"({"refuse_match": 46})");
        QTest::newRow("not JSON") << QByteArray("fail_next=1");
    }

    void faultSettingsRejected()
    {
        QFETCH(QByteArray, body);
        // Sets a value other than the default first. Otherwise a rejected body that reset the
        // settings would look the same as one that left them alone.
        QCOMPARE(call(m_server.port(), "POST", "/__faults", R"({"latency_ms": 1})").status, 200);
        const Reply reply = call(m_server.port(), "POST", "/__faults", body);
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.error().isEmpty());
        FaultSettings unchanged;
        unchanged.latencyMs = 1;
        // Nothing may be applied in part: in {"fail_next": 1, "fail_status": 200} the first field
        // is valid, yet it must not take effect.
        QCOMPARE(m_server->faults().settings(), unchanged);
    }

    void faultControlNeedsFlag()
    {
        ServerOptions options = optionsFor(m_server.path("no-faults"));
        options.enableFaults = false;
        QString error;
        auto server = startServer(options, &error);
        QVERIFY2(server, qPrintable(error));
        const Reply reply = call(server->port(), "POST", "/__faults", R"({"fail_next": 5})");
        // Without the flag the control path answers 404, as an unknown path does, and the settings
        // keep their defaults.
        QCOMPARE(reply.status, 404);
        QCOMPARE(server->faults().settings(), FaultSettings{});
    }

    void faultsFromCommandLine()
    {
        ServerOptions options;
        QString message;
        // Passes fault options without --enable-faults, and they must still work. The seed and
        // password are given as arguments because optionsFor is not used here.
        QCOMPARE(
            parseServerOptions({"velquin-devserver", "--data", m_server.path("cli-faults"), "--seed", kSeed,
                                "--demo-password", kPassword, "--fail-next", "1", "--fail-status", "502"},
                               &options, &message),
            ParseOutcome::Ok);
        auto server = startServer(options, &message);
        QVERIFY2(server, qPrintable(message));
        // The login is correct, so the 502 comes from the injected fault. The same request then
        // succeeds because the count of one is used up.
        const Reply failed = call(server->port(), "POST", "/api/auth/login", loginBody("manager", kPassword));
        QCOMPARE(failed.status, 502);
        QCOMPARE(failed.error(), QStringLiteral("Injected failure"));
        QCOMPARE(call(server->port(), "POST", "/api/auth/login", loginBody("manager", kPassword)).status,
                 200);
    }

private:
    // Shared by all tests. Its path() supplies the folders for the separate servers, so a new test
    // should pick a name not used yet.
    ServerFixture m_server;
};

// The guiless main creates no GUI application, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestDevServer)
#include "tst_devserver.moc"
