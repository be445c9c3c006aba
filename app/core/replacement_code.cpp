/*
 * Finds a new code for an asset, from the server first and from the device's own data otherwise.
 * obtain builds the request, posts it and looks for a code in the reply; when that yields none, it
 * turns to buildLocally, and the result tells which way was taken. The local way needs no
 * connection, only the asset's columns, the old code's fields if there are any, and the time.
 */
#include "core/replacement_code.h"

#include "core/sync_runner.h"
#include "core/time_util.h"

#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRetagCode, "velquin.retag")

namespace {

constexpr qint64 kLocalNumberSpan = 99999999;

// The fallback stands in for an absent or null column only; a stored 0 is kept.
int intOr(const QVariantMap &asset, const char *column, int fallback)
{
    const QVariant value = asset.value(QString::fromLatin1(column));
    return value.isNull() ? fallback : value.toInt();
}

} // namespace

QJsonArray ReplacementCodes::requestBody(const QVariantMap &asset)
{
    // An absent column becomes a JSON null, so its key still appears in the body.
    const auto column = [&asset](const char *name) {
        return QJsonValue::fromVariant(asset.value(QString::fromLatin1(name)));
    };
    QJsonObject item;
    item.insert(QStringLiteral("property_code"), column("property_code"));
    item.insert(QStringLiteral("property_id"), column("property_id"));
    item.insert(QStringLiteral("floor"), column("floor_level"));
    item.insert(QStringLiteral("space_name"), column("space_name"));
    item.insert(QStringLiteral("space_id"), column("space_id"));
    item.insert(QStringLiteral("category"), column("category"));
    item.insert(QStringLiteral("count"), 1);
    return QJsonArray{item};
}

std::optional<QString> ReplacementCodes::codeFromReply(const QJsonValue &reply)
{
    const QJsonArray list = reply.toArray();
    if (!reply.isArray() || list.isEmpty()) return std::nullopt;
    const QJsonValue code = list.first().toObject().value(QStringLiteral("epc_hex"));
    if (!code.isString() || code.toString().isEmpty()) return std::nullopt;
    return code.toString();
}

qint64 ReplacementCodes::localAssetNumber(const QDateTime &now)
{
    // The remainder runs from 0 to 99999998, so adding 1 gives 1 to 99999999. At 1700000000123 ms
    // the remainder is 17123 and the number 17124.
    return now.toMSecsSinceEpoch() % kLocalNumberSpan + 1;
}

QString ReplacementCodes::buildLocally(const QVariantMap &asset, const std::optional<DecodedEpc> &oldCode,
                                       const QDateTime &now)
{
    EpcInput input{};
    // Place and category are taken from one source, never mixed: with an old code only the asset
    // number is new.
    if (oldCode) {
        input.property = oldCode->property;
        input.level = oldCode->level;
        input.space = oldCode->space;
        input.category = oldCode->category;
    } else {
        input.property = intOr(asset, "property_epc_code", 1);
        input.level = intOr(asset, "floor_level", 0);
        input.space = intOr(asset, "space_epc_code", 1);
        input.category = EpcCodec::categoryNumber(asset.value(QStringLiteral("category")).toString());
    }
    input.assetNumber = localAssetNumber(now);
    return EpcCodec::generate(input);
}

QCoro::Task<ReplacementCode> ReplacementCodes::obtain(QVariantMap asset, std::optional<DecodedEpc> oldCode)
{
    try {
        std::optional<ApiClient> client = co_await SyncRunner::storedClient();
        if (client) {
            const QString path = kPath;
            const QJsonValue body = requestBody(asset);
            const QJsonValue reply = co_await client->post(path, body);
            if (std::optional<QString> code = codeFromReply(reply)) co_return ReplacementCode{*code, true};
            qCDebug(lcRetagCode) << "The code request's reply held no code; building one locally";
        }
    } catch (const std::exception &error) {
        qCDebug(lcRetagCode) << "The code request failed; building a code locally:" << error.what();
    }
    // Reached without a stored client, after a reply that held no code and after an exception, so
    // a failed request does not reach the caller as an error.
    co_return ReplacementCode{buildLocally(asset, oldCode, TimeUtil::now()), false};
}
