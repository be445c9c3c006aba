#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement on the raw connection. SQLiteCpp cannot bind text with a length without a
// std::string copy, and rows are bound from QVariants on the hottest path of a pull, so the few
// calls needed are made here directly. Every failure throws DatabaseException.
class DbStatement {
public:
    DbStatement(sqlite3 *db, const QString &sql);
    DbStatement(sqlite3 *db, const QByteArray &utf8Sql);
    ~DbStatement();
    DbStatement(const DbStatement &) = delete;
    DbStatement &operator=(const DbStatement &) = delete;

    int parameterCount() const;
    // index is 1-based; what names the value in a refusal (a column or a parameter number).
    void bind(int index, const QVariant &value, const QString &what);
    // Typed binds for rows built without QVariants. The UTF-8 bytes are read in place: the caller keeps
    // them alive and unchanged until the statement has run.
    void bindUtf8(int index, const char *text, qsizetype size);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindNull(int index);

    bool step();    // true while a row is available
    int runToEnd(); // steps until done and returns the rows changed by this statement
    QVariantMap row() const;
    void reset(); // ready to bind and step again (bindings are replaced one by one)

private:
    [[noreturn]] void fail(int rc) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QByteArray m_sql;
};

// Throws DatabaseException carrying the connection's last error.
[[noreturn]] void throwSqliteError(sqlite3 *db, int rc, const QString &context = {});

// Runs one or more statements without parameters; throws DatabaseException.
void execSql(sqlite3 *db, const char *sql);
