/*
 * Decides which simulated fault a request to the development server meets. fromJson checks a
 * settings object, set puts the settings in force, take spends at most one counted fault per
 * request, and refusal searches a request body for a record to turn down. They share the settings
 * behind m_mutex, so settings() shows the counts still left.
 */
#include "faults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {

constexpr int kMaxLatencyMs = 600000;
const QString kDefaultRefusal = QStringLiteral("Record refused by the server");

bool recordMatches(const QJsonValue &value, const QString &match)
{
    if (!value.isObject()) return false;
    const QJsonObject record = value.toObject();
    // Both spellings of each key are tried. The comparison is with a text value, so the number 12
    // does not match "12".
    for (const char *key : {"asset_id", "assetId", "qr_code", "qrCode"})
        if (record.value(QLatin1String(key)) == QJsonValue(match)) return true;
    return false;
}

bool readText(const QJsonObject &json, const char *key, QString *out, QString *error)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // An absent key leaves the default in *out. A null counts as present and is refused below.
    if (value.isUndefined()) return true;
    if (!value.isString()) {
        *error = QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}

bool readCount(const QJsonObject &json, const char *key, int minimum, int maximum, int *out, QString *error)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined()) return true;
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number != static_cast<int>(number) || number < minimum || number > maximum) {
        *error = QStringLiteral("\"%1\" must be an integer from %2 to %3")
                     .arg(QLatin1String(key))
                     .arg(minimum)
                     .arg(maximum);
        return false;
    }
    *out = static_cast<int>(number);
    return true;
}

} // namespace

QJsonObject FaultSettings::toJson() const
{
    // These names must stay in step with `known` and the readers in fromJson.
    return {{"latency_ms", latencyMs},     {"fail_next", failNext},           {"fail_status", failStatus},
            {"drop_next", dropNext},       {"malformed_next", malformedNext}, {"path_prefix", pathPrefix},
            {"refuse_match", refuseMatch}, {"refuse_message", refuseMessage}};
}

std::optional<FaultSettings> FaultSettings::fromJson(const QJsonObject &json, QString *error)
{
    static const QStringList known{"latency_ms",     "fail_next",   "fail_status",  "drop_next",
                                   "malformed_next", "path_prefix", "refuse_match", "refuse_message"};
    // Unknown names are refused before anything is read, so a misspelt fault gives an error
    // instead of having no effect.
    for (const QString &key : json.keys()) {
        if (!known.contains(key)) {
            *error = QStringLiteral("Unknown fault \"%1\"").arg(key);
            return std::nullopt;
        }
    }
    FaultSettings settings;
    if (!readCount(json, "latency_ms", 0, kMaxLatencyMs, &settings.latencyMs, error) ||
        !readCount(json, "fail_next", 0, 1000000, &settings.failNext, error) ||
        !readCount(json, "fail_status", 400, 599, &settings.failStatus, error) ||
        !readCount(json, "drop_next", 0, 1000000, &settings.dropNext, error) ||
        !readCount(json, "malformed_next", 0, 1000000, &settings.malformedNext, error))
        return std::nullopt;
    if (!readText(json, "path_prefix", &settings.pathPrefix, error) ||
        !readText(json, "refuse_match", &settings.refuseMatch, error) ||
        !readText(json, "refuse_message", &settings.refuseMessage, error))
        return std::nullopt;
    return settings;
}

Faults::Faults(FaultSettings initial) : m_settings(std::move(initial)) {}

FaultSettings Faults::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void Faults::set(const FaultSettings &settings)
{
    std::lock_guard lock(m_mutex);
    // Replaces everything, including counts not yet used up.
    m_settings = settings;
}

FaultDecision Faults::take(const QString &path)
{
    std::lock_guard lock(m_mutex);
    // A request outside the prefix gets no delay and uses up no count.
    if (!path.startsWith(m_settings.pathPrefix)) return {};
    FaultDecision decision;
    decision.latencyMs = m_settings.latencyMs;
    // One fault at most per request, with drops first: drop_next 1 and fail_next 2 drop one
    // request and fail the next two. Checking and lowering a count under one lock keeps two
    // requests from spending the same fault.
    if (m_settings.dropNext > 0) {
        --m_settings.dropNext;
        decision.kind = FaultKind::Drop;
    } else if (m_settings.failNext > 0) {
        --m_settings.failNext;
        decision.kind = FaultKind::Fail;
        decision.status = m_settings.failStatus;
    } else if (m_settings.malformedNext > 0) {
        --m_settings.malformedNext;
        decision.kind = FaultKind::Malformed;
    }
    return decision;
}

std::optional<QString> Faults::refusal(const QByteArray &body) const
{
    // Works on a copy, so the lock is released before the body is parsed. No count is spent, and
    // matching records are refused until the settings change.
    const FaultSettings settings = this->settings();
    if (settings.refuseMatch.isEmpty() || body.isEmpty()) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // The document is either an object or an array, and the accessor for the other kind yields an
    // empty one. Unparsable text leaves both empty and is not refused here. Records nested deeper
    // are not searched.
    bool matched = recordMatches(document.object(), settings.refuseMatch);
    for (const QJsonValue &record : document.array())
        matched = matched || recordMatches(record, settings.refuseMatch);
    if (!matched) return std::nullopt;
    return settings.refuseMessage.isEmpty() ? kDefaultRefusal : settings.refuseMessage;
}
