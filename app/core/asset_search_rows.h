#pragma once

#include <QList>
#include <QVariantMap>

class AppDatabase;

namespace AssetSearchRows {

// The assets of these rowids in the order given, every column, each row as AppDatabase::query builds
// it. Rowids no longer in the register are left out. Throws DatabaseException.
QList<QVariantMap> read(AppDatabase &db, const QList<qint64> &rowids);

// The rowids as a JSON list, for json_each().
QByteArray jsonList(const QList<qint64> &rowids);

} // namespace AssetSearchRows
