#pragma once

#include "core/database.h"
#include "core/issue_reports.h"
#include "support/test_locations.h"

#include <QString>

// Queued work for the outbox tests, on the locations of TestLocations: a sweep of Room 101, a status
// change, a custody transfer, a work-order update and an issue report, at fixed times.
namespace OutboxTestData {

inline void queueRecord(const QString &kind, const QString &assetId, const QString &status,
                        const QString &time, const QString &space = QStringLiteral("s1"))
{
    AppDatabase::instance().execute(
        "INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, qr_code, status, space_id, "
        "scanned_by, "
        "synced, created_at) VALUES (?, ?, ?, NULL, ?, ?, ?, 'u-1', 0, ?)",
        {kind + "-" + time + "-" + assetId, assetId, time, "QR-" + assetId.toUpper(), status, space, time});
}

// Room 101 swept at 09:00 with `found` assets found ("a0" …) and `missing` missing ("m0" …).
inline void queueSweep(int found, int missing,
                       const QString &time = QStringLiteral("2026-12-15T09:00:00.000"))
{
    for (int i = 0; i < found; ++i)
        queueRecord(QStringLiteral("rfid"), QStringLiteral("a%1").arg(i), QStringLiteral("Operational"),
                    time);
    for (int i = 0; i < missing; ++i)
        queueRecord(QStringLiteral("missing"), QStringLiteral("m%1").arg(i), QStringLiteral("Missing"), time);
}

inline void queueTransfer(const QString &qrCode,
                          const QString &time = QStringLiteral("2026-12-15T10:00:00.000"))
{
    AppDatabase &db = AppDatabase::instance();
    db.execute("INSERT OR IGNORE INTO users (id, email, username, role) VALUES ('u-2', 'ana@demo.test', "
               "'ana', 'velquin_custodian')");
    db.execute("INSERT INTO pending_custody_actions (qr_code, action, timestamp, payload) VALUES (?, "
               "'TRANSFER', ?, '{\"toUserId\": \"u-2\", \"notes\": null}')",
               {qrCode, time});
}

inline void queueWorkOrderUpdate(const QString &time = QStringLiteral("2026-12-15T11:00:00.000"))
{
    AppDatabase::instance().execute(
        "INSERT INTO pending_wo_updates (id, work_order_id, new_status, created_at) "
        "VALUES ('wo-upd-1', 'wo-1', 'Completed', ?)",
        {time});
}

// A report on the projector of Room 101, stored and queued as the report dialog does; its work order id.
inline QString queueIssueReport(const QString &time = QStringLiteral("2026-12-15T12:00:00.000"))
{
    const QVariantMap asset = TestLocations::asset(QStringLiteral("asset-pj"), QVariant(),
                                                   {{QStringLiteral("name"), QStringLiteral("Projector")},
                                                    {QStringLiteral("qr_code"), QStringLiteral("QR-PJ-1")}});
    AppDatabase::instance().bulkInsert(QStringLiteral("assets"), {asset});
    QVariantMap row = IssueReports::workOrderRow(asset, QStringLiteral("Lamp flickers"), QString(),
                                                 std::nullopt, QStringLiteral("u-1"));
    row.insert(QStringLiteral("created_at"), time);
    row.insert(QStringLiteral("updated_at"), time);
    IssueReports::store(row);
    return row.value(QStringLiteral("id")).toString();
}

} // namespace OutboxTestData
