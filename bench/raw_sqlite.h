#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <sqlite3.h>
#include <string>

// The baseline the benchmarks hold the app's storing against: values bound straight through the SQLite
// C API, in the row's key order, without copies (the row must outlive the statement's step). Returns
// SQLITE_OK or the first binding's error.
inline int bindRawRow(sqlite3_stmt *stmt, const QVariantMap &row)
{
    int index = 1;
    for (auto it = row.cbegin(); it != row.cend(); ++it, ++index) {
        const QVariant &value = it.value();
        int rc = SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::QString: {
            const auto &text = *static_cast<const QString *>(value.constData());
            rc = sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
            break;
        }
        case QMetaType::LongLong:
        case QMetaType::Int:
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        default:
            rc = sqlite3_bind_null(stmt, index);
        }
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

// "INSERT OR REPLACE" into the table with the row's keys as columns, in the order bindRawRow binds them;
// nullptr when SQLite refuses the statement.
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
