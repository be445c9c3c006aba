#pragma once

#include "models/asset.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>

class AppDatabase;

// Where the time of processing pulled pages goes; filled only when a caller asks for it.
struct PageTimings {
    std::chrono::nanoseconds decode{0};   // parsing the reply's JSON
    std::chrono::nanoseconds convert{0};  // checking the reply and building rows
    std::chrono::nanoseconds store{0};    // writing the rows
    std::chrono::nanoseconds lastPull{0}; // writing the last-pull time
    int pages = 0;
};

// One pull reply, checked and turned into rows, in the order they are written.
struct PulledPage {
    QList<QVariantMap> properties;
    QList<QVariantMap> floors;
    QList<QVariantMap> spaces;
    QList<Asset> assets; // stored with AppDatabase::insertAssets
    QList<QVariantMap> workOrders;
    QList<QVariantMap> users;
    QList<QVariantMap> templates;
    QList<QVariantMap> campaigns;
    QList<QVariantMap> assignments;
    QString serverTimestamp;
    bool hasMore = false;
};

namespace SyncPage {

// Decodes a pull reply's body and checks what decides whether the pull goes on: an object, and not a
// page that repeats the one asked for with `cursor`. Throws FormatException or TypeError.
QJsonObject decodeReply(const QByteArray &body, const std::optional<QString> &cursor);

// Checks every member and record of a reply; throws TypeError naming the first one that is wrong.
PulledPage convert(const QJsonObject &reply);

// Writes a converted page in one transaction, parents before children; the campaign lists are
// replaced as a whole, keeping audit results that are not pushed yet; last comes the page's time as the
// last-pull time of `user`. Throws DatabaseException, and a page that fails leaves nothing of itself.
void store(AppDatabase &db, const PulledPage &page, const QString &user = {});
// The same on the shared connection.
void store(const PulledPage &page, const QString &user = {});

} // namespace SyncPage
