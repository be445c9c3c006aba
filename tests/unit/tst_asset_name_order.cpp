// The name order puts any set of candidates in the order of the name index, whatever order they come
// in and however far apart their rowids lie.
#include "core/asset_name_order.h"
#include "core/database.h"
#include "support/app_sandbox.h"
#include "support/test_locations.h"

#include <QtTest>
#include <algorithm>

using TestLocations::asset;

class TstAssetNameOrder : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    QList<qint64> m_byName; // every rowid, as the plain statement orders them

    static QList<qint64> rowidsOf(const QString &sql)
    {
        QList<qint64> list;
        for (const QVariantMap &row : AppDatabase::instance().query(sql))
            list.append(row.value("rowid").toLongLong());
        return list;
    }

private slots:
    void initTestCase()
    {
        m_sandbox.reset();
        TestLocations::addLocations();
        AppDatabase &db = AppDatabase::instance();
        // Equal names (ordered by rowid), names out of rowid order, and rowids with wide gaps between.
        QList<QVariantMap> rows;
        for (int i = 0; i < 300; ++i)
            rows.append(asset(QStringLiteral("a%1").arg(i), QVariant(),
                              {{"name", QStringLiteral("Desk %1").arg((i * 37) % 50)}}));
        db.bulkInsert("assets", rows);
        db.execute("DELETE FROM assets WHERE rowid % 3 = 0");
        db.execute("UPDATE assets SET rowid = rowid + 1000000 WHERE rowid % 10 = 1");
        db.execute("UPDATE assets SET rowid = rowid + 5000000000 WHERE rowid % 10 = 2");
        m_byName = rowidsOf("SELECT rowid FROM assets ORDER BY name, rowid");
        QVERIFY(m_byName.size() == 200);
    }

    void candidatesComeInNameOrder_data()
    {
        QTest::addColumn<QString>("candidates");

        QTest::newRow("every row, in rowid order") << "SELECT rowid FROM assets ORDER BY rowid";
        QTest::newRow("every row, backwards") << "SELECT rowid FROM assets ORDER BY rowid DESC";
        QTest::newRow("a few, in rowid order")
            << "SELECT rowid FROM assets WHERE rowid % 7 = 2 ORDER BY rowid";
        QTest::newRow("far apart") << "SELECT rowid FROM assets WHERE rowid > 900000 ORDER BY rowid";
        QTest::newRow("shuffled") << "SELECT rowid FROM assets ORDER BY (rowid * 7919) % 263";
        QTest::newRow("the first and the last") << "SELECT min(rowid) AS rowid FROM assets UNION ALL "
                                                   "SELECT max(rowid) FROM assets";
        QTest::newRow("none") << "SELECT rowid FROM assets WHERE 0";
    }

    void candidatesComeInNameOrder()
    {
        QFETCH(QString, candidates);

        const QList<qint64> given = rowidsOf(candidates);
        QList<qint64> expected;
        for (const qint64 rowid : m_byName) {
            if (given.contains(rowid)) expected.append(rowid);
        }
        AssetNameOrder order;
        QCOMPARE(order.sorted(AppDatabase::instance(), given), expected);
        // Kept and used again, as a search worker keeps it.
        QCOMPARE(order.sorted(AppDatabase::instance(), given), expected);
    }

    // A candidate named twice is placed once; rowids the register does not hold are left out.
    void repeatedAndUnknownRowidsAreDropped()
    {
        const qint64 first = m_byName.first();
        const qint64 last = m_byName.last();
        AssetNameOrder order;
        QCOMPARE(order.sorted(AppDatabase::instance(), {last, 0, first, last, -4, 9000000000, first}),
                 (QList<qint64>{first, last}));
    }
};

QTEST_GUILESS_MAIN(TstAssetNameOrder)
#include "tst_asset_name_order.moc"
