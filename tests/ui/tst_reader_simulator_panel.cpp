// The demo's reader panel: rooms of the local register, tags in range, foreign tags, the trigger.
#include "core/database.h"
#include "core/epc_codec.h"
#include "core/rfid_service.h"
#include "core/sync_service.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/page_harness.h"
#include "support/pull_pages.h"
#include "ui/simulator/reader_simulator_panel.h"

#include <QSignalSpy>
#include <QtTest>

// Puts the panel on top of a seeded local register and a simulated reader, and checks that what is
// chosen in the panel arrives in the reader: tags in range, signal strength and trigger. The panel
// takes its rooms and tags from the database, so seedRegister has to run before a panel is
// created. The sandbox is reset before each test, which keeps one test's register out of the next.
// The window placement is checked as plain arithmetic, and the QML view is loaded once against a
// real panel.
class TestReaderSimulatorPanel : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;

    // Rooms 0-2 of one floor with six assets; asset 3 has no tag.
    void seedRegister()
    {
        // The page is built locally and handed straight to processPage, so nothing has to answer
        // at this address.
        SyncService(ApiClient("http://127.0.0.1:9")).processPage(PullPages(1, 6).page(0));
        AppDatabase::instance().execute("UPDATE assets SET rfid_tag = NULL WHERE id = 'asset-3'");
    }

private slots:
    void init() { m_sandbox.reset(); }

    void roomTagsForeignTagsAndTrigger()
    {
        seedRegister();
        auto reader = std::make_shared<SimulatedReader>();
        ReaderSimulatorPanel panel(reader);
        QCOMPARE(panel.rooms().size(), 3);
        QCOMPARE(panel.rooms().first().toMap().value("label").toString(),
                 QStringLiteral("HQ - %1 - Room 101").arg(EpcCodec::formatFloorLevel(1)));

        // Assets 0 and 3 are in room 0; 3 has no tag.
        panel.chooseRoom("space-0");
        QCOMPARE(reader->tagsInRange(), QStringList{PullPages::asset(0).value("rfid_tag").toString()});
        // Choosing a room replaces what is in range: two tags are left, not three, so the tag of
        // room 0 has gone.
        panel.chooseRoom("space-1");
        QCOMPARE(reader->tagsInRange().size(), 2);
        const QString first = panel.tags().first().toMap().value("epc").toString();
        // Taking a tag out of range leaves it in the panel's list with inRange false, so it can be
        // put back.
        panel.setInRange(first, false);
        QCOMPARE(panel.inRangeCount(), 1);
        QVERIFY(!panel.tags().first().toMap().value("inRange").toBool());

        const QString foreign = panel.addForeignTag();
        QVERIFY(reader->tagsInRange().contains(foreign));
        // Foreign means unknown to the register: the reader sees the tag, but no asset carries it.
        QCOMPARE(AppDatabase::instance().query("SELECT id FROM assets WHERE rfid_tag = ?", {foreign}).size(),
                 0);

        // The spy listens before the trigger is used, so neither of the two state changes can be
        // missed.
        QSignalSpy trigger(&RFIDService::events(), &RfidEvents::scanStateChanged);
        ReaderChannel::install(reader);
        RFIDService::initialize();
        QVERIFY(runToEnd(RFIDService::enableTriggerScan()));
        panel.pressTrigger();
        QVERIFY(panel.triggerPressed());
        panel.releaseTrigger();
        // One change for the press and one for the release; they may arrive through the event
        // loop, hence the retrying compare.
        QTRY_COMPARE(trigger.count(), 2);
        // The channel is shared by the whole process, so this reader is taken out again for the
        // tests that follow.
        ReaderChannel::install(nullptr);
    }

    void strengthPerTag()
    {
        seedRegister();
        auto reader = std::make_shared<SimulatedReader>();
        ReaderSimulatorPanel panel(reader);
        panel.chooseRoom("space-1");
        const QString epc = panel.tags().first().toMap().value("epc").toString();
        QSignalSpy changed(&panel, &ReaderSimulatorPanel::tagsChanged);
        panel.setStrength(epc, -33);
        QCOMPARE(reader->rssi(epc), std::optional<int>(-33));
        QCOMPARE(panel.tags().first().toMap().value("rssi").toInt(), -33);
        // The spy was created after the room was chosen, so the single signal belongs to
        // setStrength.
        QCOMPARE(changed.size(), 1);
        // A value below the range is not refused but raised to weakestRssi.
        panel.setStrength(epc, -200);
        QCOMPARE(reader->rssi(epc), std::optional<int>(ReaderSimulatorPanel::weakestRssi));
        // A tag out of range has no strength to set.
        panel.setInRange(epc, false);
        // The call is ignored and does not bring the tag back: the reader still has no strength
        // for it.
        panel.setStrength(epc, -40);
        QCOMPARE(reader->rssi(epc), std::nullopt);
    }

    // The panel stands 16 to the right of the app, and the app gives up width first. At 1600 wide
    // it gets 1600 - 380 - 16 = 1204. At 900 that would leave 504, so the app stops at 640 and the
    // panel shrinks to 900 - 640 - 16 = 244. Heights are cut to the area, as with 690, and
    // positions start from its corner: on the second screen 1920 + 970 + 16 = 2906.
    void panelFitsBesideTheApp_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("app");
        QTest::addColumn<QRect>("panel");
        QTest::newRow("1920 wide") << QRect(0, 0, 1920, 1050) << QRect(0, 0, 1280, 720)
                                   << QRect(1296, 0, 380, 720);
        QTest::newRow("1600 wide") << QRect(0, 0, 1600, 870) << QRect(0, 0, 1204, 720)
                                   << QRect(1220, 0, 380, 720);
        QTest::newRow("1280 wide, short") << QRect(0, 30, 1280, 690) << QRect(0, 30, 884, 690)
                                          << QRect(900, 30, 380, 690);
        QTest::newRow("second screen") << QRect(1920, 0, 1366, 738) << QRect(1920, 0, 970, 720)
                                       << QRect(2906, 0, 380, 720);
        QTest::newRow("narrower than both") << QRect(0, 0, 900, 700) << QRect(0, 0, 640, 700)
                                            << QRect(656, 0, 244, 700);
    }

    void panelFitsBesideTheApp()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, app);
        QFETCH(QRect, panel);
        const auto [appRect, panelRect] =
            ReaderSimulatorPanel::sideBySide(area, QSize(1280, 720), QSize(380, 720));
        QCOMPARE(appRect, app);
        QCOMPARE(panelRect, panel);
        QVERIFY(area.contains(appRect) && area.contains(panelRect));
        QVERIFY(!appRect.intersects(panelRect));
    }

    void panelViewLoads()
    {
        seedRegister();
        ReaderSimulatorPanel panel(std::make_shared<SimulatedReader>());
        PageHarness harness;
        QQmlComponent component(&harness.engine(), QUrl("qrc:/Velquin/ReaderSimulatorPanel.qml"));
        // The caller owns the created window. Declared last, it is destroyed before the component,
        // the engine and the panel it shows.
        std::unique_ptr<QObject> window(
            component.createWithInitialProperties({{"panel", QVariant::fromValue(&panel)}}));
        QVERIFY2(window, qPrintable(component.errorString()));
        QCOMPARE(window->property("title").toString(), QStringLiteral("Reader simulator"));

        // The box shows the room the reader is in, and none before one is chosen.
        auto *box = window->findChild<QObject *>("roomBox");
        QVERIFY(box);
        QTRY_COMPARE(box->property("displayText").toString(),
                     QStringLiteral("Choose the room the reader is in"));
        QTRY_COMPARE(box->property("currentIndex").toInt(), -1);
        panel.chooseRoom("space-1");
        const QString label = panel.rooms().at(1).toMap().value("label").toString();
        QTRY_COMPARE(box->property("displayText").toString(), label);
        QTRY_COMPARE(box->property("currentIndex").toInt(), 1);
        // Loading the rooms again must keep the chosen one, not fall back to the prompt.
        panel.refreshRooms();
        QTRY_COMPARE(box->property("displayText").toString(), label);
    }
};

QTEST_MAIN(TestReaderSimulatorPanel)
#include "tst_reader_simulator_panel.moc"
