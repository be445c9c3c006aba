/*
 * Fixes the wording that users see when something fails. Each table row names an exception kind
 * with its arguments, makeError builds that exception, and one of the text functions under test
 * turns it into a message. errorText gives the plain form, and the network and RFID functions
 * choose a friendly sentence or put a prefix before the text. Both choose by rules in a fixed
 * order, so many rows match two rules on purpose and show which one wins. The last test covers
 * failures that arrive as exception pointers.
 */
#include "core/api_client.h"
#include "core/errors.h"

#include <QtTest>
#include <memory>
#include <stdexcept>

namespace {

// The expected sentences are spelled out here instead of being taken from the code under test, so
// a change of wording there fails until it is repeated here.
const QString kCouldNotConnect = QStringLiteral(
    "Could not connect to the server. Please verify the server is running, the URL is correct, and both "
    "devices are on the same network.");
const QString kTimedOut = QStringLiteral("Connection timed out. The server is taking too long to respond.");
const QString kUnauthorized = QStringLiteral("Session expired or unauthorized. Please log in again.");
// Belongs to an ApiException with status 500, whatever its message says.
const QString kServer500 = QStringLiteral(
    "Internal Server Error. Please verify the database container (PostgreSQL/Redis) is running.");
// Belongs to errors without a status, when their text mentions the database or a server error. It
// differs from the sentence above, so the two rules can be told apart.
const QString kDatabase = QStringLiteral(
    "Database error or Internal Server Error. Please check if the database container is running.");

// The three RFID sentences separate a device without a reader, a reader that is not connected, and
// a failure that did not come through the platform channel.
const QString kNotDetected = QStringLiteral("RFID reader hardware not detected on this device. This feature "
                                            "requires a compatible handheld UHF RFID terminal.");
const QString kNotConnected = QStringLiteral("RFID reader is not connected or initialized. Please ensure the "
                                             "reader hardware is turned on and connected.");
const QString kRfidCouldNotConnect = QStringLiteral(
    "Could not connect to RFID reader. Please ensure you are using a compatible RFID-enabled device.");

// kind: which exception to raise; a and b: its arguments (status or code, then message).
std::shared_ptr<std::exception> makeError(const QString &kind, const QString &a, const QString &b)
{
    // The pointer is to the base class but the object keeps its real type, which the functions
    // under test need in order to tell the kinds apart.
    if (kind == "socket") return std::make_shared<SocketException>(a);
    if (kind == "timeout") return std::make_shared<TimeoutException>(a);
    // A status that is not a number would become 0 without any error, so the api rows have to give
    // digits in a.
    if (kind == "api") return std::make_shared<ApiException>(a.toInt(), b);
    if (kind == "http") return std::make_shared<HttpException>(a);
    if (kind == "format") return std::make_shared<FormatException>(a);
    if (kind == "type") return std::make_shared<TypeError>(a);
    if (kind == "upload") return std::make_shared<UploadException>(a);
    if (kind == "platform") return std::make_shared<PlatformException>(a, b);
    if (kind == "missingPlugin") return std::make_shared<MissingPluginException>(a);
    // The rows write std for this case, but any misspelt kind lands here too and raises a plain
    // runtime_error with a as its text.
    return std::make_shared<std::runtime_error>(a.toStdString());
}

} // namespace

class TestErrorMessages : public QObject {
    Q_OBJECT

private slots:
    void textForms_data();
    void textForms();
    void netMessage_data();
    void netMessage();
    void rfidMessage_data();
    void rfidMessage();
    void caughtFailures();
};

// Covers the plain form of an error: the class name, then its data. A std exception contributes
// only its what() text.
void TestErrorMessages::textForms_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("api") << "api" << "404" << "Asset not found" << "ApiException(404): Asset not found";
    QTest::newRow("api 408") << "api" << "408" << "Request timed out"
        << "ApiException(408): Request timed out";
    // The percent sign comes from the server. If the message were inserted before another
    // QString::arg call, that call would replace %1 inside it.
    QTest::newRow("api message with %1") << "api" << "400" << "bad %1 value"
        << "ApiException(400): bad %1 value";
    QTest::newRow("http") << "http" << "Connection closed" << "" << "HttpException: Connection closed";
    // The two trailing nulls belong to the form and appear although only a code and a message were
    // given.
    QTest::newRow("platform") << "platform" << "E1" << "Boom" << "PlatformException(E1, Boom, null, null)";
    QTest::newRow("std") << "std" << "plain what()" << "" << "plain what()";
    // clang-format on
}

void TestErrorMessages::textForms()
{
    QFETCH(QString, kind);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, text);
    // The temporary pointer lives until the end of the full expression, so the reference passed on
    // stays valid during the call.
    QCOMPARE(errorText(*makeError(kind, a, b)), text);
}

// The exception's type is considered first, and its text only when the type decides nothing. Rows
// that would satisfy a later rule as well guard this order.
void TestErrorMessages::netMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("message");
    // clang-format off
    // Kinds, first match wins.
    QTest::newRow("socket") << "socket" << "Connection refused, host: h, port: 1" << "" << kCouldNotConnect;
    // The text alone would give the database sentence, but the socket type has already decided.
    QTest::newRow("socket mentioning database") << "socket" << "database" << "" << kCouldNotConnect;
    QTest::newRow("timeout") << "timeout" << "Future not completed" << "" << kTimedOut;
    // The 500 in this text is a duration, and the timeout type wins before any search for 500.
    QTest::newRow("timeout mentioning 500") << "timeout" << "after 500 ms" << "" << kTimedOut;
    // 401 and 403 share one sentence, and the server's own message is dropped.
    QTest::newRow("api 401") << "api" << "401" << "Invalid token" << kUnauthorized;
    QTest::newRow("api 403") << "api" << "403" << "Forbidden" << kUnauthorized;
    QTest::newRow("api 500") << "api" << "500" << "anything" << kServer500;
    // Statuses without a sentence of their own show the number and the server's message.
    QTest::newRow("api 502") << "api" << "502" << "Bad Gateway" << "Server Error (502): Bad Gateway";
    QTest::newRow("api 404") << "api" << "404" << "Asset not found" << "Server Error (404): Asset not found";
    // A 408 is still an ApiException, so it keeps its status and does not turn into the timeout
    // sentence. Neither wording of the message changes that.
    QTest::newRow("api 408 head") << "api" << "408" << "Request timed out"
        << "Server Error (408): Request timed out";
    QTest::newRow("api 408 body") << "api" << "408" << "Response timed out"
        << "Server Error (408): Response timed out";
    // The word database is searched for only in errors that are not ApiExceptions, so a server's
    // message is passed on here, as is the refused connection in the next row.
    QTest::newRow("api mentioning database") << "api" << "503" << "database down"
        << "Server Error (503): database down";
    QTest::newRow("api mentioning refused") << "api" << "400" << "connection refused"
        << "Server Error (400): connection refused";
    // The same guard as for %1 above, with the placeholder that a second argument would fill.
    QTest::newRow("api message with %2") << "api" << "418" << "50%2 off" << "Server Error (418): 50%2 off";

    // Text forms, lower-cased.
    QTest::newRow("text socketexception") << "std" << "SocketException: OS Error" << "" << kCouldNotConnect;
    // Neither the kind nor the capitals matter at this stage; only the lower-cased text is
    // searched.
    QTest::newRow("text connection refused") << "http" << "Connection Refused by peer" << ""
        << kCouldNotConnect;
    QTest::newRow("text host lookup") << "std" << "Failed HOST LOOKUP: 'x'" << "" << kCouldNotConnect;
    QTest::newRow("text failed to connect") << "upload" << "Failed to connect" << "" << kCouldNotConnect;
    // Both text rules match, and the connection rule is tried first.
    QTest::newRow("text connect before database") << "std" << "database: connection refused" << ""
        << kCouldNotConnect;
    QTest::newRow("text database") << "std" << "Database is locked" << "" << kDatabase;
    QTest::newRow("text db connection") << "upload" << "DB Connection lost" << "" << kDatabase;
    QTest::newRow("text postgres") << "std" << "PostgreSQL said no" << "" << kDatabase;
    QTest::newRow("text prisma") << "http" << "Prisma client error" << "" << kDatabase;
    // A bare 500 anywhere in the text is enough here, unlike in the timeout row, because an upload
    // error has no rule of its own.
    QTest::newRow("text 500") << "upload" << "Upload failed with 500" << "" << kDatabase;
    QTest::newRow("text internal server error") << "std" << "Internal Server Error" << "" << kDatabase;

    // Anything else keeps its text form, case as it was.
    QTest::newRow("http closed") << "http" << "Connection closed before full header was received" << ""
        << "Connection failed: HttpException: Connection closed before full header was received";
    // The fallback puts a prefix before the same form that errorText returns, class name included.
    QTest::newRow("format") << "format" << "Bad JSON" << "" << "Connection failed: FormatException: Bad JSON";
    QTest::newRow("type") << "type" << "id is not a String" << ""
        << "Connection failed: TypeError: id is not a String";
    QTest::newRow("platform") << "platform" << "E" << "Oops"
        << "Connection failed: PlatformException(E, Oops, null, null)";
    // Lower-casing serves the search only, so the capitals survive in the message.
    QTest::newRow("std") << "std" << "Mixed Case" << "" << "Connection failed: Mixed Case";
    // clang-format on
}

void TestErrorMessages::netMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, message);
    QCOMPARE(getFriendlyNetErrorMessage(*makeError(kind, a, b)), message);
}

// The rules are numbered in the order they apply. The name of the missing plug-in is looked for
// first, in any kind of error; after that, errors from the platform channel and all others go
// separate ways.
void TestErrorMessages::rfidMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("message");
    // clang-format off
    // 1. The missing-plug-in error, or its name in the text.
    QTest::newRow("missing plugin") << "missingPlugin" << "No implementation found for method connect" << ""
        << kNotDetected;
    QTest::newRow("missing plugin text") << "std" << "MissingPluginException(x)" << "" << kNotDetected;
    // The name sits in the message of a platform error and starts with a small m, so the search
    // covers the whole text and ignores case.
    QTest::newRow("missing plugin in platform text") << "platform" << "E" << "wrapped missingPluginException"
        << kNotDetected;
    // 2. Not a platform-channel error.
    QTest::newRow("other null reference") << "std" << "Attempt to invoke virtual method" << ""
        << kNotDetected;
    // A null reference counts as missing hardware even when it arrives as a socket error, and
    // capitals make no difference.
    QTest::newRow("other null object") << "socket" << "on a NULL OBJECT REFERENCE" << "" << kNotDetected;
    QTest::newRow("other npe") << "std" << "java.lang.NullPointerException" << "" << kNotDetected;
    QTest::newRow("other") << "std" << "boom" << "" << kRfidCouldNotConnect;
    // Not found means a disconnected reader only in platform errors. A timeout with the same words
    // gets the general sentence.
    QTest::newRow("other not found") << "timeout" << "reader not found" << "" << kRfidCouldNotConnect;
    // 3. The missing-plug-in code.
    QTest::newRow("code missing plugin") << "platform" << "MissingPluginException" << "x" << kNotDetected;
    // 4. "No implementation found" in the message, case as sent.
    QTest::newRow("no implementation") << "platform" << "ERR" << "No implementation found for method x"
        << kNotDetected;
    // Unlike the other searches this one respects case, so the small n leaves the text to the last
    // rule.
    QTest::newRow("no implementation lower case") << "platform" << "ERR" << "no implementation found"
        << "RFID Hardware Error: no implementation found";
    // 5. Not connected.
    QTest::newRow("no reader") << "platform" << "ERR" << "No reader attached" << kNotConnected;
    QTest::newRow("not found") << "platform" << "ERR" << "Device NOT FOUND" << kNotConnected;
    // The code alone decides here, since there is no message to search.
    QTest::newRow("unavailable code") << "platform" << "UNAVAILABLE" << QString() << kNotConnected;
    QTest::newRow("failed to connect") << "platform" << "CONNECT" << "Failed to connect" << kNotConnected;
    // Matches the rule for null references too, and shows that the test for a disconnected reader
    // comes first.
    QTest::newRow("not connected before npe") << "platform" << "ERR"
        << "NullPointerException: reader not found" << kNotConnected;
    // 6. Native null references.
    QTest::newRow("platform null reference") << "platform" << "ERR"
        << "Attempt to invoke virtual method on a null object reference" << kNotDetected;
    // The name stands in the code and the message is null, so the search cannot be limited to the
    // message.
    QTest::newRow("platform npe") << "platform" << "NullPointerException" << QString() << kNotDetected;
    // 7. Anything else.
    QTest::newRow("hardware error") << "platform" << "WRITE_FAILED" << "Tag locked"
        << "RFID Hardware Error: Tag locked";
    // The underscore keeps NO_READER from matching "no reader", so it falls through to the last
    // rule. Without a message, that rule shows the whole text form, where the null message prints
    // as null.
    QTest::newRow("hardware error without message") << "platform" << "NO_READER" << QString()
        << "RFID Hardware Error: PlatformException(NO_READER, null, null, null)";
    // clang-format on
}

void TestErrorMessages::rfidMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, message);
    QCOMPARE(getFriendlyRfidErrorMessage(*makeError(kind, a, b)), message);
}

// A failure kept as an exception pointer reads as the exception it holds; one of no exception type at all
// still gets a text instead of escaping.
void TestErrorMessages::caughtFailures()
{
    const ApiException api(503, "maintenance");
    // The pointer holds a copy of the exception, so both forms must give equal texts for the same
    // status and message.
    const std::exception_ptr held = std::make_exception_ptr(api);
    QCOMPARE(errorText(held), errorText(api));
    QCOMPARE(getFriendlyNetErrorMessage(held), getFriendlyNetErrorMessage(api));

    // An int does not derive from std::exception, so a handler for that type alone would let it
    // through. It has to read like a runtime_error with the text "unknown error".
    const std::exception_ptr odd = std::make_exception_ptr(42);
    QCOMPARE(errorText(odd), QString("unknown error"));
    QCOMPARE(getFriendlyNetErrorMessage(odd),
             getFriendlyNetErrorMessage(std::runtime_error("unknown error")));
}

QTEST_GUILESS_MAIN(TestErrorMessages)
#include "tst_error_messages.moc"
