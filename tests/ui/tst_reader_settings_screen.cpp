// The settings tab's controller on the reader side: loading, connection, power, tag diagnosis, the
// device address and the bridge switch, against the simulated reader (or none at all).
#include "core/rfid_service.h"
#include "core/rfid_tcp_bridge.h"
#include "features/reader_settings/device_address.h"
#include "features/reader_settings/reader_settings_screen.h"
#include "support/await_task.h"
#include "support/home_rig.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace {

// The same text is expected whether the missing reader is noticed on opening, connecting, setting
// power or scanning.
const QString kNotDetected = QStringLiteral("RFID reader hardware not detected on this device. This feature "
                                            "requires a compatible handheld UHF RFID terminal.");
const QString kTag = QStringLiteral("000100020003000400000001");
// Six words of four hex digits each; the quick scan reads only the first four words, so results
// are compared with the left 16 digits.
const QString kTid = QStringLiteral("E2801160200074CF085B0B0C");

using Addresses = QList<QHostAddress>;

} // namespace

// Calls the controller directly, without a view, and compares its properties and messages with
// what the simulated reader was told to do. A test first prepares the rig's reader, then calls
// open(), which creates the screen and waits for its loading to end, and then awaits the
// finished() task of an action before checking the outcome. The order matters because loading
// reads the reader's state: replies, failures and tags that should affect it must be in place
// earlier. The screen lives in m_screen until the next open() or cleanup().
class TestReaderSettingsScreen : public QObject {
    Q_OBJECT

private slots:
    // Runs once for the class, while init below runs again before each test function and each data
    // row.
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_rig.setUp();
        DeviceAddress::setListerForTesting([] { return Addresses{QHostAddress("10.0.0.5")}; });
        RfidTcpBridge::setPort(0);
    }

    void cleanup()
    {
        // The screen goes first, while the bridge and the rig it works with are still there.
        m_screen.reset();
        await(RfidTcpBridge::stop());
        DeviceAddress::setListerForTesting({});
        m_rig.tearDown();
    }

    void openingReadsTheReaderBack()
    {
        m_rig.reader->setConnected(true);
        // The powers are set through the service before the screen exists. Since 18 and 27 both
        // differ from the default of 30, the screen can only show them by asking the reader.
        QVERIFY(await(RFIDService::invoke("setPower", {{"readPower", 18}, {"writePower", 27}})).toBool());
        m_rig.signIn();
        ReaderSettingsScreen *screen = open();
        QVERIFY(screen->connected());
        QCOMPARE(screen->firmware(), QString("VQ-SIM UHF 2.4.1"));
        QCOMPARE(screen->readPower(), 18);
        QCOMPARE(screen->writePower(), 27);
        QCOMPARE(screen->serverUrl(), m_rig.server->baseUrl());
        QCOMPARE(screen->deviceAddress(), QString("10.0.0.5"));
        QCOMPARE(screen->message(), QString());
        // Opening the tab never starts the bridge.
        QVERIFY(!screen->bridgeRunning());
        QCOMPARE(screen->bridgeText(), QString("Bridge stopped"));
    }

    void missingPowerKeysCountAsThirty()
    {
        m_rig.reader->setConnected(true);
        // The reply has no writePower key, so the read power is taken as 20 and the write power
        // falls back to 30.
        m_rig.reader->setReply("getPower", QVariantMap{{"readPower", 20}});
        ReaderSettingsScreen *screen = open();
        QCOMPARE(screen->readPower(), 20);
        QCOMPARE(screen->writePower(), 30);
    }

    void withoutAReaderEveryActionSaysSo_data()
    {
        QTest::addColumn<QString>("action");
        // The empty name matches no action below, so this row checks the message left by opening
        // alone.
        QTest::newRow("open") << "";
        QTest::newRow("connect") << "toggleConnection";
        QTest::newRow("set power") << "setPower";
        QTest::newRow("quick scan") << "diagnoseTag";
    }

    void withoutAReaderEveryActionSaysSo()
    {
        QFETCH(QString, action);
        ReaderChannel::install(nullptr);
        ReaderSettingsScreen *screen = open();
        if (action == "toggleConnection") await(screen->toggleConnection().finished());
        if (action == "setPower") await(screen->setPower(10, 10).finished());
        if (action == "diagnoseTag") await(screen->diagnoseTag().finished());
        QCOMPARE(screen->message(), kNotDetected);
        QVERIFY(!screen->connected());
        QVERIFY(!screen->loading());
        // Still the default, although the "set power" row asked for 10.
        QCOMPARE(screen->readPower(), 30);
    }

    // The same call connects or disconnects depending on the current state. The firmware text
    // tells the cases apart: "unknown" when the screen opens on an unconnected reader, the version
    // once connected, and "-" after a disconnect.
    void connectAndDisconnect()
    {
        ReaderSettingsScreen *screen = open();
        QVERIFY(!screen->connected());
        QCOMPARE(screen->firmware(), QString("unknown"));

        await(screen->toggleConnection().finished());
        QVERIFY(screen->connected());
        QCOMPARE(screen->firmware(), QString("VQ-SIM UHF 2.4.1"));
        QCOMPARE(screen->message(), QString("Reader connected successfully"));
        QVERIFY(!screen->loading());

        await(screen->toggleConnection().finished());
        QVERIFY(!screen->connected());
        QVERIFY(!m_rig.reader->isConnected());
        QCOMPARE(screen->firmware(), QString("-"));
        QCOMPARE(screen->message(), QString("Reader disconnected successfully"));
    }

    void aReaderThatWillNotConnect()
    {
        // The exception must end as a plain message: the task still finishes, and the detail "no
        // link" does not appear in the text.
        m_rig.reader->setConnectFailure(PlatformException("CONNECT", "no link"));
        ReaderSettingsScreen *screen = open();
        await(screen->toggleConnection().finished());
        QVERIFY(!screen->connected());
        QCOMPARE(screen->firmware(), QString("unknown"));
        QCOMPARE(screen->message(), QString("Failed to connect reader"));
    }

    void powerChangesOnlyWhenTheReaderTakesIt_data()
    {
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("write");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("readAfter");
        QTest::addColumn<int>("writeAfter");
        QTest::addColumn<QString>("message");
        // The message names the read power only: 12 and 25 give "Power set to 12 dBm".
        QTest::newRow("accepted") << 12 << 25 << false << 12 << 25 << "Power set to 12 dBm";
        QTest::newRow("low preset") << 10 << 10 << false << 10 << 10 << "Power set to 10 dBm";
        // No refusal is set up for this row; the simulated reader itself turns 40 down, and both
        // values stay at 30.
        QTest::newRow("refused") << 40 << 30 << false << 30 << 30 << "Failed to set power";
        // The user sees the exception's message, "busy", and not its code, "POWER".
        QTest::newRow("failing") << 20 << 20 << true << 30 << 30 << "RFID Hardware Error: busy";
    }

    void powerChangesOnlyWhenTheReaderTakesIt()
    {
        QFETCH(int, read);
        QFETCH(int, write);
        QFETCH(bool, fails);
        QFETCH(int, readAfter);
        QFETCH(int, writeAfter);
        QFETCH(QString, message);
        m_rig.reader->setConnected(true);
        if (fails) m_rig.reader->setFailure("setPower", PlatformException("POWER", "busy"));
        ReaderSettingsScreen *screen = open();
        // Attached after open(), so changes signalled while loading are not counted.
        QSignalSpy powerChanged(screen, &ReaderSettingsScreen::powerChanged);
        await(screen->setPower(read, write).finished());
        QCOMPARE(screen->readPower(), readAfter);
        QCOMPARE(screen->writePower(), writeAfter);
        QCOMPARE(screen->message(), message);
        // Also when refused: the sliders fall back to the reader's values.
        QCOMPARE(powerChanged.size(), 1);
        // The reader is asked as well, so the screen cannot show a power that the reader did not
        // take.
        QCOMPARE(m_rig.reader->readPower(), readAfter);
    }

    void quickScan_data()
    {
        QTest::addColumn<bool>("tagInRange");
        QTest::addColumn<QString>("tidSetup");
        QTest::addColumn<QString>("epc");
        QTest::addColumn<QString>("tid");
        QTest::addColumn<QVariant>("rssi");
        QTest::addColumn<QString>("message");
        // Four words of the TID bank.
        QTest::newRow("tag found") << true << "" << kTag << kTid.left(16) << QVariant(-42)
                                   << "Diagnostics complete";
        // Without a tag the EPC and TID stay empty and the strength is an invalid QVariant, not 0,
        // which could pass for a reading.
        QTest::newRow("no tag") << false << ""
                                << ""
                                << "" << QVariant() << "No tags found — try again or enter EPC manually";
        // A null answer gives "unavailable" and an exception, in the next row, gives "read error".
        // In both cases the diagnosis goes on, still reports the strength of -42 and ends as
        // complete.
        QTest::newRow("TID unreadable")
            << true << "null" << kTag << "unavailable" << QVariant(-42) << "Diagnostics complete";
        QTest::newRow("TID read fails")
            << true << "fails" << kTag << "read error" << QVariant(-42) << "Diagnostics complete";
    }

    void quickScan()
    {
        QFETCH(bool, tagInRange);
        QFETCH(QString, tidSetup);
        QFETCH(QString, epc);
        QFETCH(QString, tid);
        QFETCH(QVariant, rssi);
        QFETCH(QString, message);
        m_rig.reader->setConnected(true);
        m_rig.reader->setRoundInterval(10);
        if (tagInRange) m_rig.reader->addTag(kTag, -42, kTid);
        // The prepared reply or failure takes the place of the TID stored with the tag.
        if (tidSetup == "null") m_rig.reader->setReply("readTagData", QVariant());
        if (tidSetup == "fails") m_rig.reader->setFailure("readTagData", PlatformException("READ", "locked"));
        ReaderSettingsScreen *screen = open();
        // Text left in the field beforehand shows that starting a scan clears it, also when no tag
        // is found afterwards.
        screen->setDiagnosisEpc("typed by hand");

        // The action is kept instead of awaited at once, because the busy flag, the cleared field
        // and "Scanning..." can only be checked before it finishes.
        const ScreenAction scan = screen->diagnoseTag();
        QVERIFY(screen->diagnosing());
        QCOMPARE(screen->diagnosisEpc(), QString());
        QCOMPARE(screen->message(), QString("Scanning..."));
        await(scan.finished());

        QVERIFY(!screen->diagnosing());
        QCOMPARE(screen->diagnosisEpc(), epc);
        QCOMPARE(screen->diagnosisTid(), tid);
        QCOMPARE(screen->diagnosisRssi(), rssi);
        QCOMPARE(screen->message(), message);
        // The inventory must be over on each path, including the one where no tag turned up.
        QVERIFY(!m_rig.reader->isScanning());
        if (tagInRange) {
            const auto read = m_rig.reader->calls().last();
            // The strength is asked for last, after the TID read, even when that read fails.
            QCOMPARE(read.method, QString("getTagRssi"));
        }
    }

    void deviceAddress_data()
    {
        QTest::addColumn<Addresses>("addresses");
        QTest::addColumn<bool>("listingFails");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first IPv4") << Addresses{QHostAddress("fe80::1"), QHostAddress("192.168.1.20"),
                                                 QHostAddress("10.0.0.9")}
                                    << false << "192.168.1.20";
        QTest::newRow("only loopback and link-local")
            << Addresses{QHostAddress("127.0.0.1"), QHostAddress("169.254.10.2"), QHostAddress("::1")}
            << false << "Unavailable";
        QTest::newRow("listing fails") << Addresses{} << true << "Error";
    }

    void deviceAddress()
    {
        QFETCH(Addresses, addresses);
        QFETCH(bool, listingFails);
        QFETCH(QString, shown);
        // Captured by value, because the lister stays installed until cleanup, when the locals of
        // this function are gone. It replaces the one from init and must be in place before open()
        // reads the address.
        DeviceAddress::setListerForTesting([addresses, listingFails] {
            if (listingFails) throw std::runtime_error("no interfaces");
            return addresses;
        });
        ReaderSettingsScreen *screen = open();
        QCOMPARE(screen->deviceAddress(), shown);

        // The bridge card names whatever address was found.
        await(screen->setBridgeEnabled(true).finished());
        // The placeholder texts are used too: the second row gives "Listening on Unavailable:"
        // followed by the port. A missing address does not keep the bridge from starting.
        QCOMPARE(screen->bridgeText(), QString("Listening on %1:%2").arg(shown).arg(RfidTcpBridge::port()));
    }

    void bridgeSwitch()
    {
        ReaderSettingsScreen *screen = open();
        QSignalSpy changed(screen, &ReaderSettingsScreen::bridgeChanged);
        await(screen->setBridgeEnabled(true).finished());
        QVERIFY(screen->bridgeRunning());
        QVERIFY(RfidTcpBridge::isRunning());
        // Port 0 was requested in init; once the bridge listens, port() returns the number the
        // system assigned.
        QVERIFY(RfidTcpBridge::port() != 0);
        QCOMPARE(screen->bridgeText(), QString("Listening on 10.0.0.5:%1").arg(RfidTcpBridge::port()));
        QVERIFY(!changed.isEmpty());

        await(screen->setBridgeEnabled(false).finished());
        QVERIFY(!RfidTcpBridge::isRunning());
        QCOMPARE(screen->bridgeText(), QString("Bridge stopped"));
        // Normal switching is reported by the card's text alone; no message pops up.
        QVERIFY(m_rig.ui->messages().isEmpty());
    }

    void bridgeOnAPortInUse()
    {
        QTcpServer occupant;
        // The system picks a free port for the occupant, and the bridge is then pointed at that
        // same port, so its own attempt to listen must fail.
        QVERIFY(occupant.listen(QHostAddress::AnyIPv4, 0));
        RfidTcpBridge::setPort(occupant.serverPort());
        ReaderSettingsScreen *screen = open();
        await(screen->setBridgeEnabled(true).finished());
        QVERIFY(!screen->bridgeRunning());
        // The busy state has to end after a failure too, and the task awaited above finishes
        // normally.
        QVERIFY(!screen->bridgeBusy());
        const FakeUiServices::Message message = m_rig.ui->lastMessage();
        // Only the start is compared, as the rest of the text may depend on the system.
        QVERIFY2(message.text.startsWith("Bridge Error: SocketException: Failed to create server socket"),
                 qPrintable(message.text));
        QCOMPARE(message.tone, Tone::Error);
    }

private:
    // Returns a plain pointer to the screen owned by m_screen. A second call destroys the earlier
    // screen, so pointers from before must not be used again.
    ReaderSettingsScreen *open()
    {
        m_screen = std::make_unique<ReaderSettingsScreen>();
        // QTRY_VERIFY contains a bare return, which would not compile in a function returning a
        // pointer, so it sits in a lambda. A timeout therefore leaves only the lambda: the test is
        // marked failed, but open() still returns the screen.
        [&] { QTRY_VERIFY(!m_screen->loading()); }();
        return m_screen.get();
    }

    HomeRig m_rig;
    // Declared after the rig, so it is also destroyed before it.
    std::unique_ptr<ReaderSettingsScreen> m_screen;
};

QTEST_MAIN(TestReaderSettingsScreen)
#include "tst_reader_settings_screen.moc"
