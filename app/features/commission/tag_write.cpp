/*
 * Covers the two steps of putting a code on a tag, writing it and then saving it, and turns their
 * failures into values for a screen. An exception derived from std::exception ends here as text,
 * so callers test a result instead of catching.
 */
#include "features/commission/tag_write.h"

#include "core/errors.h"
#include "core/rfid_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTagWrite, "velquin.tagwrite")

bool TagWrite::Result::ok() const
{
    // A reader that throws leaves reply empty, so the two fields tell a reader that broke down
    // from one that answered with a reason.
    return !readerError && reply == RFIDService::kWriteOk;
}

QCoro::Task<TagWrite::Result> TagWrite::write(QString code)
{
    Result result;
    try {
        result.reply = co_await RFIDService::writeEpc(code);
    } catch (const std::exception &error) {
        qCDebug(lcTagWrite) << "Writing" << code << "failed:" << error.what();
        result.readerError = getFriendlyRfidErrorMessage(error);
    }
    co_return result;
}

std::optional<QString> TagWrite::failureMessage(const QString &reply)
{
    if (reply == RFIDService::kWriteOk) return std::nullopt;
    return QStringLiteral("Write failed: ") + reply;
}

QCoro::Task<std::optional<QString>> TagWrite::record(AssetRow asset, QString code, bool activate)
{
    try {
        co_await TagCommissioning::recordWritten(asset, code, activate);
    } catch (const std::exception &error) {
        qCWarning(lcTagWrite) << "Recording the written tag failed:" << error.what();
        co_return QStringLiteral("Tag written, but it could not be saved: ") + errorText(error);
    }
    co_return std::nullopt;
}
