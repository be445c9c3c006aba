// The sound and vibration of each read: the kind per read on the sweep, the throttle, and the settings.
#include "core/settings_service.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/fake_haptics.h"
#include "ui/read_feedback.h"
#include "ui/read_feedback_settings.h"
#include "ui/sweep_test_data.h"

#include <QtTest>

using namespace SweepTestData;

// Checks which sounds and pulses a read sets off, on a clock that stands still until a test moves
// it, so gaps of milliseconds are exact and nothing sleeps. A test sets the time, announces reads
// and compares the feedback's own count of sound requests with the pulses caught by the fake
// haptics. The last test goes through a running sweep instead, where the screen decides the kind
// of each read.
class TestReadFeedback : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_clockMs = 5000;
        // The function reads the field on every call, so changing m_clockMs is all a test does to
        // let time pass.
        ReadFeedback::setClock([this] { return m_clockMs; });
    }

    // The clock function points to this object, so it is taken away after each test.
    void cleanup() { ReadFeedback::setClock({}); }

    // Announcements at the given times (ms from the first): how many sounds and pulses each kind got.
    void throttle_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<int>("sounds");

        const int newAsset = int(ReadKind::NewAsset);
        const int repeat = int(ReadKind::Repeat);
        const int unknown = int(ReadKind::Unknown);
        // With parentheses this is a list of 300 zeros, not a list of the two numbers.
        QTest::newRow("a burst of repeats sounds once") << repeat << QList<int>(300, 0) << 1;
        // The gap is 400 ms from the last repeat that sounded: 0 sounds, 100 and 399 are held
        // back, 400 sounds, 700 is only 300 later and 800 sounds. A read held back does not start
        // the gap anew, or 400 would be silent too.
        QTest::newRow("repeats at most every gap") << repeat << QList<int>{0, 100, 399, 400, 700, 800} << 3;
        // Here the gap is 130 ms: 0 and 130 sound, while 140 comes only 10 ms after the second.
        QTest::newRow("new assets while one sounds") << newAsset << QList<int>{0, 50, 129, 130, 140} << 2;
        // For unknown tags it is 220 ms, so only 219 is held back.
        QTest::newRow("unknown tags while one sounds") << unknown << QList<int>{0, 219, 220, 500} << 3;
    }

    void throttle()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, times);
        QFETCH(int, sounds);
        HapticsScope haptics;
        ReadFeedback feedback;
        const qint64 start = m_clockMs;
        for (const int at : times) {
            m_clockMs = start + at;
            feedback.announce(ReadKind(kind));
        }
        QCOMPARE(feedback.soundRequests(ReadKind(kind)), sounds);
        // The throttle covers both: a read that gets no sound gets no pulse either.
        QCOMPARE(haptics.fake->pulses.size(), sounds);
    }

    // One kind sounding does not hold back another.
    void kindsDoNotHoldEachOtherBack()
    {
        HapticsScope haptics;
        ReadFeedback feedback;
        // The clock does not move between the three, so a gap shared by the kinds would silence
        // the last two.
        feedback.announce(ReadKind::Unknown);
        feedback.announce(ReadKind::NewAsset);
        feedback.announce(ReadKind::Repeat);
        // The list stands in parentheses because the macro would otherwise split it at its commas.
        QCOMPARE(haptics.fake->pulses,
                 (QList<HapticPattern>{HapticPattern::ReadUnknown, HapticPattern::ReadNewAsset,
                                       HapticPattern::ReadRepeat}));
    }

    void settingsMuteSoundsAndVibration_data()
    {
        QTest::addColumn<bool>("sounds");
        QTest::addColumn<bool>("vibration");
        QTest::newRow("both on") << true << true;
        QTest::newRow("sounds off") << false << true;
        QTest::newRow("vibration off") << true << false;
        QTest::newRow("both off") << false << false;
    }

    void settingsMuteSoundsAndVibration()
    {
        QFETCH(bool, sounds);
        QFETCH(bool, vibration);
        {
            // What the settings tab stores is what a scanning screen opened afterwards follows.
            ReadFeedbackSettings settings;
            // With nothing stored yet, both settings start as on.
            QVERIFY(settings.soundsOn() && settings.vibrationOn());
            settings.setSoundsOn(sounds);
            settings.setVibrationOn(vibration);
        }
        QCOMPARE(awaitTask(SettingsService::getReadSoundsOn()).get(), sounds);
        // A new settings object has to read the stored value, since the one that set it is gone.
        QCOMPARE(ReadFeedbackSettings().vibrationOn(), vibration);
        HapticsScope haptics;
        ReadFeedback feedback;
        feedback.announce(ReadKind::NewAsset);
        // The two settings work apart: with sounds off and vibration on there are 0 sound requests
        // and still 1 pulse.
        QCOMPARE(feedback.soundRequests(ReadKind::NewAsset), sounds ? 1 : 0);
        QCOMPARE(haptics.fake->pulses.size(), vibration ? 1 : 0);
    }

    // The sweep: an expected asset is new, a tag read again a repeat, a registered asset of another room
    // still an asset, and a tag of no asset unknown.
    void sweepReadsGiveTheirKinds()
    {
        HapticsScope haptics;
        auto rig = freshSweep(m_sandbox);
        addAssets(
            {asset("a1", tag(1)), asset("a2", tag(2)), asset("elsewhere", tag(8), {{"space_id", "s2"}})});
        rig->openRunning();
        const QStringList reads{tag(1), tag(1), tag(8), "E2FF0001", "E2FF0001", tag(2)};
        for (const QString &read : reads) {
            // A second between reads is longer than the gaps above, so the throttle drops none of
            // the six.
            m_clockMs += 1000;
            rig->read(read);
        }
        QCOMPARE(haptics.fake->pulses,
                 (QList<HapticPattern>{HapticPattern::ReadNewAsset, HapticPattern::ReadRepeat,
                                       HapticPattern::ReadNewAsset, HapticPattern::ReadUnknown,
                                       HapticPattern::ReadRepeat, HapticPattern::ReadNewAsset}));
        // The same six reads by kind: tags 1, 8 and 2 as assets, one repeat each of tag 1 and the
        // unknown tag, and that tag's first read.
        const ReadFeedback *feedback = rig->screen->readFeedback();
        QCOMPARE(feedback->soundRequests(ReadKind::NewAsset), 3);
        QCOMPARE(feedback->soundRequests(ReadKind::Repeat), 2);
        QCOMPARE(feedback->soundRequests(ReadKind::Unknown), 1);
    }

private:
    AppSandbox m_sandbox;
    qint64 m_clockMs = 0;
};

QTEST_MAIN(TestReadFeedback)
#include "tst_read_feedback.moc"
