#pragma once

#include <QString>
#include <QVariantMap>

// Keeps an asset's replacement tag: the asset carries the new code (and is "Active" again) and a
// "retag" row queues it for the server, in one transaction. Throws DatabaseException when the database
// fails, leaving neither change.
class RetagRecord {
public:
    static void record(const QVariantMap &asset, const QString &newCode, const QString &userId);
};
