// Arbitrary bytes parsed as JSON into the three record parsers. A TypeError is the only failure they may
// raise; anything else escaping, or a record that breaks its own invariants, is a bug.
#include "core/errors.h"
#include "models/asset.h"
#include "models/user.h"
#include "models/work_order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

bool isJsonText(const QString &text)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError;
}

void feed(const QJsonObject &json)
{
    try {
        const QVariantMap row = Asset::fromJson(json).toRow();
        require(row.size() == 43);
        require(isJsonText(row.value(QStringLiteral("custom_attributes")).toString()));
    } catch (const TypeError &) {
    }
    try {
        const WorkOrder order = WorkOrder::fromJson(json);
        require(order.toRow().size() == 15);
        // Scalars are not documents, so only the containers are checked as JSON text.
        const QString attachments = order.attachments();
        if (attachments.startsWith(u'{') || attachments.startsWith(u'[')) require(isJsonText(attachments));
    } catch (const TypeError &) {
    }
    try {
        const User user = User::fromJson(json);
        require(!user.roles().isEmpty());
        require(user.toRow().size() == 4);
        require(user.toJson().value(QStringLiteral("roles")).toArray().size() == user.roles().size());
    } catch (const TypeError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (document.isObject()) {
        feed(document.object());
    } else if (document.isArray()) {
        // Pull replies carry pages of records.
        for (const QJsonValue &element : document.array())
            if (element.isObject()) feed(element.toObject());
    }
    return 0;
}
