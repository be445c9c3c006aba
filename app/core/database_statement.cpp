#include "core/database_statement.h"

#include "core/database.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sqlite3.h>

namespace {

// Crash-safety tests set VELQUIN_ABORT_AFTER_STATEMENTS=N to make the process abort() right after the
// N-th statement run inside a transaction (a row's INSERT, a SAVEPOINT, the COMMIT...), so that a kill
// lands at a chosen point of a write. Read once; unset or 0 leaves it off, at the cost of one compare.
int s_statementsBeforeAbort = std::max(0, qEnvironmentVariableIntValue("VELQUIN_ABORT_AFTER_STATEMENTS"));

bool countsTowardsAbort(sqlite3 *db)
{
    return s_statementsBeforeAbort != 0 && !sqlite3_get_autocommit(db);
}

void statementCounted()
{
    if (--s_statementsBeforeAbort != 0) return;
    std::fputs("VELQUIN_ABORT_AFTER_STATEMENTS reached: aborting\n", stderr);
    std::abort();
}

} // namespace

void throwSqliteError(sqlite3 *db, int rc, const QString &context)
{
    QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (!context.isEmpty()) message = context + QStringLiteral(": ") + message;
    throw DatabaseException(message, rc & 0xff, db ? sqlite3_extended_errcode(db) : rc);
}

void execSql(sqlite3 *db, const char *sql)
{
    const bool counted = countsTowardsAbort(db);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throwSqliteError(db, rc);
    if (counted) statementCounted();
}

DbStatement::DbStatement(sqlite3 *db, const QString &sql) : DbStatement(db, sql.toUtf8()) {}

DbStatement::DbStatement(sqlite3 *db, const QByteArray &utf8Sql) : m_db(db), m_sql(utf8Sql)
{
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, m_sql.constData(), int(m_sql.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) throwSqliteError(m_db, rc);
    if (!m_stmt) throw DatabaseException(QStringLiteral("empty statement"));
    // A second statement would be silently ignored; refuse it instead.
    if (tail) {
        for (const char *c = tail; *c; ++c) {
            if (*c != ' ' && *c != '\n' && *c != '\t' && *c != '\r' && *c != ';') {
                sqlite3_finalize(m_stmt);
                m_stmt = nullptr;
                throw DatabaseException(QStringLiteral("only one statement may be run at a time"));
            }
        }
    }
}

DbStatement::~DbStatement()
{
    sqlite3_finalize(m_stmt);
}

int DbStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

void DbStatement::bind(int index, const QVariant &value, const QString &what)
{
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::QString: {
        // The caller keeps the value alive until the statement has run, so SQLite may read the
        // UTF-16 buffer in place instead of copying it.
        const auto &text = *static_cast<const QString *>(value.constData());
        rc = sqlite3_bind_text16(m_stmt, index, text.utf16(), int(text.size() * sizeof(char16_t)),
                                 SQLITE_STATIC);
        break;
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            throw DatabaseException(QStringLiteral("integer out of range for %1").arg(what));
        rc = sqlite3_bind_int64(m_stmt, index, qint64(number));
        break;
    }
    case QMetaType::Bool:
        rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const auto &bytes = *static_cast<const QByteArray *>(value.constData());
        // A zero-length blob must stay a blob, not become NULL.
        rc = sqlite3_bind_blob(m_stmt, index, bytes.constData() ? bytes.constData() : "", int(bytes.size()),
                               SQLITE_STATIC);
        break;
    }
    default:
        if (!value.isValid() || value.isNull()) {
            rc = sqlite3_bind_null(m_stmt, index);
            break;
        }
        throw DatabaseException(QStringLiteral("unsupported value type %1 for %2")
                                    .arg(QString::fromLatin1(value.typeName()), what));
    }
    if (rc != SQLITE_OK) fail(rc);
}

void DbStatement::bindUtf8(int index, const char *text, qsizetype size)
{
    // A null pointer would bind NULL; an empty text stays ''.
    const int rc = sqlite3_bind_text(m_stmt, index, text ? text : "", int(size), SQLITE_STATIC);
    if (rc != SQLITE_OK) fail(rc);
}

void DbStatement::bindInt64(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK) fail(rc);
}

void DbStatement::bindDouble(int index, double value)
{
    const int rc = sqlite3_bind_double(m_stmt, index, value);
    if (rc != SQLITE_OK) fail(rc);
}

void DbStatement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK) fail(rc);
}

bool DbStatement::step()
{
    const bool counted = countsTowardsAbort(m_db);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        if (counted) statementCounted();
        return false;
    }
    fail(rc);
}

int DbStatement::runToEnd()
{
    // sqlite3_changes() keeps the count of the last INSERT/UPDATE/DELETE across other statements, so
    // the difference of the running total is what this statement changed.
    const sqlite3_int64 before = sqlite3_total_changes64(m_db);
    while (step()) {
    }
    return int(sqlite3_total_changes64(m_db) - before);
}

QVariantMap DbStatement::row() const
{
    QVariantMap result;
    const int count = sqlite3_column_count(m_stmt);
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            result.insert(name, qint64(sqlite3_column_int64(m_stmt, i)));
            break;
        case SQLITE_FLOAT:
            result.insert(name, sqlite3_column_double(m_stmt, i));
            break;
        case SQLITE_TEXT: {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
            result.insert(name, QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, i)));
            break;
        }
        case SQLITE_BLOB: {
            const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
            result.insert(name, QByteArray(data, sqlite3_column_bytes(m_stmt, i)));
            break;
        }
        default:
            result.insert(name, QVariant());
        }
    }
    return result;
}

void DbStatement::reset()
{
    // Errors of the last step were already thrown by step(); reset repeats them, so it is not checked.
    sqlite3_reset(m_stmt);
}

void DbStatement::fail(int rc) const
{
    // Read the message before the reset, which may replace it.
    const DatabaseException error(QString::fromUtf8(sqlite3_errmsg(m_db)), rc & 0xff,
                                  sqlite3_extended_errcode(m_db));
    sqlite3_reset(m_stmt);
    throw error;
}

DbReader::DbReader(sqlite3 *db, const QByteArray &utf8Sql) : m_db(db)
{
    if (const int rc = sqlite3_prepare_v2(m_db, utf8Sql.constData(), int(utf8Sql.size()), &m_stmt, nullptr);
        rc != SQLITE_OK)
        throwSqliteError(m_db, rc);
    if (!m_stmt) throw DatabaseException(QStringLiteral("empty statement"));
}

DbReader::~DbReader()
{
    sqlite3_finalize(m_stmt);
}

void DbReader::bindText(int index, const QByteArray &utf8)
{
    // A null QByteArray has no data pointer, which SQLite would bind as NULL.
    if (const int rc = sqlite3_bind_text(m_stmt, index, utf8.constData() ? utf8.constData() : "",
                                         int(utf8.size()), SQLITE_STATIC);
        rc != SQLITE_OK)
        throwSqliteError(m_db, rc);
}

void DbReader::bindInt64(int index, qint64 value)
{
    if (const int rc = sqlite3_bind_int64(m_stmt, index, value); rc != SQLITE_OK) throwSqliteError(m_db, rc);
}

bool DbReader::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throwSqliteError(m_db, rc);
}

void DbReader::reset()
{
    // A failed step has already thrown; reset would only repeat its error.
    sqlite3_reset(m_stmt);
}

int DbReader::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString DbReader::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

qint64 DbReader::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

DbReader::Value DbReader::value(int column) const
{
    return Value(sqlite3_column_value(m_stmt, column));
}

int DbReader::Value::type() const
{
    return sqlite3_value_type(m_value);
}

qint64 DbReader::Value::int64() const
{
    return sqlite3_value_int64(m_value);
}

double DbReader::Value::real() const
{
    return sqlite3_value_double(m_value);
}

// The pointer first, then the size: asking for the pointer may convert the value and change its size.
QByteArrayView DbReader::Value::text() const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(m_value));
    return QByteArrayView(data, sqlite3_value_bytes(m_value));
}

QByteArrayView DbReader::Value::blob() const
{
    const auto *data = static_cast<const char *>(sqlite3_value_blob(m_value));
    return QByteArrayView(data, sqlite3_value_bytes(m_value));
}
