#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantMap>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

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

// A query read column by column, for loops over thousands of rows where a QVariantMap per row costs
// more than the query itself. Text is bound as UTF-8 and read in place; every failure throws
// DatabaseException.
class DbReader {
public:
    DbReader(sqlite3 *db, const QByteArray &utf8Sql);
    ~DbReader();
    DbReader(const DbReader &) = delete;
    DbReader &operator=(const DbReader &) = delete;

    // index is 1-based. The text must stay alive until the statement has been reset or destroyed.
    void bindText(int index, const QByteArray &utf8);
    void bindInt64(int index, qint64 value);

    bool step(); // true while a row is available
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    qint64 int64(int column) const;

    // One column of the current row, valid until the next step. Reading a row's many columns through
    // these skips the connection's lock that each sqlite3_column_* call takes.
    class Value {
    public:
        int type() const; // SQLITE_INTEGER, SQLITE_TEXT...
        qint64 int64() const;
        double real() const;
        // UTF-8 text and raw bytes; a NULL reads as empty.
        QByteArrayView text() const;
        QByteArrayView blob() const;

    private:
        friend class DbReader;
        explicit Value(sqlite3_value *value) : m_value(value) {}
        sqlite3_value *m_value;
    };
    Value value(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Throws DatabaseException carrying the connection's last error.
[[noreturn]] void throwSqliteError(sqlite3 *db, int rc, const QString &context = {});

// Runs one or more statements without parameters; throws DatabaseException.
void execSql(sqlite3 *db, const char *sql);
