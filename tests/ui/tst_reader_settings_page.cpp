// The settings tab's view, rendered offscreen with its controller and the simulated reader.
#include "core/rfid_service.h"
#include "core/rfid_tcp_bridge.h"
#include "features/reader_settings/device_address.h"
#include "features/reader_settings/reader_settings_screen.h"
#include "support/await_task.h"
#include "support/home_rig.h"
#include "support/page_harness.h"

#include <QQuickItem>
#include <QtTest>
#include <memory>

namespace {
const QString kTag = QStringLiteral("000100020003000400000001");
}

// Loads the page by name over a real ReaderSettingsScreen and works it as a user would, by visible
// text and by object name, so each check covers the bindings as well as the state behind them.
// QtTest calls init and cleanup around each test function. The address lister and the bridge port
// are static settings that outlive a single page, so init sets both afresh and cleanup stops the
// bridge and drops the lister.
class TestReaderSettingsPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_rig.setUp();
        // A fixed list makes the address on the page the same on any machine, whatever network
        // interfaces it has.
        DeviceAddress::setListerForTesting([] { return QList<QHostAddress>{QHostAddress("192.168.1.20")}; });
        // Port 0 leaves the choice of a free port to the system, so a test must ask port() for the
        // real number once the bridge runs.
        RfidTcpBridge::setPort(0);
    }

    void cleanup()
    {
        // A failed QVERIFY returns from the test at once, perhaps with the bridge still on;
        // cleanup runs even then, so the stop belongs here and not at the end of a test.
        await(RfidTcpBridge::stop());
        DeviceAddress::setListerForTesting({});
        m_rig.tearDown();
    }

    void everyCardInOrder()
    {
        m_rig.signIn();
        m_rig.reader->setConnected(true);
        ReaderSettingsScreen screen;
        // Declared after the screen and so destroyed before it: the page goes away while the
        // controller it is bound to still exists.
        PageHarness harness(QSize(480, 1500));
        QVERIFY(harness.loadPage("ReaderSettingsPage", &screen));
        QVERIFY(harness.waitForText("Reader Settings"));
        const QStringList texts = {"Connected",
                                   "FW: VQ-SIM UHF 2.4.1",
                                   "Disconnect",
                                   "Refresh",
                                   "Mobile Device IP",
                                   "192.168.1.20",
                                   "TCP Desktop Bridge",
                                   "Bridge stopped",
                                   "Power Control",
                                   "Read Power: 30 dBm",
                                   "Write Power: 30 dBm",
                                   "Low (10dBm)",
                                   "High (30dBm)",
                                   "Tag Diagnostics",
                                   "EPC Hex (24 chars)",
                                   "Quick Scan",
                                   "Server",
                                   m_rig.server->baseUrl(),
                                   "Edit",
                                   "Push Notifications",
                                   "Enabled (Firebase)",
                                   "Database Management",
                                   "Reset & Re-sync Database",
                                   "Reader settings are not persisted between app restarts."};
        qreal lastY = -1;
        // lastY holds the lowest position reached so far, and an item may sit up to 40 above it,
        // which lets neighbours in one row differ a little. With lastY at 300, an item at 265
        // passes and the bound stays at 300; one at 255 fails. Keeping the maximum stops small
        // steps back from adding up.
        for (const QString &text : texts) {
            QQuickItem *item = harness.findByText(text);
            QVERIFY2(item, qPrintable(text));
            const qreal y = item->mapToScene({0, 0}).y();
            QVERIFY2(y >= lastY - 40, qPrintable(text + " is out of order"));
            lastY = std::max(lastY, y);
        }
        // Only what is known or under way shows (findByName finds visible items only).
        QVERIFY(!harness.findByName("diagnosisCard"));
        QVERIFY(!harness.findByName("bridgeWarning"));
        QVERIFY(!harness.findByName("statusMessage"));
        QCOMPARE(harness.findByName("epcField")->property("placeholderText").toString(),
                 QString("e.g. 53483033424E4C5630303031"));
    }

    // One page goes through bridge, power and scan in turn. The bridge stays on through the power
    // change and the scan and is switched off last, so the three are also seen working side by
    // side.
    void switchesAndScansThroughTheView()
    {
        m_rig.reader->setConnected(true);
        m_rig.reader->setRoundInterval(10);
        m_rig.reader->addTag(kTag, -48, "E2801160200074CF");
        ReaderSettingsScreen screen;
        PageHarness harness(QSize(480, 1500));
        QVERIFY(harness.loadPage("ReaderSettingsPage", &screen));
        QVERIFY(harness.waitForText("Bridge stopped"));

        QVERIFY(harness.clickName("bridgeSwitch"));
        QVERIFY(
            harness.waitForText(QStringLiteral("Listening on 192.168.1.20:%1").arg(RfidTcpBridge::port())));
        QVERIFY(RfidTcpBridge::isRunning());
        QVERIFY(harness.findByName("bridgeWarning"));
        QVERIFY(harness.findByName("bridgeSwitch")->property("checked").toBool());

        QVERIFY(harness.clickText("Low (10dBm)"));
        // Setting the power is asynchronous, so the test waits for the new label before it reads
        // the slider.
        QVERIFY(harness.waitForText("Read Power: 10 dBm"));
        QVERIFY(harness.waitForText("Power set to 10 dBm"));
        QCOMPARE(harness.findByName("readPowerSlider")->property("value").toInt(), 10);

        QVERIFY(harness.clickName("quickScanButton"));
        // The scan has to find a tag and then read its TID and signal strength, hence the longer
        // wait.
        QVERIFY(harness.waitForText("Diagnostics complete", 8000));
        QVERIFY(harness.findByText("EPC: " + kTag));
        // The tag's TID is just 16 hex digits, four words, so it appears uncut.
        QVERIFY(harness.findByText("TID: E2801160200074CF"));
        QVERIFY(harness.findByText("RSSI: -48"));
        QCOMPARE(harness.findByName("epcField")->property("text").toString(), kTag);
        QVERIFY(harness.saveScreenshot("reader-settings.png"));

        QVERIFY(harness.clickName("bridgeSwitch"));
        QVERIFY(harness.waitForText("Bridge stopped"));
        QVERIFY(!RfidTcpBridge::isRunning());
        QVERIFY(!harness.findByName("bridgeWarning"));
    }

    void refusedPowerLeavesTheSliderWhereTheReaderIs()
    {
        m_rig.reader->setConnected(true);
        // The reader stays connected and answers the call, but with false: a refusal, not an
        // exception.
        m_rig.reader->setReply("setPower", false);
        ReaderSettingsScreen screen;
        PageHarness harness(QSize(480, 1500));
        QVERIFY(harness.loadPage("ReaderSettingsPage", &screen));
        QQuickItem *slider = harness.findByName("readPowerSlider");
        // The click point is worked out from the slider's scene position, so the layout must be at
        // rest first.
        QVERIFY(harness.waitUntilSettled(slider));
        // A press at the left end of the track asks for the lowest power.
        QTest::mouseClick(harness.window(), Qt::LeftButton, {},
                          slider->mapToScene({slider->width() * 0.05, slider->height() / 2}).toPoint());
        QVERIFY(harness.waitForText("Failed to set power"));
        // The press moves the slider's own value, so 30 here means the page has put it back to the
        // reader's power.
        QCOMPARE(slider->property("value").toInt(), 30);
        QVERIFY(harness.findByText("Read Power: 30 dBm"));
    }

    void withoutAReaderTheCardSaysDisconnected()
    {
        // The channel is emptied before the screen is created, so loading itself already finds no
        // reader.
        ReaderChannel::install(nullptr);
        ReaderSettingsScreen screen;
        PageHarness harness(QSize(480, 1500));
        QVERIFY(harness.loadPage("ReaderSettingsPage", &screen));
        QVERIFY(harness.waitForText("Disconnected"));
        QVERIFY(harness.findByText("Connect"));
        QVERIFY(
            harness.waitForText("RFID reader hardware not detected on this device. This feature requires a "
                                "compatible handheld UHF RFID terminal."));
        QVERIFY(harness.saveScreenshot("reader-settings-no-reader.png"));
    }

private:
    HomeRig m_rig;
};

QTEST_MAIN(TestReaderSettingsPage)
#include "tst_reader_settings_page.moc"
