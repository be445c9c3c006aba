#pragma once

#include "core/epc_codec.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>
#include <optional>

// The code a re-tagged asset gets: issued by the server when it can be asked, built on the device
// otherwise.
struct ReplacementCode {
    QString code;
    bool issuedByServer = false;
};

class ReplacementCodes {
public:
    static inline const QString kPath = QStringLiteral("/api/rfid/generate-codes");

    // The body asking for one code for the asset's place and category.
    static QJsonArray requestBody(const QVariantMap &asset);
    // The first element's "epc_hex" of a list reply; nothing for any other shape or an empty code.
    static std::optional<QString> codeFromReply(const QJsonValue &reply);

    // Built from the old tag's fields when it decoded, from the asset's own columns otherwise. The
    // asset number comes from the clock and stays within eight digits, so that it is not clamped to
    // the same 99999999 for every code built in one place.
    static QString buildLocally(const QVariantMap &asset, const std::optional<DecodedEpc> &oldCode,
                                const QDateTime &now);
    static qint64 localAssetNumber(const QDateTime &now);

    // Asks the server with the stored address and token; every failure (none stored, no connection,
    // a refusal, a reply of another shape) leaves the local code.
    static QCoro::Task<ReplacementCode> obtain(QVariantMap asset, std::optional<DecodedEpc> oldCode);
};
