/*
 * Builds the text of each error once, in its constructor, and reads it back through errorText().
 * The base class keeps the text as a QString for toString() and as UTF-8 bytes for what(), which
 * must hand out a pointer that outlives the call. The derived constructors put the type's name in
 * front of the message, and the text searches for friendly messages rely on those names.
 */
#include "core/errors.h"

VelquinError::VelquinError(QString text)
{
    setText(std::move(text));
}

// The two copies must change together. A pointer obtained from what() earlier is no longer valid
// afterwards.
void VelquinError::setText(QString text)
{
    m_text = std::move(text);
    m_what = m_text.toUtf8();
}

// The base is constructed before the members, so it starts with an empty text and the body sets
// the real one once code and message are in place.
PlatformException::PlatformException(QString code, QString message)
    : VelquinError({}), m_code(std::move(code)), m_message(std::move(message))
{
    // Passing both values to one arg() call replaces them in a single pass, so a "%2" inside the
    // code is left as it is. Code E1 without a message reads "PlatformException(E1, null, null,
    // null)".
    setText(QStringLiteral("PlatformException(%1, %2, null, null)")
                .arg(m_code, m_message.isNull() ? QStringLiteral("null") : m_message));
}

// The base initialiser runs first and copies the message into the text; only then is the message
// moved into the member.
MissingPluginException::MissingPluginException(QString message)
    : VelquinError(QStringLiteral("MissingPluginException(%1)").arg(message)), m_message(std::move(message))
{}

SocketException::SocketException(QString message)
    : VelquinError(QStringLiteral("SocketException: ") + message), m_message(std::move(message))
{}

TimeoutException::TimeoutException(QString message)
    : VelquinError(QStringLiteral("TimeoutException: ") + message), m_message(std::move(message))
{}

TypeError::TypeError(QString message)
    : VelquinError(QStringLiteral("TypeError: ") + message), m_message(std::move(message))
{}

FormatException::FormatException(QString message)
    : VelquinError(QStringLiteral("FormatException: ") + message), m_message(std::move(message))
{}

UploadException::UploadException(QString message)
    : VelquinError(QStringLiteral("Exception: ") + message), m_message(std::move(message))
{}

QString errorText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const VelquinError *>(&error)) return own->toString();
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}
