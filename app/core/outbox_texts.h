#pragma once

#include "core/outbox_store.h"

#include <QString>

// Rows of the record queue written together, as the outbox describes them.
struct RecordGroup {
    QString family; // "sweep", or the queue id's kind word ("status", "tag", …)
    int count = 0;
    int missing = 0;
    QString code;      // the asset's QR code of the first row
    QString spaceName; // empty when the room is not stored
    QString status;
    QString tag;
};

// What a queued item is, in the words a field worker uses.
namespace OutboxTexts {

QString queueTitle(OutboxItem::Queue queue);
QString queueIcon(OutboxItem::Queue queue); // a name of the app's icon font
QString records(const RecordGroup &group);
QString audit(const QString &campaign, const QString &code, const QString &spaceName,
              const QString &variance);
QString custody(const QString &action, const QString &code, const QString &recipient);
QString workOrder(const QString &title, const QString &status);
QString issueReport(const QString &asset, const QString &title);

} // namespace OutboxTexts
