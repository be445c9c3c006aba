/*
 * Turns a caught exception into a sentence for the user, with one set of rules for network
 * failures and another for the RFID reader. Each set tests the exception's type and also searches
 * its lower-cased text, so a failure that arrives under another type is still recognised by its
 * wording. The first match wins, which makes the order of the tests part of the behaviour. A
 * failure that matches nothing gets a general sentence.
 */
#include "core/api_client.h"
#include "core/errors.h"

#include <stdexcept>

namespace {

const QString kCouldNotConnect = QStringLiteral(
    "Could not connect to the server. Please verify the server is running, the URL is correct, and both "
    "devices are on the same network.");
const QString kReaderNotDetected = QStringLiteral(
    "RFID reader hardware not detected on this device. This feature requires a compatible handheld UHF RFID "
    "terminal.");
const QString kReaderNotConnected = QStringLiteral(
    "RFID reader is not connected or initialized. Please ensure the reader hardware is turned on and "
    "connected.");

// The search is case-sensitive and callers pass lower-cased text, so needles must be written in
// lower case.
bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle))) return true;
    }
    return false;
}

} // namespace

QString getFriendlyNetErrorMessage(const std::exception &error)
{
    if (dynamic_cast<const SocketException *>(&error)) return kCouldNotConnect;
    if (dynamic_cast<const TimeoutException *>(&error))
        return QStringLiteral("Connection timed out. The server is taking too long to respond.");
    if (const auto *api = dynamic_cast<const ApiException *>(&error)) {
        if (api->statusCode() == 401 || api->statusCode() == 403)
            return QStringLiteral("Session expired or unauthorized. Please log in again.");
        if (api->statusCode() == 500)
            return QStringLiteral(
                "Internal Server Error. Please verify the database container (PostgreSQL/Redis) is running.");
        // The status goes in first and the message last, so a percent sign followed by a digit in
        // the server's message is not taken for a placeholder.
        return QStringLiteral("Server Error (%1): %2").arg(api->statusCode()).arg(api->message());
    }
    const QString text = errorText(error);
    const QString lower = text.toLower();
    // Tested before the database words, so a text such as "postgres: connection refused" is
    // reported as a connection problem.
    if (containsAny(lower, {"socketexception", "connection refused", "host lookup", "failed to connect"}))
        return kCouldNotConnect;
    if (containsAny(lower,
                    {"database", "db connection", "postgres", "prisma", "500", "internal server error"}))
        return QStringLiteral(
            "Database error or Internal Server Error. Please check if the database container is running.");
    return QStringLiteral("Connection failed: ") + text;
}

// The pointer must hold an exception, since rethrowing is the only way to look inside it. A
// standard exception goes to the overload above while it is still being handled, so the reference
// stays valid.
QString getFriendlyNetErrorMessage(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return getFriendlyNetErrorMessage(error);
    } catch (...) {
    }
    return getFriendlyNetErrorMessage(std::runtime_error("unknown error"));
}

QString getFriendlyRfidErrorMessage(const std::exception &error)
{
    const QString text = errorText(error);
    const QString lower = text.toLower();
    // The text test also catches an error of another type that merely quotes the exception's name.
    if (dynamic_cast<const MissingPluginException *>(&error) ||
        lower.contains(QLatin1String("missingpluginexception")))
        return kReaderNotDetected;
    const auto *platform = dynamic_cast<const PlatformException *>(&error);
    // Without a platform error there is no code or message to examine, so only the signs of a null
    // object on the Java side are looked for before the general answer.
    if (!platform) {
        if (containsAny(lower, {"attempt to invoke", "null object reference", "nullpointerexception"}))
            return kReaderNotDetected;
        return QStringLiteral("Could not connect to RFID reader. Please ensure you are using a compatible "
                              "RFID-enabled device.");
    }
    if (platform->code() == QLatin1String("MissingPluginException")) return kReaderNotDetected;
    // This looks at the original message, not the lower-cased text, so the capital N has to match.
    if (platform->message().contains(QLatin1String("No implementation found"))) return kReaderNotDetected;
    // The text form of a PlatformException contains both its code and its message, so a code such
    // as UNAVAILABLE matches here even when the message is null.
    if (containsAny(lower, {"no reader", "not found", "unavailable", "failed to connect"}))
        return kReaderNotConnected;
    if (containsAny(lower, {"attempt to invoke", "null object reference", "nullpointerexception"}))
        return kReaderNotDetected;
    // Only a null message falls back to the full text form; an empty one that is not null leaves
    // the prefix alone.
    return QStringLiteral("RFID Hardware Error: ") +
           (platform->message().isNull() ? text : platform->message());
}
