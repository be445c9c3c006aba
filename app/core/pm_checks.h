#pragma once

#include "core/asset_register.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One item of a maintenance check and whether it passed.
struct PmCheckItem {
    QString item;
    bool passed = false;
};

// A maintenance check as the asset's history shows it. Checks queued before their details were kept
// have no checklist (total 0) and no notes.
struct PmCheckEntry {
    QString id;
    QString checkedAt;
    QString status;
    QString notes;
    int passed = 0;
    int total = 0;
    QStringList failedItems;
    bool synced = false;
};

// Preventative maintenance checks: the queued "pm-" row with its notes and checklist, and what the
// asset page lists of them. Calls throw DatabaseException when the database fails; UI thread only.
namespace PmChecks {

// The fixed checklist, in the order it is shown.
const QStringList &items();

// "Issues Found" when any item did not pass, else "Passed".
QString statusOf(const QList<PmCheckItem> &checklist);

// Queues the check's row and its details in one transaction (both or neither); returns the row's id.
QString record(const AssetRow &asset, const QList<PmCheckItem> &checklist, const QString &notes,
               const std::optional<QString> &photoUrl, const QString &userId);

// The asset's checks, newest first.
QList<PmCheckEntry> historyOf(const QString &assetId);

// The checklist as sent and stored: [{"item": text, "passed": bool}, ...].
QJsonArray toJson(const QList<PmCheckItem> &checklist);
// The stored text read back; items that are not objects with a text "item" are skipped.
QList<PmCheckItem> fromJson(const QString &text);

} // namespace PmChecks
