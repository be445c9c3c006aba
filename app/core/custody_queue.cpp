/*
 * Reads and writes the local tables behind offline custody actions with plain SQL on the shared
 * AppDatabase handle, so it has to be called on the thread that owns that handle.
 */
#include "core/custody_queue.h"

#include "core/database.h"
#include "core/time_util.h"

#include <QJsonDocument>

namespace CustodyQueue {

void add(const QString &qrCode, const QString &action, const std::optional<QJsonObject> &payload)
{
    // An invalid QVariant binds as NULL, which keeps a missing payload apart from an empty object,
    // stored as {}.
    const QVariant text =
        payload ? QVariant(QString::fromUtf8(QJsonDocument(*payload).toJson(QJsonDocument::Compact)))
                : QVariant();
    AppDatabase::instance().execute(
        QStringLiteral("INSERT INTO pending_custody_actions (qr_code, action, timestamp, payload) "
                       "VALUES (?, ?, ?, ?)"),
        {qrCode, action, TimeUtil::nowIso(), text});
}

QList<QVariantMap> all()
{
    return AppDatabase::instance().query(QStringLiteral("SELECT * FROM pending_custody_actions ORDER BY id"));
}

QList<QVariantMap> users()
{
    return AppDatabase::instance().query(QStringLiteral("SELECT * FROM users ORDER BY rowid"));
}

} // namespace CustodyQueue
