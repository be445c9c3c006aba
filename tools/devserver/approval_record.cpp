/*
 * Builds the JSON of a newly raised approval request and tells whether a user may decide one.
 */
#include "approval_record.h"

#include <QStringList>

namespace ApprovalRecord {

// The stage id comes from the request's own, so "r1" gives "r1-stage-1". An asset field that is
// missing is left out of the result, since QJsonObject does not keep undefined values.
QJsonObject pending(const QString &id, const QString &actionType, const QJsonObject &asset,
                    const UserRecord &initiator, const QJsonObject &payload, const QString &createdAt)
{
    return {
        {"id", id},
        {"status", "Pending"},
        {"action_type", actionType},
        {"created_at", createdAt},
        {"subject_asset_id", asset.value("id")},
        {"subject_asset", QJsonObject{{"name", asset.value("name")}, {"qr_code", asset.value("qr_code")}}},
        {"subject_user", QJsonValue::Null},
        {"initiated_by", initiator.id},
        {"initiated_by_user",
         QJsonObject{{"username", initiator.username}, {"display_name", QJsonValue::Null}}},
        {"payload", payload},
        {"active_stage",
         QJsonObject{{"id", id + QStringLiteral("-stage-1")}, {"required_role", "velquin_manager"}}}};
}

bool decides(const UserRecord &user)
{
    return user.isManager();
}

} // namespace ApprovalRecord
