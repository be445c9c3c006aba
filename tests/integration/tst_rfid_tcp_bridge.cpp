// The TCP reader bridge over real loopback connections, with the simulated reader behind it.
#include "core/errors.h"
#include "core/rfid_service.h"
#include "core/rfid_tcp_bridge.h"
#include "platform/simulated_reader.h"
#include "support/await_task.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The two codes differ only in their last two digits, 01 and 42, so a reply shows whether the tag
// was read before or after a write.
const QString kTag = QStringLiteral("000100020003000400000001");
const QString kCode = QStringLiteral("000100020003000400000042");

// One peer of the bridge: what it received and whether the bridge closed the connection.
class Peer {
public:
    // The handlers are connected before connectToHost, so no early data, close or error is missed.
    Peer()
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { closed = true; });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [this] { failed = true; });
        // The port is read here, so the bridge must already be listening when a Peer is
        // constructed. init asks for port 0, and port() then has to give the number the system
        // picked.
        socket.connectToHost(QHostAddress::LocalHost, RfidTcpBridge::port());
    }

    // An error ends the wait as well, so a refused connection gives false without using up the 5
    // seconds; the second check tells the two endings apart. It also gives false for a peer that
    // was connected but has already been closed.
    bool waitConnected()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState || failed; },
                               5000) &&
               socket.state() == QAbstractSocket::ConnectedState;
    }

    // Sends the bytes as one chunk and waits until they have left this side.
    bool send(const QByteArray &bytes)
    {
        // write() only queues the bytes. qWaitFor runs the event loop, which is what actually
        // sends them.
        return socket.write(bytes) == bytes.size() &&
               QTest::qWaitFor([this] { return socket.bytesToWrite() == 0; }, 5000);
    }

    // Waits until the bridge has closed the connection.
    bool waitClosed(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return closed; }, timeoutMs);
    }

    QTcpSocket socket;
    QByteArray received;
    // Set once and never cleared, so a Peer stands for a single connection; a test that needs
    // another one creates another Peer.
    bool closed = false;
    bool failed = false;
};

// Lets the bridge read what was sent: the loopback delivers at once, the event loop needs a few turns.
void letBridgeRead()
{
    // A fixed wait, because the caller expects nothing to happen and so has no condition to poll
    // for.
    QTest::qWait(100);
}

} // namespace

// The bridge's port, limits and running state, like the installed reader channel, are static and
// outlive a single test. init therefore sets them up anew and cleanup takes them down; a test that
// changes limits or stops the bridge relies on that.
class TestRfidTcpBridge : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The default port can only be checked here, since init replaces it with 0 before the
        // first test.
        QCOMPARE(RfidTcpBridge::port(), quint16(8080));
        QVERIFY(!RfidTcpBridge::isRunning());
        RFIDService::setConnectSettleDelay(5ms);
        // Keeps the "write unanswered" row short: its TIMEOUT reply comes well within the 5
        // seconds a Peer waits for the close.
        RFIDService::setWriteTimeout(300ms);
    }

    void init()
    {
        m_reader = std::make_shared<SimulatedReader>();
        m_reader->setRoundInterval(5);
        ReaderChannel::install(m_reader);
        RfidTcpBridge::Limits limits;
        limits.scanWindow = 150ms;
        RfidTcpBridge::setLimits(limits);
        RfidTcpBridge::setPort(0);
        QVERIFY(runBridge());
    }

    // The order matters: a command accepted before the stop still runs to its reply, so the
    // connections are waited out before the reader is taken away.
    void cleanup()
    {
        await(RfidTcpBridge::stop());
        QTRY_COMPARE(RfidTcpBridge::connectionCount(), 0);
        RfidTcpBridge::setLimits(RfidTcpBridge::defaultLimits());
        ReaderChannel::install(nullptr);
    }

    // The setup text is matched literally in the test body, so a misspelt one would run the row
    // with no fault set. epcWritten is the code the reader was asked to write, filled in even
    // where the write fails, as the call is recorded anyway; empty means that writeEpc must not be
    // called.
    void commandIsAnsweredWithOneLine_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("epcWritten");

        QTest::newRow("scan with a tag")
            << QStringList{kTag} << "" << QByteArray("SCAN\n") << (kTag + "\n").toUtf8() << "";
        // Blanks around the word are ignored and no line end is needed. Finding no tag is not an
        // error: the reply is an empty line.
        QTest::newRow("scan without a tag")
            << QStringList{} << "" << QByteArray("  SCAN  ") << QByteArray("\n") << "";
        QTest::newRow("scan failing")
            << QStringList{kTag} << "startScan fails" << QByteArray("SCAN")
            << QByteArray("ERROR: PlatformException(BUSY, reader busy, null, null)\n") << "";
        QTest::newRow("write accepted") << QStringList{kTag} << "" << ("WRITE:" + kCode + "\n").toUtf8()
                                        << QByteArray("SUCCESS\n") << kCode;
        // The bridge neither decodes nor checks the code: the reader has the last word.
        QTest::newRow("write hyphenated, blanks around")
            << QStringList{kTag} << "write answers OK"
            << QByteArray("  WRITE:  0001-0002-0003-0004-0042 \r\n") << QByteArray("SUCCESS\n")
            << "0001-0002-0003-0004-0042";
        QTest::newRow("write refused")
            << QStringList{kTag} << "write answers LOCKED" << ("WRITE:" + kCode).toUtf8()
            << QByteArray("ERROR: Write returned LOCKED\n") << kCode;
        // The shared write sequence's limit: a reader that never answers cannot hold the connection.
        QTest::newRow("write unanswered")
            << QStringList{kTag} << "write unanswered" << ("WRITE:" + kCode).toUtf8()
            << QByteArray("ERROR: Write returned TIMEOUT\n") << kCode;
        QTest::newRow("write without a tag")
            << QStringList{} << "" << ("WRITE:" + kCode).toUtf8()
            << QByteArray("ERROR: Write returned No tag in range\n") << kCode;
        QTest::newRow("write failing")
            << QStringList{kTag} << "writeEpc fails" << ("WRITE:" + kCode).toUtf8()
            << QByteArray("ERROR: PlatformException(BUSY, reader busy, null, null)\n") << kCode;
    }

    void commandIsAnsweredWithOneLine()
    {
        QFETCH(QStringList, tags);
        QFETCH(QString, setup);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        QFETCH(QString, epcWritten);

        for (const QString &tag : tags)
            m_reader->addTag(tag);
        const PlatformException busy(QStringLiteral("BUSY"), QStringLiteral("reader busy"));
        if (setup == "startScan fails") m_reader->setFailure("startScan", busy);
        if (setup == "writeEpc fails") m_reader->setFailure("writeEpc", busy);
        if (setup == "write answers OK") m_reader->setReply("writeEpc", QStringLiteral("OK"));
        if (setup == "write answers LOCKED") m_reader->setWriteReply(QStringLiteral("LOCKED"));
        // No value means the reader gives no answer at all, so the write timeout from initTestCase
        // decides the result.
        if (setup == "write unanswered") m_reader->setWriteReply(std::nullopt);

        Peer peer;
        QVERIFY(peer.waitConnected());
        QVERIFY(peer.send(command));
        // The bridge closes after its reply, so once closed, received holds everything and can be
        // compared as a whole.
        QVERIFY(peer.waitClosed());
        QCOMPARE(peer.received, reply);

        QStringList written;
        for (const auto &call : m_reader->calls())
            if (call.method == "writeEpc") written << call.arguments.value("epc").toString();
        // Comparing lists rather than the last call also catches a write sent to the reader twice.
        QCOMPARE(written, epcWritten.isEmpty() ? QStringList{} : QStringList{epcWritten});
        // Holds for the two scan rows without a fault: the scan must have been ended, and by
        // exactly one stopScan. The failing row is left out, as its scan never started.
        if (command.trimmed() == "SCAN" && setup.isEmpty()) {
            QVERIFY(!m_reader->isScanning());
            QCOMPARE(m_reader->callCount("stopScan"), 1);
        }
    }

    // None of these is a command: no reply, no reader call, and the connection stays open for one.
    void notACommandGetsNoReply_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        // The bytes FF and FE cannot occur in UTF-8, so the chunk fails to decode although it
        // starts like a write.
        QTest::newRow("invalid UTF-8") << QByteArray("WRITE:\xff\xfe" + kCode.toLatin1());
        // A chunk is judged as a whole: trimmed, it is still "SCAN\nSCAN", which is not the word
        // SCAN.
        QTest::newRow("two commands in one chunk") << QByteArray("SCAN\nSCAN\n");
        QTest::newRow("unknown word") << QByteArray("HELLO\n");
        QTest::newRow("lower case") << QByteArray("scan\n");
        // Trimmed, these 304 bytes would read SCAN, so only their length can turn them down.
        QTest::newRow("longer than a chunk may be") << QByteArray("SCAN" + QByteArray(300, ' '));
    }

    void notACommandGetsNoReply()
    {
        QFETCH(QByteArray, chunk);
        // With a tag in range, a chunk wrongly taken for a scan would produce a visible reply.
        m_reader->addTag(kTag);
        Peer peer;
        QVERIFY(peer.waitConnected());
        QVERIFY(peer.send(chunk));
        letBridgeRead();
        QVERIFY(peer.received.isEmpty());
        QVERIFY(!peer.closed);
        QVERIFY(m_reader->calls().isEmpty());

        // Exactly one tag line in return also shows that the ignored chunk left nothing behind to
        // be joined with this one.
        QVERIFY(peer.send("SCAN"));
        QVERIFY(peer.waitClosed());
        QCOMPARE(peer.received, (kTag + "\n").toUtf8());
    }

    void clientsAreServedAtTheSameTime()
    {
        m_reader->addTag(kTag);
        Peer first;
        Peer second;
        QVERIFY(first.waitConnected());
        QVERIFY(second.waitConnected());
        QVERIFY(first.send("SCAN"));
        QVERIFY(second.send("WRITE:" + kCode.toUtf8()));
        QVERIFY(first.waitClosed());
        QVERIFY(second.waitClosed());
        // Either code is right: the write runs during the scan window and may change the tag
        // before or after the scan reads it.
        QVERIFY2(first.received == (kTag + "\n").toUtf8() || first.received == (kCode + "\n").toUtf8(),
                 first.received.constData());
        QCOMPARE(second.received, QByteArray("SUCCESS\n"));
    }

    void connectionsBeyondTheCapAreTurnedAway()
    {
        // Starts from the limits in force, so the short scan window from init is kept. The new cap
        // applies to the running bridge without a restart.
        RfidTcpBridge::Limits limits = RfidTcpBridge::limits();
        limits.maxConnections = 2;
        RfidTcpBridge::setLimits(limits);
        m_reader->addTag(kTag);

        Peer first;
        Peer second;
        QVERIFY(first.waitConnected());
        QVERIFY(second.waitConnected());
        // A client can see itself connected before the bridge has accepted it, so both must be
        // counted before the third one tries.
        QTRY_COMPARE(RfidTcpBridge::connectionCount(), 2);
        Peer third;
        // waitConnected is not used here, because the bridge may close this connection before the
        // connected state is seen.
        QVERIFY(third.waitClosed());
        QCOMPARE(third.received, QByteArray("ERROR: Too many connections\n"));
        QVERIFY(m_reader->calls().isEmpty());

        // A slot that frees up serves the next peer.
        first.socket.disconnectFromHost();
        // Without this wait the fourth peer could arrive while the slot still counts as taken and
        // be turned away.
        QTRY_COMPARE(RfidTcpBridge::connectionCount(), 1);
        Peer fourth;
        QVERIFY(fourth.waitConnected());
        QVERIFY(fourth.send("SCAN"));
        QVERIFY(fourth.waitClosed());
        QCOMPARE(fourth.received, (kTag + "\n").toUtf8());
        QVERIFY(!second.closed);
    }

    void silentConnectionsAreClosedAfterTheIdleLimit()
    {
        RfidTcpBridge::Limits limits = RfidTcpBridge::limits();
        // The scan window is three times the idle limit, so the working peer is still being served
        // when its 200 ms are over.
        limits.idleTimeout = 200ms;
        limits.scanWindow = 600ms;
        RfidTcpBridge::setLimits(limits);
        m_reader->addTag(kTag);

        Peer silent;
        Peer chatty; // only what is not a command
        Peer working;
        QVERIFY(silent.waitConnected());
        QVERIFY(chatty.waitConnected());
        QVERIFY(working.waitConnected());
        QVERIFY(chatty.send("HELLO"));
        QVERIFY(working.send("SCAN"));

        QVERIFY(silent.waitClosed());
        QVERIFY(chatty.waitClosed());
        QVERIFY(silent.received.isEmpty());
        QVERIFY(chatty.received.isEmpty());
        // A command under way outlasts the idle limit.
        QVERIFY(working.waitClosed());
        QCOMPARE(working.received, (kTag + "\n").toUtf8());
        QTRY_COMPARE(RfidTcpBridge::connectionCount(), 0);
    }

    void startingTwiceKeepsOneListener()
    {
        // The spy is created after init has started the bridge, so it counts only what this test
        // causes: nothing for the second start, then false for the stop and true for the restart.
        QSignalSpy status(&RfidTcpBridge::instance(), &RfidTcpBridge::statusChanged);
        const quint16 port = RfidTcpBridge::port();
        QVERIFY(runBridge());
        QVERIFY(RfidTcpBridge::isRunning());
        QCOMPARE(RfidTcpBridge::port(), port);
        QCOMPARE(status.size(), 0);

        await(RfidTcpBridge::stop());
        QVERIFY(!RfidTcpBridge::isRunning());
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toBool(), false);
        // Nothing listens on the port any more.
        Peer late;
        QVERIFY(!late.waitConnected());

        // Asking for the earlier number instead of 0 shows that the same port can be taken again
        // right after a stop.
        RfidTcpBridge::setPort(port);
        QVERIFY(runBridge());
        QCOMPARE(status.size(), 2);
        QCOMPARE(status.at(1).at(0).toBool(), true);
    }

    void portInUseFailsAndLeavesTheBridgeStopped()
    {
        await(RfidTcpBridge::stop());
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::AnyIPv4, 0));
        RfidTcpBridge::setPort(occupant.serverPort());
        // Created after the stop, so the single false it records comes from the failed start,
        // although the bridge was already stopped.
        QSignalSpy status(&RfidTcpBridge::instance(), &RfidTcpBridge::statusChanged);

        const auto outcome = awaitTask(startAndReport());
        const auto failure = outcome.errorAs<SocketException>();
        QVERIFY2(failure.has_value(), qPrintable(outcome.describe()));
        QVERIFY2(failure->toString().startsWith("SocketException: Failed to create server socket"),
                 qPrintable(failure->toString()));
        QVERIFY(failure->toString().endsWith(QStringLiteral("port = %1").arg(occupant.serverPort())));
        QVERIFY(!RfidTcpBridge::isRunning());
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toBool(), false);
    }

    void stoppingLetsAnAcceptedCommandFinish()
    {
        RfidTcpBridge::Limits limits = RfidTcpBridge::limits();
        limits.scanWindow = 300ms;
        RfidTcpBridge::setLimits(limits);
        m_reader->addTag(kTag);
        Peer peer;
        QVERIFY(peer.waitConnected());
        QTRY_COMPARE(RfidTcpBridge::connectionCount(), 1);
        QVERIFY(peer.send("SCAN"));
        // The stop must come after the scan has reached the reader; the 300 ms window then leaves
        // it running while the bridge stops.
        QTRY_COMPARE(m_reader->callCount("startScan"), 1);
        await(RfidTcpBridge::stop());
        QVERIFY(peer.waitClosed());
        QCOMPARE(peer.received, (kTag + "\n").toUtf8());
    }

private:
    // Yields true only if start() completes; an exception from it passes through co_await and ends
    // up in the outcome awaitTask returns.
    static QCoro::Task<bool> startAndReport()
    {
        co_await RfidTcpBridge::start();
        co_return true;
    }

    static bool runBridge()
    {
        const auto outcome = awaitTask(startAndReport());
        // The callers' QVERIFY would only report false, so the reason is logged here.
        if (outcome.error) qWarning().noquote() << outcome.describe();
        return !outcome.error && RfidTcpBridge::isRunning();
    }

    // Shared with the reader channel, so tests can script and inspect the reader the bridge is
    // using. init makes a new one each time, so tags, faults and recorded calls start empty.
    std::shared_ptr<SimulatedReader> m_reader;
};

QTEST_MAIN(TestRfidTcpBridge)
#include "tst_rfid_tcp_bridge.moc"
