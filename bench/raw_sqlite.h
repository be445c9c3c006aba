#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <sqlite3.h>
#include <string>

// The baseline the benchmarks hold the app's storing against: values bound straight through the SQLite
// C API, in the row's key order, without copies (the row must outlive the statement's step).
inline void bindRawRow(sqlite3_stmt *stmt, const QVariantMap &row)
{
    int index = 1;
    for (auto it = row.cbegin(); it != row.cend(); ++it, ++index) {
        const QVariant &value = it.value();
        switch (value.typeId()) {
        case QMetaType::QString: {
            const auto &text = *static_cast<const QString *>(value.constData());
            sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
            break;
        }
        case QMetaType::LongLong:
        case QMetaType::Int:
            sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        default:
            sqlite3_bind_null(stmt, index);
        }
    }
}

// "INSERT OR REPLACE" into the table with the row's keys as columns, in the order bindRawRow binds them.
inline sqlite3_stmt *prepareRawInsert(sqlite3 *db, const std::string &table, const QVariantMap &row)
{
    std::string names, marks;
    for (const QString &key : row.keys()) {
        names += (names.empty() ? "" : ", ") + key.toStdString();
        marks += marks.empty() ? "?" : ", ?";
    }
    const std::string sql = "INSERT OR REPLACE INTO " + table + " (" + names + ") VALUES (" + marks + ")";
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    return stmt;
}
