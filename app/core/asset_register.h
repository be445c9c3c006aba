#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

using AssetRow = QVariantMap;

// One finding to queue for the server: an offline_sweeps row of this kind for the asset (its tag and QR
// code as read), and the asset's status set to `status`, which the row carries too.
struct AssetFinding {
    QString kind; // the queue id's kind word ("rfid", "manual", "missing", "found", …)
    AssetRow asset;
    QString status;
};

// The local asset register: what the screens ask about assets and every change they make to them. Each
// change is written together with its offline_sweeps row in one transaction, so that the register and
// the queue never disagree. Rows are the `assets` table's columns; every call throws DatabaseException
// when the database fails and belongs to the UI thread.
class AssetRegister {
public:
    // The space's assets in database order.
    static QList<AssetRow> assetsInSpace(const QString &spaceId);

    // Assets whose QR code, serial number or tag equals the scanned code exactly, in database order:
    // only in the space, or anywhere.
    static QList<AssetRow> findByCodeInSpace(const QString &spaceId, const QString &code);
    static QList<AssetRow> findByCode(const QString &code);

    // The first asset whose tag has the read tag's key (trimmed and upper-cased on both sides).
    static std::optional<AssetRow> findByTag(const QString &tag);
    // The first asset whose QR code equals the scanned text exactly.
    static std::optional<AssetRow> findByQrCode(const QString &code);
    // The assets of many read tags at once, through the tag column's index: for each tag the first
    // asset whose stored tag equals it, else the first whose stored tag is its key (trimmed and
    // upper-cased). Tags of no asset are absent from the answer.
    static QHash<QString, AssetRow> findByTags(const QStringList &tags);

    // Moves the asset into the space and queues a "reassign" row naming the code that found it there.
    static void moveToSpace(const AssetRow &asset, const QString &spaceId, const QString &spaceName,
                            const QString &scannedCode, const QString &userId);

    // Sets the asset's status (and updated_at) and queues a "status" row with its current tag and space.
    static void changeStatus(const AssetRow &asset, const QString &status, const QString &userId);

    // Sets the asset's status as a QR scan's action sheet does (updated_at untouched) and queues a "qr"
    // row with its current tag and space.
    static void setStatusFromQr(const AssetRow &asset, const QString &status, const QString &userId);

    // Queues every finding of one space and sets the assets' statuses; all of them or none.
    static void recordFindings(const QList<AssetFinding> &findings, const QString &spaceId,
                               const QString &userId, const QString &time);

    static QString assetId(const AssetRow &asset);
    // The asset's status, "Operational" when it has none.
    static QString statusOf(const AssetRow &asset);
};
