/*
 * Uploads files to a running development server and reads them back, then tries folder names and
 * paths that have to be turned away. The server stores a file under 32 hex digits and an
 * extension, so the tests take its address from the reply instead of predicting it. Refused
 * uploads are checked on disk as well, by listing the server's folder before and after. One server
 * and one folder last for the whole class and earlier files stay there, so each row compares with
 * a listing of its own.
 */
#include "server.h"
#include "test_client.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("uploads password 1");

// Every file below the folder, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden entries are included so that a file written below a folder such as .ssh would show
    // up. Folders themselves are not listed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order, and refused() compares two listings element by element.
    files.sort();
    return files;
}

} // namespace

class TestDevServerUploads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        // Ten assets are enough, as no test here looks at the register's records.
        QVERIFY2(m_server.start(demoOptions("uploads-seed", kPassword, 10), {"technician"}, &error),
                 qPrintable(error));
    }

    void cleanupTestCase() { m_server.stop(); }

    // A stored file comes back under the returned URL, without a token, with a type from its extension.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("subdir");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("contentType");
        // The upper-case ending has to come back in lower case, both in the stored name and in the
        // choice of type.
        QTest::newRow("photo") << "assets"
                               << "IMG_0001.JPG"
                               << "jpg"
                               << "image/jpeg";
        QTest::newRow("webp") << "work-orders"
                              << "Photo_1717.webp"
                              << "webp"
                              << "image/webp";
        QTest::newRow("document") << "maintenance"
                                  << "report.PDF"
                                  << "pdf"
                                  << "application/pdf";
        // HTML gets the neutral .bin ending and a binary type, so that a browser opening the
        // address does not show it as a page. A name without an ending is treated alike.
        QTest::newRow("page kept opaque") << "assets"
                                          << "page.html"
                                          << "bin"
                                          << "application/octet-stream";
        QTest::newRow("no extension") << "assets"
                                      << "blob"
                                      << "bin"
                                      << "application/octet-stream";
        // Of the sent name only the ending survives; the file still has to land directly in
        // assets.
        QTest::newRow("name with a path") << "assets"
                                          << "../../evil.png"
                                          << "png"
                                          << "image/png";
    }

    void roundTrip()
    {
        QFETCH(QString, subdir);
        QFETCH(QString, fileName);
        QFETCH(QString, extension);
        QFETCH(QString, contentType);
        // Every row sends these PNG-like bytes, the PDF and the JPEG too, so the expected type can
        // only come from the name.
        static const char bytes[] = "\x89PNG\r\n\x1a\n\0\xff binary";
        // The explicit length keeps the zero byte in the middle and drops only the closing one: 17
        // of 18 bytes. Measured as a C string, the content would end after 8.
        QByteArray content(bytes, sizeof bytes - 1);
        // Makes the content differ from row to row, so that a file from another row would not pass
        // for this one.
        content += QTest::currentDataTag();

        const Reply reply = upload(m_server.port(), m_server.bearer("technician"), subdir, fileName, content);
        QCOMPARE(reply.status, 200);
        const QString url = reply.json().value("url").toString();
        // The group captures the path without scheme, host and port, for the disk check and the
        // download below. The folder is escaped because it becomes part of a pattern.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:%1(/uploads/%2/[0-9a-f]{32}\\.%3)$")
                                   .arg(m_server.port())
                                   .arg(QRegularExpression::escape(subdir), extension))
                .match(url);
        QVERIFY2(match.hasMatch(), qPrintable(url));
        QVERIFY(
            QFile::exists(m_server->uploadsDir() + match.captured(1).mid(QStringLiteral("/uploads").size())));

        // No token is passed: anyone holding the address can fetch the file.
        const Reply served = call(m_server.port(), "GET", match.captured(1));
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body, content);
        QCOMPARE(served.contentType, contentType);
        // Tells browsers to keep to the declared type, without which the .bin answer for an HTML
        // file could still be guessed to be a page.
        QCOMPARE(served.headers.value("x-content-type-options"), QStringLiteral("nosniff"));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("subdir");   // empty: no such part
        QTest::addColumn<QString>("fileName"); // empty: no file part
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::newRow("parent folder") << "../outside"
                                       << "a.jpg" << 10 << true << 400;
        QTest::newRow("nested folder") << "assets/deeper"
                                       << "a.jpg" << 10 << true << 400;
        QTest::newRow("dot folder") << ".."
                                    << "a.jpg" << 10 << true << 400;
        QTest::newRow("hidden folder") << ".ssh"
                                       << "a.jpg" << 10 << true << 400;
        QTest::newRow("absolute folder") << "/tmp"
                                         << "a.jpg" << 10 << true << 400;
        // Form fields are not percent-encoded, so these are six literal characters, and they have
        // to be refused as they stand.
        QTest::newRow("encoded dots") << "%2e%2e"
                                      << "a.jpg" << 10 << true << 400;
        QTest::newRow("folder name too long") << QString(65, 'a') << "a.jpg" << 10 << true << 400;
        QTest::newRow("no folder") << ""
                                   << "a.jpg" << 10 << true << 400;
        QTest::newRow("no file") << "assets"
                                 << "" << 0 << true << 400;
        // 20 MiB plus one byte, 20971521, so the upload is over the limit by the smallest amount.
        QTest::newRow("too large") << "assets"
                                   << "big.jpg" << 20 * 1024 * 1024 + 1 << true << 413;
        // Folder, name and size are all acceptable here, which leaves the token as the only reason
        // to refuse.
        QTest::newRow("no token") << "assets"
                                  << "a.jpg" << 10 << false << 401;
    }

    void refused()
    {
        QFETCH(QString, subdir);
        QFETCH(QString, fileName);
        QFETCH(int, size);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        // Lists the server's whole folder and not just its uploads, since a name such as
        // ../outside would lead out of the latter.
        const QStringList before = filesBelow(m_server.folder());
        const Reply reply = upload(m_server.port(), withToken ? m_server.bearer("technician") : QString(),
                                   subdir, fileName, QByteArray(size, 'x'));
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.error().isEmpty());
        if (status == 413) QCOMPARE(reply.error(), QStringLiteral("File too large"));
        QCOMPARE(filesBelow(m_server.folder()), before);
    }

    // The body is valid JSON with an acceptable folder and a token, so only its format can be the
    // reason for the 400.
    void notMultipart()
    {
        const Reply reply = call(m_server.port(), "POST", "/api/uploads", R"({"subdir": "assets"})",
                                 m_server.bearer("technician"));
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.error().isEmpty());
    }

    // Only stored uploads are served: nothing else of the data folder can be reached by a path.
    void servesNothingElse_data()
    {
        // Each path gets the same 404, whether it points at a real file outside the uploads, at a
        // folder or at nothing.
        QTest::addColumn<QString>("path");
        QTest::newRow("register") << "/uploads/../register.db";
        QTest::newRow("users, two levels") << "/uploads/assets/../../users.json";
        QTest::newRow("encoded dots") << "/uploads/%2e%2e/users.json";
        QTest::newRow("encoded slash") << "/uploads/assets%2f..%2f..%2fusers.json";
        // The name has the form of a stored one, so it is refused for not existing and not for its
        // shape.
        QTest::newRow("unknown file") << "/uploads/assets/0123456789abcdef0123456789abcdef.jpg";
        QTest::newRow("folder itself") << "/uploads/assets";
    }

    void servesNothingElse()
    {
        QFETCH(QString, path);
        // Makes sure that uploads/assets exists, so the folder row asks for a real folder and the
        // paths through assets pass a real one.
        QVERIFY(upload(m_server.port(), m_server.bearer("technician"), "assets", "a.jpg", "x").status == 200);
        const Reply reply = call(m_server.port(), "GET", path);
        QCOMPARE(reply.status, 404);
        // A second check on the content: these words would give away the users file, or the
        // database, whose format begins with "SQLite format 3".
        QVERIFY(!reply.body.contains("password_hash"));
        QVERIFY(!reply.body.contains("SQLite"));
    }

private:
    ServerFixture m_server;
};

QTEST_GUILESS_MAIN(TestDevServerUploads)
#include "tst_devserver_uploads.moc"
