#pragma once

#include <QJsonObject>
#include <QString>
#include <mutex>
#include <optional>

// Misbehaviour on demand, so clients can be tested against slow, failing and broken servers.
struct FaultSettings {
    int latencyMs = 0; // added to every affected request while set
    int failNext = 0;  // the next N affected requests answer failStatus
    int failStatus = 500;
    int dropNext = 0;      // the next N affected requests lose their connection without a reply
    int malformedNext = 0; // the next N affected requests get a truncated JSON body
    QString pathPrefix;    // only requests whose path starts with it are affected; empty: all
    // Refuses with 422 and refuseMessage every request whose body carries a record with this asset id or
    // QR code (asset_id, assetId, qr_code or qrCode, at the top or in a list of objects); empty: none.
    QString refuseMatch;
    QString refuseMessage;

    QJsonObject toJson() const;
    // Keys as in toJson(); absent keys take the defaults above. Unknown keys and values out of
    // range are refused with a message.
    static std::optional<FaultSettings> fromJson(const QJsonObject &json, QString *error);
    bool operator==(const FaultSettings &other) const = default;
};

enum class FaultKind { None, Fail, Drop, Malformed };

struct FaultDecision {
    int latencyMs = 0;
    FaultKind kind = FaultKind::None;
    int status = 0; // for Fail
};

class Faults {
public:
    explicit Faults(FaultSettings initial = {});
    FaultSettings settings() const;
    void set(const FaultSettings &settings);
    // Consumes at most one pending fault for a request to `path`: a drop first, then a failure,
    // then a malformed body.
    FaultDecision take(const QString &path);
    // The message to refuse this request body with, when the refusal rule matches a record in it.
    std::optional<QString> refusal(const QByteArray &body) const;

private:
    mutable std::mutex m_mutex;
    FaultSettings m_settings;
};
