// Asset search: every route gives exactly the rows of the plain statement and of an independent
// reading of what that statement means; and the trigram index holds exactly what the rows say after
// every way the register changes.
#include "core/asset_name_order.h"
#include "core/asset_search.h"
#include "core/asset_search_index.h"
#include "core/database.h"
#include "support/app_sandbox.h"
#include "support/test_locations.h"

#include <QtTest>
#include <algorithm>

Q_DECLARE_METATYPE(AssetSearch::Route)

using TestLocations::asset;

namespace {

// Names that probe case, non-ASCII letters (É, ñ, the Kelvin sign and dotted İ fold to ASCII in the
// index but not in LOWER()), LIKE's wildcards, quotes and ties between equal names.
const QStringList kNames = {
    "Office Chair",  "office chair",   "OFFICE CHAIR", "Écran plat",        "écran plat",
    "Ñandú cage",    "ñandú cage",     "Kelvin gauge", "\u212Aelvin gauge", "İstanbul desk",
    "Istanbul desk", "50% off sign",   "50 off sign",  "a_b rack",          "axb rack",
    "back\\slash",   "say \"cheese\"", "Desk 👍 lamp",  "Straße sign",       "strasse sign",
};

const QStringList kColumns = {"name", "qr_code", "rfid_tag", "property_name", "space_name", "category"};

QString asciiLower(const QString &text)
{
    QString lowered = text;
    for (QChar &c : lowered) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(c.unicode() + 32);
    }
    return lowered;
}

QStringList ids(const QList<QVariantMap> &rows)
{
    QStringList list;
    for (const QVariantMap &row : rows)
        list.append(row.value("id").toString());
    return list;
}

// A register with probe names, a few hundred chairs (fewer than make a walk of the names pay), and thousands
// of rows whose names hold "abc" and whose QR codes hold "bcd": candidates of the index for "abcd" that the
// LIKE test turns down.
QList<QVariantMap> generatedRegister()
{
    QList<QVariantMap> rows;
    for (int i = 0; i < kNames.size(); ++i)
        rows.append(asset(QStringLiteral("n%1").arg(i),
                          QStringLiteral("E28011700000%1").arg(i, 12, 10, QChar('0')),
                          {{"name", kNames.at(i)}, {"qr_code", QStringLiteral("QR-N%1").arg(i)}}));
    const QStringList categories = {"Furniture", "IT Equipment", "Signage"};
    for (int i = 0; i < 400; ++i)
        rows.append(asset(QStringLiteral("g%1").arg(i),
                          i % 7 == 0
                              ? QVariant()
                              : QVariant(QStringLiteral("0001200100050004%1").arg(i, 8, 10, QChar('0'))),
                          {{"name", QStringLiteral("Chair %1").arg(i % 40)},
                           {"qr_code", QStringLiteral("QR-%1").arg(i)},
                           {"category", categories.at(i % 3)},
                           {"space_name", i % 2 ? "Room 101" : "Room 102"}}));
    for (int i = 0; i < 4200; ++i)
        rows.append(asset(QStringLiteral("b%1").arg(i), QVariant(),
                          {{"name", QStringLiteral("Abc shelf %1").arg(i % 300)},
                           {"qr_code", QStringLiteral("BCD-%1").arg(i)},
                           {"category", i % 900 == 0 ? "Abcd" : "Storage"}}));
    // Many matches, all after every other name: a walk of the names gives up before it reaches them.
    for (int i = 0; i < 1500; ++i)
        rows.append(asset(QStringLiteral("z%1").arg(i), QVariant(),
                          {{"name", QStringLiteral("Zulu locker %1").arg(i)},
                           {"qr_code", QStringLiteral("ZL-%1").arg(i)}}));
    return rows;
}

} // namespace

class TstAssetSearch : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    // Kept across test rows, as a search worker keeps it across searches.
    AssetNameOrder m_order;

    // What the plain statement means, worked out without SQLite: LOWER() folds ASCII only and LIKE
    // compares ASCII letters without regard to case, every other character (wildcards too) as it is.
    static QStringList expectedIds(const QString &query, int limit)
    {
        const QString wanted = AssetSearch::normalized(query);
        QList<QVariantMap> rows;
        for (const QVariantMap &row : AppDatabase::instance().query("SELECT * FROM assets ORDER BY rowid")) {
            for (const QString &column : kColumns) {
                const QVariant value = row.value(column);
                if (value.isValid() && asciiLower(value.toString()).contains(wanted)) {
                    rows.append(row);
                    break;
                }
            }
        }
        // SQLite orders text by its UTF-8 bytes, which for these names is the order of code points.
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return a.value("name").toString().toUcs4() < b.value("name").toString().toUcs4();
        });
        return ids(rows.mid(0, limit));
    }

    // For each trigram of an ASCII text, the rows the index names against the rows that hold it: an
    // entry left behind or missing shows here even where the LIKE test would hide it.
    static void verifyIndexHolds(const QString &text)
    {
        AppDatabase &db = AppDatabase::instance();
        db.execute("INSERT INTO assets_search (assets_search) VALUES ('integrity-check')");
        QHash<QString, QString> documents; // id -> the six columns as the index reads them
        for (const QVariantMap &row : db.query("SELECT * FROM assets")) {
            QStringList values;
            for (const QString &column : kColumns)
                values.append(row.value(column).toString());
            documents.insert(row.value("id").toString(), asciiLower(values.join(QChar(0x1f))));
        }
        for (qsizetype i = 0; i + 3 <= text.size(); ++i) {
            const QString trigram = text.mid(i, 3);
            QStringList indexed;
            for (const QVariantMap &row :
                 db.query("SELECT a.id FROM assets a WHERE a.rowid IN (SELECT rowid FROM assets_search "
                          "WHERE assets_search MATCH ?)",
                          {'"' + trigram + '"'}))
                indexed.append(row.value("id").toString());
            QStringList holding;
            for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
                if (it.value().contains(trigram)) holding.append(it.key());
            }
            indexed.sort();
            holding.sort();
            QVERIFY2(indexed == holding, qPrintable(trigram));
            // Rows gone from the register are gone from the index too.
            QCOMPARE(db.queryOne("SELECT count(*) AS n FROM assets_search WHERE assets_search MATCH ?",
                                 {'"' + trigram + '"'})
                         ->value("n")
                         .toLongLong(),
                     qint64(holding.size()));
        }
    }

private slots:
    void initTestCase()
    {
        m_sandbox.reset();
        TestLocations::addLocations();
        AppDatabase::instance().bulkInsert("assets", generatedRegister());
    }

    void everyRouteGivesThePlainStatementsRows_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<AssetSearch::Route>("route");
        QTest::addColumn<int>("limit");
        // The route with the name order at hand.
        QTest::addColumn<AssetSearch::Route>("orderedRoute");

        using R = AssetSearch::Route;
        QTest::newRow("one letter") << "c" << R::Scan << 200 << R::Scan;
        QTest::newRow("two letters") << "ch" << R::Scan << 200 << R::Scan;
        QTest::newRow("word") << "chair" << R::NameWalk << 200 << R::NameWalk;
        QTest::newRow("mixed case, trimmed") << "  oFFice CH " << R::Candidates << 200 << R::Candidates;
        QTest::newRow("over the limit") << "chair" << R::NameWalk << 7 << R::NameWalk;
        QTest::newRow("EPC fragment") << "00050004000001" << R::NameWalk << 200 << R::NameWalk;
        QTest::newRow("QR code") << "qr-12" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("space most rows share") << "room 101" << R::NameWalk << 200 << R::Candidates;
        QTest::newRow("space name") << "room 102" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("words whose trigrams always come together")
            << "it equipment" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("category") << "signage" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("no match") << "zebra" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("broad") << "abc" << R::NameWalk << 200 << R::Candidates;
        QTest::newRow("broad, mixed case") << "ABC SH" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("broad, small limit") << "shelf" << R::Candidates << 3 << R::Candidates;
        QTest::newRow("broad in the index, rare in the rows")
            << "abcd" << R::NameWalk << 200 << R::Candidates;
        QTest::newRow("broad, late in name order") << "zulu locker" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("rare words among broad ones")
            << "abc shelf 29" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("words in an order no row holds")
            << "shelf abc" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("percent is a character") << "50%" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("percent alone") << "%" << R::Scan << 200 << R::Scan;
        QTest::newRow("underscore is a character") << "a_b" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("underscore alone") << "_" << R::Scan << 200 << R::Scan;
        QTest::newRow("backslash") << "k\\s" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("double quotes") << "\"cheese\"" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("FTS syntax") << "chair OR desk*" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("lower-case non-ASCII") << "écran" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("upper-case non-ASCII") << "ÉCRAN" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("non-ASCII, two letters") << "ñá" << R::Scan << 200 << R::Scan;
        QTest::newRow("ASCII matched by folded Kelvin sign")
            << "kelvin" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("ASCII matched by dotted capital I")
            << "istanbul" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("dotted capital I typed") << "İstanbul" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("sharp s") << "straß" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("emoji counts as one character") << "👍 " << R::Scan << 200 << R::Scan;
        QTest::newRow("emoji among letters") << "👍 l" << R::Candidates << 200 << R::Candidates;
        QTest::newRow("column separator") << QString("ir\u001fq") << R::Scan << 200 << R::Scan;
    }

    void everyRouteGivesThePlainStatementsRows()
    {
        QFETCH(QString, query);
        QFETCH(AssetSearch::Route, route);
        QFETCH(int, limit);
        QFETCH(AssetSearch::Route, orderedRoute);

        AppDatabase &db = AppDatabase::instance();
        QCOMPARE(AssetSearch::route(db, query), route);
        QCOMPARE(AssetSearch::route(db, query, &m_order), orderedRoute);
        const QList<QVariantMap> found = AssetSearch::find(query, limit);
        QCOMPARE(ids(found), expectedIds(query, limit));
        QCOMPARE(found, AssetSearch::scan(query, limit));
        QCOMPARE(AssetSearch::find(db, query, limit, &m_order), found);
        if (!found.isEmpty()) QCOMPARE(found.first().size(), db.columns("assets").size());
    }

    // Each way the register changes reaches the index in the same statement.
    void indexFollowsTheRegister_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("renamed") << "UPDATE assets SET name = 'Whiteboard' WHERE id = 'n0'"
                                 << "whiteboard" << QStringList{"n0"};
        QTest::newRow("old name gone") << "UPDATE assets SET name = 'Whiteboard' WHERE id = 'n0'"
                                       << "office chair" << QStringList{"n2", "n1"};
        QTest::newRow("moved to another space")
            << "UPDATE assets SET space_id = 's2', space_name = 'Annex 7' WHERE id = 'g1'"
            << "annex 7" << QStringList{"g1"};
        QTest::newRow("tag written") << "UPDATE assets SET rfid_tag = 'ABCDEF999' WHERE id = 'g0'"
                                     << "cdef999" << QStringList{"g0"};
        QTest::newRow("tag cleared") << "UPDATE assets SET rfid_tag = NULL WHERE id = 'n3'"
                                     << "e28011700000000000000003" << QStringList();
        QTest::newRow("other column leaves it") << "UPDATE assets SET status = 'Disposed' WHERE id = 'n5'"
                                                << "ñandú" << QStringList{"n6"};
        QTest::newRow("deleted") << "DELETE FROM assets WHERE id = 'n7'"
                                 << "elvin gauge" << QStringList{"n8"};
    }

    void indexFollowsTheRegister()
    {
        QFETCH(QString, change);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);

        AppDatabase &db = AppDatabase::instance();
        AssetSearch::find(db, query, AssetSearch::kLimit, &m_order);
        db.execute("SAVEPOINT probe");
        db.execute(change);
        QCOMPARE(ids(AssetSearch::find(query)), expected);
        QCOMPARE(AssetSearch::find(query), AssetSearch::scan(query));
        // A name order taken before the change is not used after it.
        QCOMPARE(AssetSearch::find(db, query, AssetSearch::kLimit, &m_order), AssetSearch::scan(query));
        for (const QString &text : {QString("whiteboard"), QString("office chair"), QString("annex 7"),
                                    QString("room 10"), QString("cdef999"), QString("000000003")})
            verifyIndexHolds(text);
        db.execute("ROLLBACK TO probe");
        db.execute("RELEASE probe");
    }

    // A search connection's name order follows what another connection (a pull) commits.
    void nameOrderFollowsAnotherConnection()
    {
        AppDatabase &db = AppDatabase::instance();
        const std::unique_ptr<AppDatabase> searcher = AppDatabase::openConnection(db.path());
        AssetNameOrder order;
        const QString query = "office chair";
        QCOMPARE(AssetSearch::find(*searcher, query, AssetSearch::kLimit, &order), AssetSearch::scan(query));
        db.execute("UPDATE assets SET name = 'Aardvark office chair' WHERE id = 'n1'");
        const QList<QVariantMap> after = AssetSearch::find(*searcher, query, AssetSearch::kLimit, &order);
        QCOMPARE(after, AssetSearch::scan(query));
        QCOMPARE(after.first().value("id").toString(), QString("n1"));
        db.execute("UPDATE assets SET name = 'Office chair' WHERE id = 'n1'");
    }

    // Rows written again (as the next pull writes them) replace their old words in the index itself.
    void rowsWrittenAgainReplaceTheirWords()
    {
        AppDatabase &db = AppDatabase::instance();
        QVariantMap row = db.queryOne("SELECT * FROM assets WHERE id = 'n0'").value();
        row["name"] = "Filing cabinet";
        QVariantMap added = asset("x1", QVariant(), {{"name", "Filing tray"}});
        db.bulkInsert("assets", {row, added});
        verifyIndexHolds("office chair");
        verifyIndexHolds("filing");
        QCOMPARE(ids(AssetSearch::find("filing")), (QStringList{"n0", "x1"}));
        QCOMPARE(ids(AssetSearch::find("office chair")), (QStringList{"n2", "n1"}));
    }

    void resetEmptiesTheIndex()
    {
        AppDatabase &db = AppDatabase::instance();
        db.resetDatabase();
        verifyIndexHolds("chair");
        QVERIFY(AssetSearch::find("chair").isEmpty());
        TestLocations::addLocations();
        db.bulkInsert("assets", {asset("x1", QVariant(), {{"name", "New chair"}})});
        QCOMPARE(ids(AssetSearch::find("chair")), QStringList{"x1"});
        verifyIndexHolds("chair");
    }
};

QTEST_GUILESS_MAIN(TstAssetSearch)
#include "tst_asset_search.moc"
