/*
 * Stores maintenance checks and reads them back for an asset's history. A check is split over two
 * tables: the row in offline_sweeps carries the outcome, the one in pm_check_details the notes and
 * the checklist under the same id. Recording derives the outcome from the checklist and stores the
 * list as JSON text; the history joins the two rows, parses that text and counts the items. toJson
 * and fromJson must agree on the keys "item" and "passed".
 */
#include "core/pm_checks.h"

#include "core/database.h"
#include "core/time_util.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

const QString kInsertRow =
    u"INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, status, space_id, scanned_by, "
    "synced, photo_url, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"_s;
const QString kInsertDetails =
    u"INSERT INTO pm_check_details (queue_id, notes, checklist) VALUES (?, ?, ?)"_s;
// The LEFT JOIN keeps checks that have no details row, and the id pattern keeps other kinds of
// queue rows out. Of two checks with the same time, rowid puts the one inserted later first.
const QString kHistory =
    u"SELECT s.id, s.scanned_at, s.status, s.synced, d.notes, d.checklist FROM offline_sweeps s "
    "LEFT JOIN pm_check_details d ON d.queue_id = s.id "
    "WHERE s.asset_id = ? AND s.id LIKE 'pm-%' ORDER BY s.scanned_at DESC, s.rowid DESC"_s;

QString textOrEmpty(const AssetRow &asset, const QString &column)
{
    const QVariant value = asset.value(column);
    return value.isNull() ? QString(u""_s) : value.toString();
}

} // namespace

namespace PmChecks {

const QStringList &items()
{
    static const QStringList list{
        u"Visual inspection — no damage or corrosion"_s, u"All connections secure and tight"_s,
        u"Operational test — functions correctly"_s,     u"Clean and free of debris"_s,
        u"Safety labels and markings intact"_s,          u"No unusual noise, vibration, or odor"_s,
        u"Temperature / pressure within range"_s,
    };
    return list;
}

// An empty checklist gives "Passed", since no item in it failed.
QString statusOf(const QList<PmCheckItem> &checklist)
{
    for (const PmCheckItem &item : checklist)
        if (!item.passed) return u"Issues Found"_s;
    return u"Passed"_s;
}

QString record(const AssetRow &asset, const QList<PmCheckItem> &checklist, const QString &notes,
               const std::optional<QString> &photoUrl, const QString &userId)
{
    // The same id goes into both rows: the history joins on it and selects checks by its "pm-"
    // start.
    const QString id = TimeUtil::queueId(u"pm"_s);
    // Taken once, so that scanned_at and created_at of the row are equal.
    const QString time = TimeUtil::nowIso();
    const QString checklistText =
        QString::fromUtf8(QJsonDocument(toJson(checklist)).toJson(QJsonDocument::Compact));
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        db.execute(kInsertRow, {id, AssetRegister::assetId(asset), time, textOrEmpty(asset, u"rfid_tag"_s),
                                statusOf(checklist), textOrEmpty(asset, u"space_id"_s), userId,
                                photoUrl ? QVariant(*photoUrl) : QVariant(), time});
        db.execute(kInsertDetails, {id, notes, checklistText});
    });
    return id;
}

QList<PmCheckEntry> historyOf(const QString &assetId)
{
    QList<PmCheckEntry> entries;
    for (const QVariantMap &row : AppDatabase::instance().query(kHistory, {assetId})) {
        PmCheckEntry entry;
        entry.id = row.value(u"id"_s).toString();
        entry.checkedAt = row.value(u"scanned_at"_s).toString();
        entry.status = row.value(u"status"_s).toString();
        entry.synced = row.value(u"synced"_s).toLongLong() != 0;
        entry.notes = row.value(u"notes"_s).toString();
        // Without a details row the text is empty, so the list is empty too and total stays 0.
        const QList<PmCheckItem> checklist = fromJson(row.value(u"checklist"_s).toString());
        entry.total = int(checklist.size());
        // With 7 items of which 2 failed, passed ends at 5, total is 7 and failedItems holds the 2
        // texts in checklist order.
        for (const PmCheckItem &item : checklist) {
            if (item.passed)
                ++entry.passed;
            else
                entry.failedItems.append(item.item);
        }
        entries.append(entry);
    }
    return entries;
}

QJsonArray toJson(const QList<PmCheckItem> &checklist)
{
    QJsonArray array;
    for (const PmCheckItem &item : checklist)
        array.append(QJsonObject{{u"item"_s, item.item}, {u"passed"_s, item.passed}});
    return array;
}

QList<PmCheckItem> fromJson(const QString &text)
{
    QList<PmCheckItem> checklist;
    // Text that is not JSON, or holds no array, gives an empty list instead of an error.
    const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const QJsonValue &value : array) {
        const QJsonValue item = value.toObject().value("item"_L1);
        if (!item.isString()) continue;
        // A "passed" that is absent or not a boolean reads as false, so the item counts as failed.
        checklist.append({item.toString(), value.toObject().value("passed"_L1).toBool()});
    }
    return checklist;
}

} // namespace PmChecks
