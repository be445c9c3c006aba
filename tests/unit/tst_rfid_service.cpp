/*
 * Checks the RFID service through the process-wide reader channel, first with no reader behind it
 * and then with a simulated one. A test installs a reader, scripts its connection, failures,
 * latency or replies, runs a service task to its end, and then compares the result with the calls
 * the reader recorded and the tags it holds. Events travel the other way, from the installed
 * reader through the service's shared events object into signal spies. Since the channel, the
 * events object and the timeouts are shared by the whole process, the channel is reset after each
 * test function, while the timeouts are set once at the start.
 */
#include "core/errors.h"
#include "core/rfid_service.h"
#include "platform/no_reader_channel.h"
#include "platform/simulated_reader.h"
#include "support/await_task.h"
#include "support/queued_calls.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kNotDetected =
    QStringLiteral("RFID reader hardware not detected on this device. This feature requires "
                   "a compatible handheld UHF RFID terminal.");
const QString kTagInRange = QStringLiteral("000100020003000400000001");
const QString kCode = QStringLiteral("000100020003000400000042");

// The friendly text of the failure the task raises, or "" when it succeeds.
template <typename T> QString friendlyFailure(QCoro::Task<T> task)
{
    // The outcome carries the exception instead of throwing it, so a task that succeeds can be
    // told apart by its null error.
    const auto outcome = awaitTask(std::move(task));
    if (!outcome.error) return {};
    // Rethrown rather than copied out, so that the friendly text sees the failure's own class.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::exception &error) {
        return getFriendlyRfidErrorMessage(error);
    } catch (...) {
    }
    // The empty catch-all above falls through to here, so a foreign exception shows up as a text
    // mismatch in the caller instead of ending the test run.
    return QStringLiteral("(not a std::exception)");
}

// True when the task ends without a failure escaping it.
bool completesQuietly(QCoro::Task<> task)
{
    // Wraps a task without a value in one that yields a bool, so the outcome has something to
    // hold. The inner task is a by-value parameter and therefore lives in the coroutine's own
    // frame; an exception from it passes through co_await into the outcome's error.
    const auto finish = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    return !awaitTask(finish(std::move(task))).error;
}

// The returned pointer and the installed channel share ownership, so a test can go on scripting
// the reader after installing it. The reader starts without tags added here and without a
// connection set; each test arranges what it needs.
std::shared_ptr<SimulatedReader> installSimulatedReader()
{
    auto reader = std::make_shared<SimulatedReader>();
    reader->setRoundInterval(5);
    ReaderChannel::install(reader);
    return reader;
}

// Keeps the order in which the calls reached the reader, which is what the write sequence rows
// compare.
QStringList methodsCalled(const SimulatedReader &reader)
{
    QStringList methods;
    for (const auto &call : reader.calls())
        methods.append(call.method);
    return methods;
}

} // namespace

class TestRfidService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RFIDService::initialize();
        // Short enough to keep the timeout rows quick, yet it bounds the other tests too: a
        // simulated write that takes longer than 150 ms ends as TIMEOUT.
        RFIDService::setWriteTimeout(150ms);
        RFIDService::setConnectSettleDelay(5ms);
    }

    // Qt Test runs this after each test function and data row, also after a failed one, so a
    // scripted reader cannot leak into the next test.
    void cleanup() { ReaderChannel::install(nullptr); }

    void withoutReaderEveryCallIsNotDetected_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("arguments");
        const QVariantMap none;
        for (const char *method : {"connect", "disconnect", "startScan", "stopScan", "getFirmwareVersion",
                                   "getPower", "getTagList", "getTagRssi"})
            QTest::newRow(method) << method << none;
        QTest::newRow("setPower") << "setPower" << QVariantMap{{"readPower", 10}, {"writePower", 10}};
        QTest::newRow("readTagData") << "readTagData"
                                     << QVariantMap{
                                            {"epc", kTagInRange}, {"bank", 2}, {"offset", 0}, {"len", 4}};
        QTest::newRow("writeEpc") << "writeEpc" << QVariantMap{{"epc", kCode}};
    }

    void withoutReaderEveryCallIsNotDetected()
    {
        QFETCH(QString, method);
        QFETCH(QVariantMap, arguments);
        // Guards the premise: with nothing installed, the channel in place is the one that stands
        // for a missing reader. A reader left over from another test would fail here and not in
        // the text comparison.
        QVERIFY(dynamic_cast<NoReaderChannel *>(&ReaderChannel::instance()));
        QCOMPARE(friendlyFailure(RFIDService::invoke(method, arguments)), kNotDetected);
    }

    void withoutReaderTheWriteSequenceIsNotDetected()
    {
        QCOMPARE(friendlyFailure(RFIDService::writeEpc(kCode)), kNotDetected);
    }

    void triggerHelpersSwallowFailures()
    {
        // Without a reader every helper fails inside and still completes.
        QVERIFY(completesQuietly(RFIDService::enableTriggerScan()));
        QVERIFY(completesQuietly(RFIDService::disableTriggerScan()));
        QVERIFY(completesQuietly(RFIDService::disableBarcodeScanner()));

        auto reader = installSimulatedReader();
        QVERIFY(completesQuietly(RFIDService::enableTriggerScan()));
        QVERIFY(completesQuietly(RFIDService::disableBarcodeScanner()));
        QVERIFY(reader->isTriggerEnabled());
        QVERIFY(reader->isBarcodeScannerDisabled());
        // The failure makes the reader refuse to disable the trigger. The task must still
        // complete, and the trigger being enabled afterwards shows that the refusal really took
        // place and was swallowed.
        reader->setFailure("disableTriggerScan", PlatformException("BUSY", "Reader busy"));
        QVERIFY(completesQuietly(RFIDService::disableTriggerScan()));
        QVERIFY(reader->isTriggerEnabled());
    }

    void writeSequence_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("probeFails");
        QTest::addColumn<bool>("connectFails");
        QTest::addColumn<QVariant>("writeReply"); // null: the write never answers
        QTest::addColumn<QString>("result");      // null: the sequence raises
        QTest::addColumn<QStringList>("calls");

        // The sequence asks for the firmware version first, as a probe of the connection. An
        // answer leads straight to the write; a null answer or a failure puts a connect in
        // between.
        const QStringList direct{"getFirmwareVersion", "writeEpc"};
        const QStringList viaConnect{"getFirmwareVersion", "connect", "writeEpc"};
        QTest::newRow("connected, OK") << true << false << false << QVariant("OK") << "OK" << direct;
        QTest::newRow("connected, failure reason")
            << true << false << false << QVariant("ERR_xyz") << "ERR_xyz" << direct;
        QTest::newRow("null probe connects first")
            << false << false << false << QVariant("OK") << "OK" << viaConnect;
        QTest::newRow("failed probe connects first")
            << true << true << false << QVariant("OK") << "OK" << viaConnect;
        // A null QString marks a sequence that raises. It differs from an empty result, and the
        // test tells them apart with isNull(). The call list ends at connect because no write may
        // follow a failed connection.
        QTest::newRow("failed connect raises") << false << false << true << QVariant("OK") << QString()
                                               << QStringList{"getFirmwareVersion", "connect"};
        QTest::newRow("no reply times out") << true << false << false << QVariant() << "TIMEOUT" << direct;
    }

    void writeSequence()
    {
        QFETCH(bool, connected);
        QFETCH(bool, probeFails);
        QFETCH(bool, connectFails);
        QFETCH(QVariant, writeReply);
        QFETCH(QString, result);
        QFETCH(QStringList, calls);

        auto reader = installSimulatedReader();
        reader->addTag(kTagInRange);
        reader->setConnected(connected);
        if (probeFails)
            reader->setFailure("getFirmwareVersion", PlatformException("NOT_READY", "Reader initialising"));
        if (connectFails) reader->setConnectFailure(PlatformException("CONNECT_FAILED", "failed to connect"));
        // A null variant becomes nullopt, which makes the reader keep the write unanswered until a
        // reply is set.
        reader->setWriteReply(writeReply.isNull() ? std::nullopt
                                                  : std::optional<QString>(writeReply.toString()));

        if (result.isNull()) {
            QVERIFY(awaitTask(RFIDService::writeEpc(kCode)).errorAs<PlatformException>());
        } else {
            QCOMPARE(awaitTask(RFIDService::writeEpc(kCode)).get(), result);
        }
        QCOMPARE(methodsCalled(*reader), calls);
        if (calls.last() == QLatin1String("writeEpc"))
            QCOMPARE(reader->calls().last().arguments, (QVariantMap{{"epc", kCode}}));
        // Only a write answered with OK replaces the tag's code. After ERR_xyz, a failed connect
        // or a timeout, the tag in range still has its old code at this point.
        QCOMPARE(reader->tagsInRange(), QStringList{result == QLatin1String("OK") ? kCode : kTagInRange});
        if (writeReply.isNull()) {
            // The unanswered write lands late with nobody waiting, and lets go of the reader.
            reader->setWriteReply("OK");
            QTRY_COMPARE(reader->tagsInRange(), QStringList{kCode});
            // A pending call may hold a reference of its own, so the count is polled until just
            // the two named owners remain. A higher count that persists would mean the timed-out
            // call leaked the reader.
            QTRY_COMPARE(reader.use_count(), 2L); // this test and the installed channel
        }
    }

    void failingWriteRaises()
    {
        auto reader = installSimulatedReader();
        reader->setConnected(true);
        reader->setFailure("writeEpc", PlatformException("WRITE_ERROR", "Tag lost"));
        QCOMPARE(friendlyFailure(RFIDService::writeEpc(kCode)),
                 QStringLiteral("RFID Hardware Error: Tag lost"));
    }

    void lateReplyAfterTimeoutIsDropped()
    {
        auto reader = installSimulatedReader();
        reader->setConnected(true);
        reader->addTag(kTagInRange);
        // The answer takes 400 ms against the 150 ms write timeout, so the timeout wins by a wide
        // margin.
        reader->setLatency(400, "writeEpc");
        QCOMPARE(awaitTask(RFIDService::writeEpc(kCode)).get(), QStringLiteral("TIMEOUT"));
        // The reader still carries the write out; its answer arrives with nobody waiting.
        QTRY_COMPARE(reader->tagsInRange(), QStringList{kCode});
    }

    void channelStaysAliveWhileACallRuns()
    {
        auto reader = installSimulatedReader();
        // A QPointer does not own the reader and turns null when it is destroyed, which makes the
        // end of its life visible.
        QPointer<SimulatedReader> watch(reader.get());
        reader->setLatency(20);
        auto pending = RFIDService::invoke("getPower");
        // The call is already under way when both the channel and the test let go of the reader.
        // What keeps it alive from here on is the call itself, and once the answer is delivered it
        // has to be released.
        ReaderChannel::install(nullptr);
        reader.reset();
        QVERIFY(watch);
        QCOMPARE(awaitTask(std::move(pending)).get().toMap().value("readPower"), QVariant(30));
        QTRY_VERIFY(!watch);
    }

    void triggerFeedsScanStateStream()
    {
        auto reader = installSimulatedReader();
        reader->setConnected(true);
        // The spy is connected before the trigger is pressed, since a signal emitted earlier would
        // not be recorded.
        QSignalSpy states(&RFIDService::events(), &RfidEvents::scanStateChanged);
        QVERIFY(completesQuietly(RFIDService::enableTriggerScan()));
        reader->pressTrigger();
        reader->releaseTrigger();
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(0).at(0), QVariant(true));
        QCOMPARE(states.at(1).at(0), QVariant(false));
    }

    void malformedInboundCallsAreIgnored()
    {
        auto reader = installSimulatedReader();
        QSignalSpy states(&RFIDService::events(), &RfidEvents::scanStateChanged);
        // Three ways to be ignored: a string where a bool is expected, no value at all, and a
        // method name that the service does not handle. The string must not be converted to true.
        emit reader->inboundCall("onScanStateChanged", QVariant("yes"));
        emit reader->inboundCall("onScanStateChanged", QVariant());
        emit reader->inboundCall("onBatteryLow", QVariant(true));
        QCOMPARE(states.count(), 0);
    }

    void tagStreamRepeatsWhileScanningAndStopsAfterStop()
    {
        auto reader = installSimulatedReader();
        reader->addTag(kTagInRange);
        QSignalSpy tags(&RFIDService::events(), &RfidEvents::tagRead);
        awaitTask(RFIDService::invoke("connect")).get();
        awaitTask(RFIDService::invoke("startScan")).get();
        // One tag yields at least three reads, so the stream reports repeats and leaves it to the
        // receiver to merge them.
        QTRY_VERIFY(tags.count() >= 3);
        awaitTask(RFIDService::invoke("stopScan")).get();
        const auto readsAtStop = tags.count();
        for (const auto &read : std::as_const(tags))
            QCOMPARE(read.at(0).toString(), kTagInRange);
        QVERIFY(!reader->isScanning());
        // Calls still queued at the stop are run before the final count. Without this step a late
        // read could arrive after the comparison and go unnoticed.
        QVERIFY(settleQueuedCalls());
        QCOMPARE(tags.count(), readsAtStop);
    }

    void eventsFollowTheInstalledChannel()
    {
        auto first = installSimulatedReader();
        QSignalSpy tags(&RFIDService::events(), &RfidEvents::tagRead);
        auto second = installSimulatedReader();
        // Installing the second reader must also detach the first, although the test still keeps
        // the first one alive. Its marker therefore does not reach the spy, and only the second
        // reader's marker is counted.
        first->emitProgressMarker("1/2");
        QCOMPARE(tags.count(), 0);
        second->emitProgressMarker("2/2");
        QCOMPARE(tags.count(), 1);
        QVERIFY(RFIDService::isProgressMarker(tags.at(0).at(0).toString()));
    }

    void progressMarkers_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("marker");
        QTest::newRow("marker") << "__BATCH_PROGRESS__12/40" << true;
        QTest::newRow("bare prefix") << "__BATCH_PROGRESS__" << true;
        QTest::newRow("EPC") << kTagInRange << false;
        // The prefix counts only at the very start and in this exact case; a single leading space
        // is enough to make the text an ordinary event.
        QTest::newRow("prefix later in text") << " __BATCH_PROGRESS__" << false;
        QTest::newRow("lower case") << "__batch_progress__1" << false;
    }

    void progressMarkers()
    {
        QFETCH(QString, event);
        QFETCH(bool, marker);
        QCOMPARE(RFIDService::isProgressMarker(event), marker);
    }

    void tagKey_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("key");
        QTest::newRow("already a key") << "E2801170AB"
                                       << "E2801170AB";
        QTest::newRow("spaces and lower case") << "  e2801170ab\t\n"
                                               << "E2801170AB";
        QTest::newRow("no-break spaces") << QString::fromUtf8("\u00a0e28011\u00a0") << "E28011";
        QTest::newRow("inner space kept") << " ab cd "
                                          << "AB CD";
        QTest::newRow("blank") << "   "
                               << "";
    }

    void tagKey()
    {
        QFETCH(QString, raw);
        QFETCH(QString, key);
        QCOMPARE(RFIDService::tagKey(raw), key);
    }
};

QTEST_GUILESS_MAIN(TestRfidService)
#include "tst_rfid_service.moc"
