// DbReader reads what SQLite holds as it is: every storage class, text in place, and failures as
// DatabaseException.
#include "core/database.h"
#include "core/database_statement.h"

#include <QtTest>
#include <sqlite3.h>

// Each slot builds its own reader on the empty in-memory database that init opened for it, and the
// readers are locals, so they are gone before cleanup runs. That order matters because
// sqlite3_close refuses to close a connection that still has an unfinalized statement.
class TstDatabaseReader : public QObject {
    Q_OBJECT

    sqlite3 *m_db = nullptr;

private slots:
    void init() { QCOMPARE(sqlite3_open(":memory:", &m_db), SQLITE_OK); }
    void cleanup() { sqlite3_close(m_db); }

    void readsEveryStorageClass()
    {
        // SQLite counts parameters from 1 and columns from 0, so ?1 comes back as column 0 and the
        // accent column is number 5.
        DbReader reader(m_db, "SELECT ?1, ?2, 2.5, x'00ff', NULL, 'é' AS accent");
        const QByteArray text = QByteArray("a\0b", 3); // an embedded NUL stays part of the text
        reader.bindText(1, text);
        // 9000000000 does not fit in 32 bits, so a read through a plain int would show up as a
        // different number.
        reader.bindInt64(2, 9000000000);
        QVERIFY(reader.step());
        QCOMPARE(reader.columnCount(), 6);
        QCOMPARE(reader.columnName(5), QString("accent"));
        QCOMPARE(reader.value(0).type(), SQLITE_TEXT);
        QCOMPARE(reader.value(0).text().toByteArray(), text);
        QCOMPARE(reader.int64(1), qint64(9000000000));
        QCOMPARE(reader.value(1).int64(), qint64(9000000000));
        QCOMPARE(reader.value(2).real(), 2.5);
        QCOMPARE(reader.value(3).type(), SQLITE_BLOB);
        QCOMPARE(reader.value(3).blob().toByteArray(), QByteArray("\x00\xff", 2));
        QCOMPARE(reader.value(4).type(), SQLITE_NULL);
        QVERIFY(reader.value(4).text().isEmpty());
        QCOMPARE(QString::fromUtf8(reader.value(5).text()), QString("é"));
        // A SELECT without FROM yields one row, so the second step must report the end.
        QVERIFY(!reader.step());
    }

    // An empty QByteArray is bound as empty text, not as NULL.
    void emptyTextIsNotNull()
    {
        DbReader reader(m_db, "SELECT ?1 IS NULL, length(?1)");
        // A default-constructed array has no data of its own; SQLite would make length(NULL) a
        // NULL, not 0.
        const QByteArray empty;
        reader.bindText(1, empty);
        QVERIFY(reader.step());
        QCOMPARE(reader.int64(0), 0);
        QCOMPARE(reader.int64(1), 0);
    }

    void runsAgainAfterReset()
    {
        DbReader reader(m_db, "SELECT value FROM json_each(?1)");
        for (const QByteArray &list : {QByteArray("[1,2,3]"), QByteArray("[7]")}) {
            reader.bindText(1, list);
            qint64 sum = 0;
            while (reader.step())
                sum += reader.int64(0);
            // SQLite refuses new bindings on a statement that was stepped and not reset, so the
            // second list depends on this call. The sums are 1+2+3 = 6 and then 7.
            reader.reset();
            QCOMPARE(sum, list == "[7]" ? 7 : 6);
        }
    }

    void failuresThrow()
    {
        // The misspelt keyword fails while the statement is prepared, inside the constructor. The
        // statement below is valid SQL and fails only when step evaluates the broken JSON.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, DbReader(m_db, "SELEKT 1"));
        DbReader reader(m_db, "SELECT json_extract(?1, '$')");
        const QByteArray broken = "{";
        reader.bindText(1, broken);
        QVERIFY_THROWS_EXCEPTION(DatabaseException, reader.step());
    }
};

QTEST_GUILESS_MAIN(TstDatabaseReader)
#include "tst_database_reader.moc"
