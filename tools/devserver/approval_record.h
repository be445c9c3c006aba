#pragma once

#include "store.h"

#include <QJsonObject>
#include <QString>

// An approval request as the server keeps and lists it: who raised it, about which asset, and the stage
// that waits for a manager's decision.
namespace ApprovalRecord {

QJsonObject pending(const QString &id, const QString &actionType, const QJsonObject &asset,
                    const UserRecord &initiator, const QJsonObject &payload, const QString &createdAt);

// Managers and administrators decide approvals.
bool decides(const UserRecord &user);

} // namespace ApprovalRecord
