// Replacement codes built on the device: where their fields come from and how the clock's number
// stays within eight digits.
#include "core/replacement_code.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class TestReplacementCode : public QObject {
    Q_OBJECT

private slots:
    void localAssetNumber_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("number");
        // The expected numbers follow the clock's milliseconds modulo 99999999, plus one, so they
        // run from 1 to 99999999 and zero does not occur. At 0 ms that is 0 + 1 = 1; one below 18
        // whole spans leaves the remainder 99999998 and gives 99999999; the next millisecond wraps
        // back to 1.
        QTest::newRow("epoch") << Q_INT64_C(0) << Q_INT64_C(1);
        QTest::newRow("one below a whole span") << Q_INT64_C(99999999) * 18 - 1 << Q_INT64_C(99999999);
        QTest::newRow("a whole span") << Q_INT64_C(99999999) * 18 << Q_INT64_C(1);
    }

    void localAssetNumber()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, number);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(ms);
        QCOMPARE(ReplacementCodes::localAssetNumber(now), number);
        // Never clamped by the codec: the number reads back as built.
        const QString code = ReplacementCodes::buildLocally({}, std::nullopt, now);
        QCOMPARE(EpcCodec::decode(code)->assetNumber, number);
    }

    // Two codes built a second apart in the same place differ.
    void codesOfOnePlaceDiffer()
    {
        const QVariantMap asset{
            {"property_epc_code", 3}, {"floor_level", 2001}, {"space_epc_code", 9}, {"category", "HVAC"}};
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1797328800123));
        const QString first = ReplacementCodes::buildLocally(asset, std::nullopt, now);
        const QString second = ReplacementCodes::buildLocally(asset, std::nullopt, now.addSecs(1));
        QVERIFY(first != second);
        // Property, floor, space and category take four digits each: 3, 2001 and 9 become 0003,
        // 2001 and 0009, and HVAC becomes 0001. The remaining eight digits come from the clock,
        // where one second moves the number by 1000 within its span, so the two codes cannot meet.
        QVERIFY(first.startsWith("0003200100090001"));
    }

    void oldCodeFieldsWin()
    {
        const QVariantMap asset{
            {"property_epc_code", 3}, {"floor_level", 2001}, {"space_epc_code", 9}, {"category", "HVAC"}};
        const std::optional<DecodedEpc> old = EpcCodec::decode("0011-1002-0044-0007-00000123");
        QVERIFY(old);
        const QString code = ReplacementCodes::buildLocally(asset, old, QDateTime::fromMSecsSinceEpoch(99));
        // The first sixteen digits are the old code's groups, although the asset offers values of
        // its own. The old number 123 is not kept: 99 ms gives 99 + 1 = 100, written as 00000100.
        QCOMPARE(code, QString("001110020044000700000100"));
    }

    void codeFromReply_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("code");
        QTest::newRow("first of two")
            << QJsonValue(QJsonArray{QJsonObject{{"epc_hex", "A"}}, QJsonObject{{"epc_hex", "B"}}}) << "A";
        QTest::newRow("object, not a list") << QJsonValue(QJsonObject{{"epc_hex", "A"}}) << "";
        QTest::newRow("empty code") << QJsonValue(QJsonArray{QJsonObject{{"epc_hex", ""}}}) << "";
        QTest::newRow("element not an object") << QJsonValue(QJsonArray{"A"}) << "";
        QTest::newRow("null") << QJsonValue() << "";
    }

    void codeFromReply()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, code);
        // An absent result and an empty one compare alike here, so "" in the table stands for no
        // usable code.
        QCOMPARE(ReplacementCodes::codeFromReply(reply).value_or(QString()), code);
    }
};

QTEST_GUILESS_MAIN(TestReplacementCode)
#include "tst_replacement_code.moc"
