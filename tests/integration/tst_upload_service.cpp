/*
 * Runs photo and document uploads through `UploadService` and checks both ends: the request the
 * server recorded, and the address or typed exception the caller gets. Typically a test scripts
 * the upload route, creates a file with `writeFile`, drives the coroutine to its end with
 * `awaitTask` and inspects the outcome. The server is new for each test, while the temporary
 * folder is shared by all of them. The reply limit is static state of the service, so `cleanup`
 * restores it.
 */
#include "core/api_client.h"
#include "core/upload_service.h"
#include "providers/app_state.h"
#include "support/await_task.h"
#include "support/test_http_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

// Lets the tables of failing and slow replies hold whole scripted responses.
Q_DECLARE_METATYPE(ScriptedResponse)

// Photo and document uploads against a real HTTP server on the loopback interface.
class TestUploadService : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A `QTemporaryDir` reports a failed creation only through `isValid`. Without this check
        // the failure would first show up in `writeFile`, which ends the program.
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpServer>();
    }

    void cleanup()
    {
        // The limit belongs to the class, not to one instance. Left at the 300 ms of
        // `slowReplyTimesOut`, it would apply to the tests that follow.
        UploadService::resetReplyLimit();
        m_server.reset();
    }

    // The content type is derived from the last extension, whatever its case. A missing or
    // unlisted extension gives `image/jpeg`.
    void sendsTheFileAsAMultipartForm_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("upper-case JPG") << "IMG_0001.JPG"
                                        << "image/jpeg";
        QTest::newRow("upper-case PDF") << "report.PDF"
                                        << "application/pdf";
        QTest::newRow("png") << "shot.png"
                             << "image/png";
        QTest::newRow("webp") << "shot.webp"
                              << "image/webp";
        QTest::newRow("gif") << "anim.Gif"
                             << "image/gif";
        QTest::newRow("doc") << "memo.doc"
                             << "application/msword";
        QTest::newRow("docx") << "memo.docx"
                              << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        QTest::newRow("txt") << "notes.txt"
                             << "text/plain";
        QTest::newRow("jpeg") << "photo.jpeg"
                              << "image/jpeg";
        QTest::newRow("no extension") << "scan"
                                      << "image/jpeg";
        // Only ".gz" counts, and it is not a listed type, so the result is the fallback and not
        // `application/pdf`.
        QTest::newRow("last extension counts") << "backup.pdf.gz"
                                               << "image/jpeg";
        QTest::newRow("non-ASCII name") << "Büro-Foto.png"
                                        << "image/png";
    }

    void sendsTheFileAsAMultipartForm()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, contentType);
        // The explicit length is needed because of the embedded NUL, at which the constructor
        // would otherwise stop after 12 bytes. The 40 bytes are the 39 written ones and the
        // literal's closing NUL. The line breaks and dashes imitate a multipart delimiter, which
        // must not end the part early.
        QByteArray content("\xff\xd8\xff\xe0 binary \0 bytes\r\n--not-a-boundary\r\n", 40);
        // Brings the file to 100040 bytes, all of which are compared at the end.
        content += QByteArray(100000, 'x');
        const QString path = writeFile(fileName, content);
        m_server->on("POST", "/api/uploads",
                     ScriptedResponse::json(QJsonObject{{"url", "/uploads/a/1.jpg"}}));

        const auto outcome =
            awaitTask(UploadService(m_server->baseUrl(), "tok-9").uploadPhoto(path, "assets"));
        AWAIT_COMPARE(outcome, QString("/uploads/a/1.jpg"));

        const RecordedRequest request = m_server->lastRequest();
        QCOMPARE(request.method, QString("POST"));
        QCOMPARE(request.path, QString("/api/uploads"));
        // Only the start is compared, since the boundary itself is up to the sender.
        QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(request.header("Authorization"), QString("Bearer tok-9"));
        QCOMPARE(request.header("ngrok-skip-browser-warning"), QString("true"));
        QCOMPARE(request.fields.value("subdir"), QString("assets"));
        QVERIFY(request.files.contains("file"));
        const UploadedFile file = request.files.value("file");
        QCOMPARE(file.filename, fileName);
        QCOMPARE(file.contentType, contentType);
        QCOMPARE(file.content, content);
    }

    void noAuthorizationWithoutAToken()
    {
        const QString path = writeFile("a.jpg", "jpeg");
        m_server->on("POST", "/api/uploads", ScriptedResponse::json(QJsonObject{{"url", "u"}}));
        // The address ends in a slash here. The upload must still reach "/api/uploads" without a
        // doubled slash, or the scripted route would not answer.
        const auto outcome = awaitTask(
            UploadService(m_server->baseUrl() + "/", std::nullopt).uploadPhoto(path, "work-orders"));
        AWAIT_COMPARE(outcome, QString("u"));
        QVERIFY(!m_server->lastRequest().hasHeader("Authorization"));
        QCOMPARE(m_server->lastRequest().fields.value("subdir"), QString("work-orders"));
    }

    // A quote or line break in the name cannot end the part's header early.
    void fileNameCannotBreakThePartHeader()
    {
        // Such a name can exist on Unix file systems, where only the slash and NUL are ruled out.
        const QString path = writeFile("we\"ird\nname.jpg", "jpeg");
        m_server->on("POST", "/api/uploads", ScriptedResponse::json(QJsonObject{{"url", "u"}}));
        const auto outcome = awaitTask(UploadService(m_server->baseUrl(), "t").uploadPhoto(path, "assets"));
        AWAIT_COMPARE(outcome, QString("u"));
        const UploadedFile file = m_server->lastRequest().files.value("file");
        // The quote becomes %22. The single line feed becomes %0D%0A, since line breaks are
        // normalised to CR LF before they are escaped.
        QCOMPARE(file.filename, QString("we%22ird%0D%0Aname.jpg"));
        QCOMPARE(file.contentType, QString("image/jpeg"));
        QCOMPARE(file.content, QByteArray("jpeg"));
    }

    void replyIsDecodedWithItsCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        // The letter é is the two bytes C3 A9 in UTF-8 and the single byte E9 in Latin-1. All rows
        // must give the same address, so a wrong choice of charset shows up as a different text.
        QTest::newRow("none declared: UTF-8")
            << QByteArray("application/json") << QByteArray("{\"url\": \"/uploads/caf\xc3\xa9.jpg\"}");
        QTest::newRow("utf-8") << QByteArray("application/json; charset=utf-8")
                               << QByteArray("{\"url\": \"/uploads/caf\xc3\xa9.jpg\"}");
        // The charset is in quotes, which are part of the header syntax and must be removed before
        // the name is looked up.
        QTest::newRow("latin-1, quoted") << QByteArray("application/json; charset=\"ISO-8859-1\"")
                                         << QByteArray("{\"url\": \"/uploads/caf\xe9.jpg\"}");
    }

    void replyIsDecodedWithItsCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        // The status is 201, so success is not limited to 200.
        m_server->on("POST", "/api/uploads", ScriptedResponse::text(201, body, contentType));
        const auto outcome =
            awaitTask(UploadService(m_server->baseUrl(), "t").uploadPhoto(writeFile("a.jpg", "x"), "assets"));
        AWAIT_COMPARE(outcome, QString("/uploads/café.jpg"));
    }

    // The server's own message is used only if the body can be decoded, is a JSON object and has a
    // text as `error`. In all other cases the message is built from the status, and trouble with
    // reading the body must not hide the failed upload.
    void failedStatusesRaiseTheirMessage_data()
    {
        QTest::addColumn<ScriptedResponse>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("413 with a JSON error")
            << ScriptedResponse::json(QJsonObject{{"error", "File too large"}}, 413) << "File too large";
        QTest::newRow("502 with an HTML body")
            << ScriptedResponse::text(502, "<html><body>Bad Gateway</body></html>", "text/html")
            << "Upload failed: HTTP 502";
        QTest::newRow("500 without an error member")
            << ScriptedResponse::json(QJsonObject{{"message", "x"}}, 500) << "Upload failed: HTTP 500";
        QTest::newRow("400 with an error that is not a text")
            << ScriptedResponse::json(QJsonObject{{"error", QJsonObject{{"code", 1}}}}, 400)
            << "Upload failed: HTTP 400";
        QTest::newRow("403 with a JSON list")
            << ScriptedResponse::json(QJsonArray{"error"}, 403) << "Upload failed: HTTP 403";
        QTest::newRow("404 empty") << ScriptedResponse::empty(404) << "Upload failed: HTTP 404";
        QTest::newRow("422 error in latin-1") << ScriptedResponse::text(422, "{\"error\": \"D\xe9j\xe0 vu\"}",
                                                                        "application/json; charset=latin1")
                                              << "Déjà vu";
        // The byte FF cannot occur in UTF-8. With a success status an undecodable body is a format
        // error, but here the status takes precedence.
        QTest::newRow("500 error in invalid UTF-8")
            << ScriptedResponse::text(500, "{\"error\": \"\xff\"}", "application/json")
            << "Upload failed: HTTP 500";
        QTest::newRow("507 with an unknown charset")
            << ScriptedResponse::text(507, "{\"error\": \"x\"}", "application/json; charset=no-such-set")
            << "Upload failed: HTTP 507";
        // If the redirect were followed, the request would reach the route for "/api/elsewhere",
        // which answers with success. The upload would then return "wrong" instead of failing, and
        // the server would count two requests.
        ScriptedResponse redirect = ScriptedResponse::empty(302);
        redirect.headers = {{"Location", "/api/elsewhere"}};
        QTest::newRow("302 is not followed") << redirect << "Upload failed: HTTP 302";
    }

    void failedStatusesRaiseTheirMessage()
    {
        QFETCH(ScriptedResponse, reply);
        QFETCH(QString, message);
        m_server->on("POST", "/api/uploads", reply);
        m_server->on("GET", "/api/elsewhere", ScriptedResponse::json(QJsonObject{{"url", "wrong"}}));
        const auto outcome =
            awaitTask(UploadService(m_server->baseUrl(), "t").uploadPhoto(writeFile("a.jpg", "x"), "assets"));
        const auto error = outcome.errorAs<UploadException>();
        QVERIFY2(error, qPrintable("not an upload error: " + outcome.describe()));
        QCOMPARE(error->message(), message);
        // The text form adds the prefix "Exception: ", while `message()` gives the bare text for
        // display.
        QCOMPARE(error->toString(), "Exception: " + message);
        QCOMPARE(m_server->requestCount(), 1);
    }

    // These bodies are all valid JSON; what is wrong is the shape. That is kept apart from bodies
    // that cannot be read as JSON, which raise `FormatException`.
    void successWithoutATextUrlIsATypeError_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no url") << QByteArray("{\"path\": \"/uploads/x\"}");
        QTest::newRow("url null") << QByteArray("{\"url\": null}");
        QTest::newRow("url a number") << QByteArray("{\"url\": 5}");
        QTest::newRow("a list") << QByteArray("[{\"url\": \"x\"}]");
        // A lone string is a complete JSON text, so it belongs here and not among the format
        // errors.
        QTest::newRow("a bare text") << QByteArray("\"/uploads/x\"");
    }

    void successWithoutATextUrlIsATypeError()
    {
        QFETCH(QByteArray, body);
        m_server->on("POST", "/api/uploads", ScriptedResponse::text(200, body, "application/json"));
        const auto outcome =
            awaitTask(UploadService(m_server->baseUrl(), "t").uploadPhoto(writeFile("a.jpg", "x"), "assets"));
        QVERIFY2(outcome.errorAs<TypeError>(), qPrintable("not a type error: " + outcome.describe()));
    }

    void successThatIsNotJsonTextIsAFormatError_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("HTML") << QByteArray("text/html") << QByteArray("<html>ok</html>");
        QTest::newRow("empty") << QByteArray("application/json") << QByteArray();
        // C3 opens a two-byte sequence, but the closing quote follows it, so the decoding fails
        // before any JSON is read.
        QTest::newRow("invalid UTF-8") << QByteArray("application/json") << QByteArray("{\"url\": \"\xc3\"}");
        // The body would be fine as UTF-8. An unknown charset must not be replaced by a guess when
        // the upload is reported as successful.
        QTest::newRow("unknown charset")
            << QByteArray("application/json; charset=no-such-set") << QByteArray("{\"url\": \"x\"}");
    }

    void successThatIsNotJsonTextIsAFormatError()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        m_server->on("POST", "/api/uploads", ScriptedResponse::text(200, body, contentType));
        const auto outcome =
            awaitTask(UploadService(m_server->baseUrl(), "t").uploadPhoto(writeFile("a.jpg", "x"), "assets"));
        QVERIFY2(outcome.errorAs<FormatException>(), qPrintable("not a format error: " + outcome.describe()));
    }

    void slowReplyTimesOut_data()
    {
        QTest::addColumn<ScriptedResponse>("reply");
        ScriptedResponse noHead = ScriptedResponse::json(QJsonObject{{"url", "late"}});
        // Far beyond the 300 ms limit set in the test, so the reply cannot win the race even on a
        // slow machine.
        noHead.delayBeforeHead = 5s;
        QTest::newRow("no head") << noHead;
        ScriptedResponse stalledBody = ScriptedResponse::json(QJsonObject{{"url", "/uploads/late.jpg"}});
        // The head and 4 bytes of the body arrive in time and then nothing more. The row shows
        // that the limit also covers reading the body, not just the wait for the head.
        stalledBody.stallAfterBytes = 4;
        stalledBody.stall = 5s;
        QTest::newRow("body stalls after the head") << stalledBody;
    }

    void slowReplyTimesOut()
    {
        QFETCH(ScriptedResponse, reply);
        // Must be set before the upload starts; `cleanup` takes it back even when a check below
        // fails.
        UploadService::setReplyLimit(300ms);
        m_server->on("POST", "/api/uploads", reply);
        const auto outcome =
            awaitTask(UploadService(m_server->baseUrl(), "t").uploadPhoto(writeFile("a.jpg", "x"), "assets"));
        const auto error = outcome.errorAs<UploadException>();
        QVERIFY2(error, qPrintable("not an upload error: " + outcome.describe()));
        QCOMPARE(error->message(), QString("Upload timed out"));
    }

    void noServerAddressSendsNothing()
    {
        const auto outcome =
            awaitTask(UploadService(QString(), "t").uploadPhoto(writeFile("a.jpg", "x"), "assets"));
        const auto error = outcome.errorAs<UploadException>();
        QVERIFY2(error, qPrintable(outcome.describe()));
        QCOMPARE(error->message(), QString("Server URL is not set"));
        // The missing address is noticed before anything is sent, although a server is running in
        // this test.
        QCOMPARE(m_server->requestCount(), 0);
    }

    void unreadableFileFailsWithTheFileSystemError_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // Qt Test builds this table before it calls `init`, which works because `m_dir` is created
        // with the test object. No other test may write a file of this name, as the folder is
        // shared.
        QTest::newRow("missing") << m_dir.filePath("nothing-here.jpg") << "No such file or directory";
        QTest::newRow("a folder") << m_dir.path() << "Is a directory";
    }

    void unreadableFileFailsWithTheFileSystemError()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        const auto outcome = awaitTask(UploadService(m_server->baseUrl(), "t").uploadPhoto(path, "assets"));
        const auto error = outcome.errorAs<FileSystemException>();
        QVERIFY2(error, qPrintable(outcome.describe()));
        QCOMPARE(error->path(), path);
        QCOMPARE(error->osError(), reason);
        // Only the start is compared, as the rest of the text carries the system's error.
        QVERIFY(error->toString().startsWith("FileSystemException: Cannot open file, path = '" + path + "'"));
        QCOMPARE(m_server->requestCount(), 0);
    }

    void unreachableServerIsASocketError()
    {
        // Nothing listens on this port, so the connection itself fails. That is a
        // `SocketException`, unlike the next test, where the connection is made and then closed
        // without a reply.
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort());
        const auto outcome =
            awaitTask(UploadService(base, "t").uploadPhoto(writeFile("a.jpg", "x"), "assets"));
        QVERIFY2(outcome.errorAs<SocketException>(), qPrintable(outcome.describe()));
    }

    void droppedConnectionIsAnHttpError()
    {
        m_server->on("POST", "/api/uploads", ScriptedResponse::dropped());
        const auto outcome =
            awaitTask(UploadService(m_server->baseUrl(), "t").uploadPhoto(writeFile("a.jpg", "x"), "assets"));
        QVERIFY2(outcome.errorAs<HttpException>(), qPrintable(outcome.describe()));
    }

    // `AppState` is one shared instance, so the test goes through both states in turn: signed in
    // first, then signed out with no server address.
    void builtFromTheSharedState()
    {
        AppState::instance().setServerUrl(m_server->baseUrl() + "/");
        AppState::instance().setAuthState(AuthState::authenticated("tok-s", "u-1", "jo", "technician", {}));
        const UploadService service = AppState::instance().uploadService();
        // The slash added above is gone: the address is stored or handed over without it.
        QCOMPARE(service.baseUrl(), m_server->baseUrl());
        QCOMPARE(service.token(), std::optional<QString>("tok-s"));

        AppState::instance().setAuthState(AuthState());
        AppState::instance().setServerUrl(std::nullopt);
        const UploadService loggedOut = AppState::instance().uploadService();
        // An unset address becomes an empty string, the case that `noServerAddressSendsNothing`
        // covers, while a missing token stays `nullopt`.
        QCOMPARE(loggedOut.baseUrl(), QString());
        QCOMPARE(loggedOut.token(), std::nullopt);
    }

private:
    // Returns the full path of the new file. The `QFile` is closed when the function returns, so
    // the content is on its way to disk before an upload reads it. An existing file of the same
    // name is overwritten, which lets many tests use "a.jpg".
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(m_dir.filePath(name));
        // A short write counts as a failure too. `qFatal` ends the whole program, because a test
        // run on a missing or partial file would give misleading results.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write the test file %s", qPrintable(file.fileName()));
        return file.fileName();
    }

    // Lives as long as the test object and removes the folder with its files when destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpServer> m_server;
};

QTEST_GUILESS_MAIN(TestUploadService)
#include "tst_upload_service.moc"
