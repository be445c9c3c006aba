// The query helpers of the shared database: value types both ways, parameter checks, changed-row
// counts and transactions.
#include "core/database.h"
#include "support/app_sandbox.h"

#include <QDateTime>
#include <QtTest>
#include <stdexcept>

namespace {

// The table name is joined into the SQL because identifiers cannot be bound. A count returns one
// row even for an empty table, so the result can be used without a check.
qint64 count(AppDatabase &db, const QString &table)
{
    return db.queryOne("SELECT count(*) AS n FROM " + table)->value("n").toLongLong();
}

} // namespace

// Each test works on the shared instance over a fresh database, and goes through the public
// helpers both to write and to check.
class TstDatabaseQueries : public QObject {
    Q_OBJECT

private:
    AppSandbox m_sandbox;

private slots:
    // Runs before each data row too, which is why valuesRoundTrip can create its temporary table
    // anew each time.
    void init() { m_sandbox.reset(); }

    // The expected value is separate from the input because SQLite has fewer types: booleans and
    // the smaller integer types come back as qint64.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("storedType");
        QTest::newRow("invalid") << QVariant() << QVariant() << "null";
        QTest::newRow("nullptr") << QVariant::fromValue(nullptr) << QVariant() << "null";
        QTest::newRow("true") << QVariant(true) << QVariant(qint64(1)) << "integer";
        QTest::newRow("int") << QVariant(-42) << QVariant(qint64(-42)) << "integer";
        // This is 2^53 + 1, which a double cannot hold, so a detour through floating point would
        // change it.
        QTest::newRow("large qint64")
            << QVariant(qint64(9007199254740993)) << QVariant(qint64(9007199254740993)) << "integer";
        // Above 2147483647, so a conversion through a signed 32-bit integer would give a negative
        // number.
        QTest::newRow("uint") << QVariant(4000000000u) << QVariant(qint64(4000000000)) << "integer";
        QTest::newRow("double") << QVariant(3.14159) << QVariant(3.14159) << "real";
        QTest::newRow("text") << QVariant("plain") << QVariant("plain") << "text";
        QTest::newRow("non-ASCII text")
            << QVariant("Señor Ünlü – 東京 🚀") << QVariant("Señor Ünlü – 東京 🚀") << "text";
        // The length 3 is given explicitly; without it the text would already end at the NUL here.
        QTest::newRow("text with NUL")
            << QVariant(QString::fromUtf8("a\0b", 3)) << QVariant(QString::fromUtf8("a\0b", 3)) << "text";
        QTest::newRow("empty text") << QVariant(QString("")) << QVariant(QString("")) << "text";
        QTest::newRow("null QString is empty text") << QVariant(QString()) << QVariant(QString("")) << "text";
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff\x10", 3))
                               << QVariant(QByteArray("\x00\xff\x10", 3)) << "blob";
        QTest::newRow("empty bytes") << QVariant(QByteArray()) << QVariant(QByteArray()) << "blob";
    }

    void valuesRoundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        QFETCH(QString, storedType);
        AppDatabase &db = AppDatabase::instance();
        // The column has no declared type, so SQLite does not convert the value and typeof() shows
        // how it was bound.
        db.execute("CREATE TEMP TABLE scratch (v)");
        QCOMPARE(db.execute("INSERT INTO scratch (v) VALUES (?)", {value}), 1);
        const QVariantMap row = db.queryOne("SELECT v, typeof(v) AS t FROM scratch").value();
        QCOMPARE(row["t"].toString(), storedType);
        // Compared separately because QVariant equality may convert between number types, so an
        // int 1 would equal a qint64 1.
        QCOMPARE(row["v"].typeId(), expected.typeId());
        QCOMPARE(row["v"], expected);
        // Uses IS, not =, because NULL = NULL is not true in SQL and the two null rows would find
        // nothing. It also tests binding in a query, not just in an insert.
        QCOMPARE(db.queryOne("SELECT count(*) AS n FROM scratch WHERE v IS ?", {value})->value("n"),
                 QVariant(qint64(1)));
    }

    void unsupportedValuesAreRefused_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("date-time") << QVariant(QDateTime::currentDateTime());
        QTest::newRow("list") << QVariant(QVariantList{1, 2});
        // The largest quint64 does not fit SQLite's signed 64-bit integer; a plain cast would
        // store -1.
        QTest::newRow("unsigned beyond qint64") << QVariant(quint64(18446744073709551615ull));
    }

    void unsupportedValuesAreRefused()
    {
        QFETCH(QVariant, value);
        AppDatabase &db = AppDatabase::instance();
        // The users table is empty here, so the statement would change nothing; the exception has
        // to come from the value.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, db.execute("UPDATE users SET role = ?", {value}));
    }

    void queryHelpers()
    {
        AppDatabase &db = AppDatabase::instance();
        QVERIFY(!db.queryOne("SELECT * FROM users WHERE id = ?", {"none"}).has_value());
        QCOMPARE(db.execute("CREATE TEMP TABLE t (a, b)"), 0);
        // The count is of rows, not statements: one insert with three value groups gives 3.
        QCOMPARE(db.execute("INSERT INTO t VALUES (?, ?), (?, ?), (?, ?)", {1, "x", 2, "y", 3, "z"}), 3);
        QCOMPARE(db.execute("UPDATE t SET b = ? WHERE a >= ?", {"w", 2}), 2);
        QCOMPARE(db.execute("UPDATE t SET b = 'v' WHERE a > 9"), 0);
        const auto rows = db.query("SELECT a, b FROM t WHERE b = ? ORDER BY a", {"w"});
        QCOMPARE(rows, (QList<QVariantMap>{{{"a", qint64(2)}, {"b", "w"}}, {{"a", qint64(3)}, {"b", "w"}}}));
        // The first row of this table in a fresh file, so its generated id is 1.
        db.execute("INSERT INTO pending_custody_actions (qr_code, action, timestamp) VALUES ('q', 'a', 't')");
        QCOMPARE(db.lastInsertId(), qint64(1));

        // Too few and too many parameters are both errors, as is a second statement after the
        // semicolon. The next check confirms that the DROP did not run.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, db.query("SELECT ?", {}));
        QVERIFY_THROWS_EXCEPTION(DatabaseException, db.query("SELECT 1", {1}));
        QVERIFY_THROWS_EXCEPTION(DatabaseException, db.execute("DELETE FROM t; DROP TABLE users"));
        QVERIFY(db.tables().contains("users"));
        try {
            db.query("SELEC 1");
            QFAIL("a syntax error must throw");
        } catch (const DatabaseException &e) {
            // 1 is SQLITE_ERROR, SQLite's general code for faulty SQL.
            QCOMPARE(e.code(), 1);
            QVERIFY(e.toString().startsWith("DatabaseException("));
        }
    }

    void transactionCommitsOrRollsBack()
    {
        AppDatabase &db = AppDatabase::instance();
        const QVariantMap user{{"id", "u1"}, {"email", "e"}, {"username", "n"}, {"role", "r"}};
        // The caller's own exception must come out with its type intact after the rollback, not
        // wrapped in a DatabaseException.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.transaction([&] {
            db.bulkInsert("users", {user});
            throw std::runtime_error("stop");
        }));
        QCOMPARE(count(db, "users"), qint64(0));

        db.transaction([&] {
            db.bulkInsert("users", {user});
            try {
                // A nested transaction undoes only its own work: the DELETE is reversed, the outer
                // insert stays, and the outer transaction can still commit once the exception is
                // caught.
                db.transaction([&] {
                    db.execute("DELETE FROM users");
                    throw std::runtime_error("inner");
                });
            } catch (const std::runtime_error &) {
            }
            QCOMPARE(count(db, "users"), qint64(1));
        });
        QCOMPARE(count(db, "users"), qint64(1));
        // Nothing is left open: a plain BEGIN works.
        db.execute("BEGIN");
        // Closes the probe again, so that the test itself leaves no transaction open.
        db.execute("COMMIT");
    }
};

// Provides main() with a QCoreApplication and runs the private slots as tests, together with their
// _data functions.
QTEST_GUILESS_MAIN(TstDatabaseQueries)
#include "tst_database_queries.moc"
