/*
 * Answers each call by throwing, with the method's name in the message.
 */
#include "platform/no_reader_channel.h"

#include "core/errors.h"

QCoro::Task<QVariant> NoReaderChannel::invokeMethod(QString method, QVariantMap arguments)
{
    Q_UNUSED(arguments);
    throw MissingPluginException(
        QStringLiteral("No implementation found for method %1 on channel uhfr_plugin").arg(method));
    // Never reached, but co_return makes this a coroutine, so the exception arrives at the
    // caller's co_await.
    co_return QVariant();
}
