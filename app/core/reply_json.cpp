#include "core/reply_json.h"

#include "core/errors.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

[[noreturn]] void throwNotUtf8()
{
    throw FormatException(QStringLiteral("The response body is not valid UTF-8"));
}

} // namespace

QString ReplyJson::decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throwNotUtf8();
    return text;
}

// The same check without keeping the text, which would take twice the body's size: the body is decoded
// a slice at a time, each slice ending before a character's first byte.
void ReplyJson::requireUtf8(const QByteArray &bytes)
{
    constexpr qsizetype slice = 1024 * 1024;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = qMin(start + slice, bytes.size());
        for (int back = 0; end < bytes.size() && back < 3 && (uchar(bytes.at(end)) & 0xC0) == 0x80; ++back)
            --end;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder only runs when its result becomes a QString.
        const QString slicedText = decoder.decode(QByteArrayView(bytes).sliced(start, end - start));
        if (decoder.hasError()) throwNotUtf8();
        start = end;
    }
}

// Replies may be any JSON value; a document holds only objects and arrays, so a bare scalar is parsed
// inside an array of one.
QJsonValue ReplyJson::decodeJson(const QByteArray &bytes)
{
    qsizetype first = 0;
    while (first < bytes.size() && QByteArrayView(" \t\r\n").contains(bytes.at(first)))
        ++first;
    const bool container = first < bytes.size() && (bytes.at(first) == '{' || bytes.at(first) == '[');
    QJsonParseError error{};
    if (container) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error == QJsonParseError::NoError)
            return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    } else {
        const QJsonDocument document = QJsonDocument::fromJson('[' + bytes + ']', &error);
        if (error.error == QJsonParseError::NoError && document.array().size() == 1)
            return document.array().first();
        if (error.error == QJsonParseError::NoError)
            error = {qMax(0, int(bytes.size())), QJsonParseError::GarbageAtEnd};
        else
            error.offset = qBound(0, error.offset - 1, int(bytes.size()));
    }
    throw FormatException(QStringLiteral("The response is not JSON: %1 (at offset %2)")
                              .arg(error.errorString())
                              .arg(error.offset));
}

QJsonValue ReplyJson::decodeReply(const QByteArray &body)
{
    requireUtf8(body);
    if (body.isEmpty()) return QJsonObject();
    return decodeJson(body);
}
