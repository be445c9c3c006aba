#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class AppDatabase;

// One thing waiting for the server, as a person thinks of it: a whole room sweep rather than its rows,
// one audit result, one custody action, one work-order change, one issue report.
struct OutboxItem {
    // In the order the outbox shows its groups.
    enum class Queue { Records, Audits, Custody, WorkOrders, IssueReports };

    Queue queue = Queue::Records;
    QString key;        // unique across the outbox, stable while the item waits
    QStringList rowIds; // the queue rows it stands for
    QString description;
    QString recordedAt; // local ISO time the app wrote it
    int tries = 0;
    QString lastAnswer; // the server's last answer in plain words; empty before any try
    bool refused = false;
    int refusedRows = 0;

    bool operator==(const OutboxItem &) const = default;
};

// The outbox's data: every queued item across the queues, what it is in words and how its sends went;
// retrying, discarding and exporting items. Reads and writes the shared database.
namespace OutboxStore {

// Every waiting item, grouped by queue in Queue order, newest first within a queue.
QList<OutboxItem> items();
QList<OutboxItem> items(AppDatabase &db);
// items() read on a worker thread with a connection of its own: tens of thousands of waiting records
// take longer than a frame to read and describe.
QCoro::Task<QList<OutboxItem>> readItems();
// How many items items() would list, without describing them.
int itemCount();
int itemCount(AppDatabase &db);
// itemCount() counted on a worker thread with a connection of its own.
QCoro::Task<int> countItems();

// Lets the refused rows of these items go with the next push.
void retry(const QList<OutboxItem> &items);
// Removes the items' rows from their queues for good; they never reach the server.
void discard(const QList<OutboxItem> &items);

QString queueName(OutboxItem::Queue queue);  // "records", "audits", "custody", "work_orders", "issue_reports"
QString queueTitle(OutboxItem::Queue queue); // for a person: "Records", "Audit results", ...

// One object per item with everything its push would send: the endpoint and each request body.
QJsonArray exportItems();
QJsonArray exportItems(AppDatabase &db);
// Writes exportItems() as a JSON file; false with the reason when the file cannot be written.
bool exportTo(const QString &file, QString *error);
bool exportTo(AppDatabase &db, const QString &file, QString *error);
// exportTo on a worker thread with a connection of its own.
QCoro::Task<bool> exportToAsync(QString file, QString *error);
// The items of an exported file; false with the reason when it cannot be read.
bool readExport(const QString &file, QJsonArray *items, QString *error);

} // namespace OutboxStore
