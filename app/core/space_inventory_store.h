#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// What one room's inventory reads and writes: the room with its floor and property, its assets, the
// tasks waiting on them (campaign audits, queued custody actions, open work orders), and a submission
// that settles all of them at once. Every call belongs to the UI thread and raises DatabaseException
// on failure.
namespace SpaceInventoryStore {

// Values per IN list: far below SQLite's parameter limit, so that a room of any size can be read.
inline constexpr int kChunkSize = 500;

struct Room {
    std::optional<QVariantMap> space;
    std::optional<QVariantMap> floor;
    std::optional<QVariantMap> property;
    QList<QVariantMap> assets;                         // by name
    QHash<QString, QString> pendingAudits;             // asset id -> campaign id
    QHash<QString, QString> pendingCustody;            // asset id -> QR code
    QHash<QString, QList<QVariantMap>> openWorkOrders; // asset id -> work_orders rows, as read
};

// Everything the screen shows of the room; no space row means the room is not held locally (and
// nothing else is read).
Room load(const QString &spaceId);

// The three task maps for these assets (in name order: a custody code belongs to the first asset that
// carries it).
QHash<QString, QString> pendingAudits(const QStringList &assetIds);
QHash<QString, QString> pendingCustody(const QList<QVariantMap> &assets);
QHash<QString, QList<QVariantMap>> openWorkOrders(const QStringList &assetIds);

// Assets whose qr_code equals the code as scanned or whose rfid_tag equals it upper-cased (stored values
// compared as stored): of the room, or of any room.
QList<QVariantMap> findByCodeInRoom(const QString &spaceId, const QString &code);
QList<QVariantMap> findByCode(const QString &code);

void moveToRoom(const QString &assetId, const QString &spaceId, const QString &spaceName);

struct Submission {
    QString spaceId;
    QString userId;
    QString time;
    QList<QVariantMap> assets; // the room's assets, in list order
    QSet<QString> found;
    QHash<QString, QString> pendingAudits;
    QHash<QString, QString> pendingCustody;
};

// One offline sweep record per asset ("found-…" keeping its status, "missing-…" setting "Missing"),
// the audits closed as "None" or "Missing", the queued custody actions of the room's codes dropped:
// all of it or nothing.
void submit(const Submission &submission);

} // namespace SpaceInventoryStore
