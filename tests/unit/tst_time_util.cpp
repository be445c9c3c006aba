// Queue ids: one helper for every writer, never the same id twice in a process.
#include "core/time_util.h"

#include <QDateTime>
#include <QtTest>

class TstTimeUtil : public QObject {
    Q_OBJECT

private:
    // Time stands still unless a test assigns this member, so expected ids can be worked out
    // exactly.
    QDateTime m_now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

    qint64 ms() const { return m_now.toMSecsSinceEpoch(); }

private slots:
    void init()
    {
        // The tests share the same start time. Without the reset, the pm id issued in idForm()
        // would push the first pm id of a later test on by a millisecond.
        TimeUtil::resetQueueIdsForTesting();
        // The clock reads m_now at each call, so a change to it takes effect at once. It holds
        // this object's address, which is why cleanup() removes it.
        TimeUtil::setClock([this] { return m_now; });
    }

    void cleanup() { TimeUtil::setClock({}); }

    void idForm_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("asset id cut to eight") << "status"
                                               << "0123456789abcdef"
                                               << "status-%1-01234567";
        QTest::newRow("short id kept whole") << "wo"
                                             << "w1"
                                             << "wo-%1-w1";
        QTest::newRow("no id, no suffix") << "pm" << QString() << "pm-%1";
    }

    void idForm()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        // The expected texts keep %1 for the clock's milliseconds, filled in here.
        QCOMPARE(TimeUtil::queueId(kind, id), expected.arg(ms()));
    }

    void sameMillisecondMovesOn()
    {
        // Two ids sharing their first eight characters, and a repeat of the first.
        QCOMPARE(TimeUtil::queueId("missing", "room-101-a"), QString("missing-%1-room-101").arg(ms()));
        // Both ids are cut to room-101, so the whole text would repeat: the second takes
        // 1700000000001 and the third 1700000000002, though the clock has not moved.
        QCOMPARE(TimeUtil::queueId("missing", "room-101-b"), QString("missing-%1-room-101").arg(ms() + 1));
        QCOMPARE(TimeUtil::queueId("missing", "room-101-a"), QString("missing-%1-room-101").arg(ms() + 2));
        // Another kind or another prefix is a different id and keeps the millisecond.
        QCOMPARE(TimeUtil::queueId("rfid", "room-101-a"), QString("rfid-%1-room-101").arg(ms()));
        QCOMPARE(TimeUtil::queueId("missing", "room-102"), QString("missing-%1-room-102").arg(ms()));
        QCOMPARE(TimeUtil::queueId("pm"), QString("pm-%1").arg(ms()));
        QCOMPARE(TimeUtil::queueId("pm"), QString("pm-%1").arg(ms() + 1));
    }

    void clockSetBackSkipsIssuedIds()
    {
        const qint64 start = ms();
        QCOMPARE(TimeUtil::queueId("tag", "asset-01"), QString("tag-%1-asset-01").arg(start));
        m_now = m_now.addMSecs(1);
        QCOMPARE(TimeUtil::queueId("tag", "asset-01"), QString("tag-%1-asset-01").arg(start + 1));
        // Back by two: the first free millisecond at or after the clock's.
        m_now = m_now.addMSecs(-2);
        QCOMPARE(TimeUtil::queueId("tag", "asset-01"), QString("tag-%1-asset-01").arg(start - 1));
        // The milliseconds start - 1, start and start + 1 have now been used for this kind and id,
        // so the next free one is start + 2.
        QCOMPARE(TimeUtil::queueId("tag", "asset-01"), QString("tag-%1-asset-01").arg(start + 2));
    }

    void manyInOneMillisecondAreAllDistinct()
    {
        QSet<QString> seen;
        for (int i = 0; i < 1000; ++i)
            seen.insert(TimeUtil::queueId("rfid", QStringLiteral("asset-%1").arg(i % 3)));
        // The three asset ids are shorter than eight characters and stay whole, so about 333 calls
        // share each one. The set drops repeats, so a size of 1000 means that none occurred.
        QCOMPARE(seen.size(), 1000);
    }
};

QTEST_GUILESS_MAIN(TstTimeUtil)
#include "tst_time_util.moc"
