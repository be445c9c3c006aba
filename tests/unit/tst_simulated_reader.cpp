/*
 * Drives the simulated reader as a caller of the channel does, by method name and argument map,
 * and compares replies, error codes and the tags left in range. Each test builds its own reader,
 * which starts disconnected and without tags, so the tests share no state and can run in any
 * order. Replies are tasks: most tests await them through the helpers, while those about late or
 * missing answers hold the task and let the event loop run. Scanning, reading tag memory and
 * writing need a connection first; power, connection state and tag lists can be asked without one.
 */
#include "core/errors.h"
#include "core/rfid_service.h"
#include "platform/simulated_reader.h"
#include "support/await_task.h"
#include "support/queued_calls.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// 24 hex digits are 96 bits, or six words of 16 bits, which is why the reads of a whole code below
// ask for six words. The three codes differ only at their end.
const QString kEpcA = QStringLiteral("000100020003000400000001");
const QString kEpcB = QStringLiteral("000100020003000400000002");
const QString kNewEpc = QStringLiteral("000100020003000400000099");

// For calls that should succeed. One that is expected to fail goes through `failureCode`, which
// looks at the error and not at the value.
QVariant call(SimulatedReader &reader, const QString &method, const QVariantMap &arguments = {})
{
    return awaitTask(reader.invokeMethod(method, arguments)).get();
}

// The code of the PlatformException the call raises, or "" when it succeeds.
QString failureCode(SimulatedReader &reader, const QString &method, const QVariantMap &arguments = {})
{
    // The error is kept in the outcome, so the codes can be compared as plain values, success
    // included.
    const auto outcome = awaitTask(reader.invokeMethod(method, arguments));
    if (!outcome.error) return {};
    // Another kind of error gives a text that no test expects, so the comparison fails with a
    // readable message and no null pointer is followed.
    const auto failure = outcome.errorAs<PlatformException>();
    return failure ? failure->code() : QStringLiteral("(not a PlatformException)");
}

// An invalid QVariant leaves its key out of the map. That is how the "missing write" row gets a
// map with `readPower` alone.
QVariantMap power(const QVariant &read, const QVariant &write)
{
    QVariantMap arguments;
    if (read.isValid()) arguments.insert(QStringLiteral("readPower"), read);
    if (write.isValid()) arguments.insert(QStringLiteral("writePower"), write);
    return arguments;
}

// The defaults ask for the first four words of bank 2. Offset and length count words of four hex
// digits, so four words give 16 characters; with other arguments the same helper reads other
// banks.
QVariantMap tidRead(const QString &epc, int bank = 2, int offset = 0, int len = 4)
{
    return {{"epc", epc}, {"bank", bank}, {"offset", offset}, {"len", len}};
}

} // namespace

class TestSimulatedReader : public QObject {
    Q_OBJECT

private slots:
    // The reader is not connected here, so this also shows that the power can be asked without a
    // connection.
    void powerDefaultsToThirty()
    {
        SimulatedReader reader;
        const QVariantMap reply = call(reader, "getPower").toMap();
        QCOMPARE(reply.value("readPower"), QVariant(30));
        QCOMPARE(reply.value("writePower"), QVariant(30));
    }

    // The accepted range is 5 to 33, both included; 4 and 34 are the first values outside. A
    // double counts only when it is whole, so 12.0 passes and 10.5 does not, and a number given as
    // text is refused.
    void setPower_data()
    {
        QTest::addColumn<QVariant>("read");
        QTest::addColumn<QVariant>("write");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("low") << QVariant(10) << QVariant(10) << true;
        QTest::newRow("range ends") << QVariant(5) << QVariant(33) << true;
        QTest::newRow("integral double") << QVariant(12.0) << QVariant(20) << true;
        QTest::newRow("read too low") << QVariant(4) << QVariant(10) << false;
        QTest::newRow("write too high") << QVariant(10) << QVariant(34) << false;
        QTest::newRow("fraction") << QVariant(10.5) << QVariant(10) << false;
        QTest::newRow("text") << QVariant("10") << QVariant(10) << false;
        QTest::newRow("missing write") << QVariant(10) << QVariant() << false;
    }

    void setPower()
    {
        QFETCH(QVariant, read);
        QFETCH(QVariant, write);
        QFETCH(bool, accepted);
        SimulatedReader reader;
        // A refused setting is answered with false, not with an exception, so a caller has to look
        // at the reply.
        QCOMPARE(call(reader, "setPower", power(read, write)), QVariant(accepted));
        const QVariantMap now = call(reader, "getPower").toMap();
        // The two values are taken together or not at all: with read 10 and write 34, the read
        // power also stays at 30.
        QCOMPARE(now.value("readPower").toInt(), accepted ? read.toInt() : 30);
        QCOMPARE(now.value("writePower").toInt(), accepted ? write.toInt() : 30);
    }

    // Without a connection the reply is null and no error is raised, unlike the calls for the
    // radio. The last check shows that the version is not kept after a disconnect.
    void firmwareOnlyWhileConnected()
    {
        SimulatedReader reader;
        QVERIFY(call(reader, "getFirmwareVersion").isNull());
        QCOMPARE(call(reader, "connect"), QVariant(true));
        QVERIFY(!call(reader, "getFirmwareVersion").toString().isEmpty());
        call(reader, "disconnect");
        QVERIFY(call(reader, "getFirmwareVersion").isNull());
    }

    void connectFailureLeavesReaderDisconnected()
    {
        SimulatedReader reader;
        // The failure is set in advance and raised by the next "connect"; `std::nullopt` takes it
        // back.
        reader.setConnectFailure(PlatformException("CONNECT_FAILED", "Failed to connect reader"));
        QCOMPARE(failureCode(reader, "connect"), QStringLiteral("CONNECT_FAILED"));
        QVERIFY(!reader.isConnected());
        reader.setConnectFailure(std::nullopt);
        // An empty code means that the call succeeded.
        QCOMPARE(failureCode(reader, "connect"), QString());
        QVERIFY(reader.isConnected());
    }

    // The arguments are valid in each row, so only the missing connection can be the reason for
    // the failure.
    void radioCallsNeedConnection_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::newRow("startScan") << "startScan" << QVariantMap();
        QTest::newRow("readTagData") << "readTagData" << tidRead(kEpcA);
        QTest::newRow("writeEpc") << "writeEpc" << QVariantMap{{"epc", kNewEpc}};
    }

    void radioCallsNeedConnection()
    {
        QFETCH(QString, method);
        QFETCH(QVariantMap, arguments);
        SimulatedReader reader;
        // With a tag in range, the refusal cannot come from there being nothing to read or write.
        reader.addTag(kEpcA);
        QCOMPARE(failureCode(reader, method, arguments), QStringLiteral("NOT_CONNECTED"));
        // The refused "writeEpc" must not have touched the tag either.
        QCOMPARE(reader.tagsInRange(), QStringList{kEpcA});
    }

    // A tag that is not there gives a null reply, not an error. In bank 1 the code starts at word
    // 2, after the checksum and the PC word.
    void readTagData_data()
    {
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("tag not in range") << tidRead(kEpcB) << QVariant();
        QTest::newRow("EPC words of bank 1") << tidRead(kEpcA, 1, 2, 6) << QVariant(kEpcA);
        // The top five bits of the PC word hold the length of the code in words: hex 3000 starts
        // with 00110, which is six and fits the 24 digits.
        QTest::newRow("PC word") << tidRead(kEpcA, 1, 1, 1) << QVariant("3000");
        // The code in the request is matched without regard to case or outer spaces, and the reply
        // has it in the stored form.
        QTest::newRow("lower-case EPC with spaces")
            << tidRead(" " + kEpcA.toLower() + " ", 1, 2, 6) << QVariant(kEpcA);
    }

    void readTagData()
    {
        QFETCH(QVariantMap, arguments);
        QFETCH(QVariant, expected);
        SimulatedReader reader;
        // Sets the state directly, without the "connect" call, so these tests do not depend on how
        // connecting works.
        reader.setConnected(true);
        reader.addTag(kEpcA);
        QCOMPARE(call(reader, "readTagData", arguments), expected);
    }

    void tidIsStableAndOverrunFails()
    {
        SimulatedReader reader;
        reader.setConnected(true);
        reader.addTag(kEpcA);
        const QString tid = call(reader, "readTagData", tidRead(kEpcA)).toString();
        QCOMPARE(tid.size(), 16);
        QVERIFY(tid.startsWith("E280"));
        // The TID belongs to the chip: rewriting the EPC keeps it.
        QCOMPARE(call(reader, "writeEpc", {{"epc", kNewEpc}}), QVariant("OK"));
        // After the write the tag answers to its new code only, so the same chip has to be asked
        // for by that one.
        QCOMPARE(call(reader, "readTagData", tidRead(kNewEpc)).toString(), tid);
        // Words 0 to 3 could be read above; words 4 to 7 lie past the end, and the read fails as a
        // whole instead of giving a shorter text.
        QCOMPARE(failureCode(reader, "readTagData", tidRead(kNewEpc, 2, 4, 4)), QStringLiteral("READ_ERROR"));
        // A tag has only banks 0 to 3, so 7 is an error of the caller and gets a different code
        // from a failed read.
        QCOMPARE(failureCode(reader, "readTagData", tidRead(kNewEpc, 7)), QStringLiteral("INVALID_ARGUMENT"));
        // Bank, offset and length have no defaults in the reader; those of `tidRead` belong to the
        // helper.
        QCOMPARE(failureCode(reader, "readTagData", {{"epc", kNewEpc}}), QStringLiteral("INVALID_ARGUMENT"));
    }

    // The write names no target, so the strongest tag gets the new code: -40 is stronger than -60,
    // so `kEpcB` is replaced although it was added last. It keeps its place in the list and its
    // signal strength.
    void writeReplacesStrongestTag()
    {
        SimulatedReader reader;
        reader.setConnected(true);
        reader.addTag(kEpcA, -60);
        reader.addTag(kEpcB, -40);
        QCOMPARE(call(reader, "writeEpc", {{"epc", kNewEpc}}), QVariant("OK"));
        QCOMPARE(reader.tagsInRange(), (QStringList{kEpcA, kNewEpc}));
        QCOMPARE(reader.rssi(kNewEpc), std::optional<int>(-40));
    }

    // A write that fails on the radio side comes back as text in the reply, not as an exception,
    // so callers have to compare it with "OK".
    void writeReplies_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("withTag");
        QTest::addColumn<QString>("reply");
        QTest::newRow("failure text") << "ERR_LOCKED" << true << "ERR_LOCKED";
        // The configured "OK" does not count here: without a tag there is nothing to write.
        QTest::newRow("no tag in range") << "OK" << false << "No tag in range";
    }

    void writeReplies()
    {
        QFETCH(QString, configured);
        QFETCH(bool, withTag);
        QFETCH(QString, reply);
        SimulatedReader reader;
        reader.setConnected(true);
        if (withTag) reader.addTag(kEpcA);
        reader.setWriteReply(configured);
        QCOMPARE(call(reader, "writeEpc", {{"epc", kNewEpc}}).toString(), reply);
        // No reply other than "OK" may change a tag.
        QCOMPARE(reader.tagsInRange(), withTag ? QStringList{kEpcA} : QStringList{});
    }

    // Each row breaks one rule: the length, the characters, the type, and the presence of the
    // argument.
    void writeRejectsMalformedCode_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::newRow("short") << QVariant("0001");
        // This one has the right length of 24, so only its last character can be the reason.
        QTest::newRow("not hex") << QVariant("00010002000300040000000Z");
        QTest::newRow("not text") << QVariant(42);
        QTest::newRow("missing") << QVariant();
    }

    // A malformed code is the caller's error and raises an exception, in contrast to the text
    // replies of a failed write.
    void writeRejectsMalformedCode()
    {
        QFETCH(QVariant, code);
        SimulatedReader reader;
        reader.setConnected(true);
        reader.addTag(kEpcA);
        QVariantMap arguments;
        if (code.isValid()) arguments.insert("epc", code);
        QCOMPARE(failureCode(reader, "writeEpc", arguments), QStringLiteral("INVALID_ARGUMENT"));
        QCOMPARE(reader.tagsInRange(), QStringList{kEpcA});
    }

    // The reader is held by pointer so that it can be destroyed while a call is still waiting. A
    // waiting caller must then get an error and not hang for good.
    void unansweredWriteFailsWhenReaderGoes()
    {
        auto reader = std::make_unique<SimulatedReader>();
        reader->setConnected(true);
        reader->addTag(kEpcA);
        // No reply at all: the write is accepted but stays open.
        reader->setWriteReply(std::nullopt);
        auto pending = reader->invokeMethod("writeEpc", {{"epc", kNewEpc}});
        // Lets everything already queued run first, so the check below means that no answer is
        // coming and not that it is merely late.
        QVERIFY(settleQueuedCalls());
        QVERIFY(!pending.isReady());
        reader.reset();
        // The failure may need a turn of the event loop to reach the task, so this waits for it.
        QTRY_VERIFY(pending.isReady());
        QCOMPARE(awaitTask(std::move(pending)).errorAs<PlatformException>()->code(),
                 QStringLiteral("READER_GONE"));
    }

    // Models a reader that answers a write after a delay the test controls.
    void unansweredWriteAnswersLateWhenReplyIsSet()
    {
        SimulatedReader reader;
        reader.setConnected(true);
        reader.addTag(kEpcA);
        reader.setWriteReply(std::nullopt);
        auto pending = reader.invokeMethod("writeEpc", {{"epc", kNewEpc}});
        QVERIFY(settleQueuedCalls());
        QVERIFY(!pending.isReady());
        // While the answer is open the tag keeps its old code; the change belongs to the reply.
        QCOMPARE(reader.tagsInRange(), QStringList{kEpcA});
        // Setting a reply also answers the call that is already waiting, and with "OK" the write
        // takes effect.
        reader.setWriteReply("OK");
        QCOMPARE(awaitTask(std::move(pending)).get(), QVariant("OK"));
        QCOMPARE(reader.tagsInRange(), QStringList{kNewEpc});
    }

    void latencyDefersTheReply()
    {
        SimulatedReader reader;
        reader.setLatency(20);
        auto pending = reader.invokeMethod("getPower");
        // Nothing has run the event loop since the call, so a ready task would mean that the
        // latency was ignored.
        QVERIFY(!pending.isReady());
        QCOMPARE(awaitTask(std::move(pending)).get().toMap().value("readPower"), QVariant(30));
    }

    // Two orders are involved: reads are reported in the order the tags were added, round after
    // round, while the list is sorted by strength. The weaker tag is added first so that the two
    // differ.
    void scanRepeatsReadsAndListsStrongestFirst()
    {
        SimulatedReader reader;
        reader.setRoundInterval(5);
        reader.addTag(kEpcA, -70);
        reader.addTag(kEpcB, -35);
        // Made before the scan starts, so the first round is counted as well.
        QSignalSpy reads(&reader, &ReaderChannel::tagRead);
        QVERIFY(call(reader, "getTagList").toList().isEmpty());
        QVERIFY(call(reader, "getTagRssi").isNull());
        reader.setConnected(true);
        call(reader, "startScan");
        // Six reads are three rounds of two tags, enough to show that known tags are reported
        // again.
        QTRY_VERIFY(reads.count() >= 6);
        call(reader, "stopScan");
        QCOMPARE(reads.at(0).at(0).toString(), kEpcA);
        QCOMPARE(reads.at(1).at(0).toString(), kEpcB);
        QCOMPARE(reads.at(2).at(0).toString(), kEpcA);
        QCOMPARE(call(reader, "getTagList").toList(), (QVariantList{kEpcB, kEpcA}));
        // The strength is that of the strongest tag, -35, not that of the one read last.
        QCOMPARE(call(reader, "getTagRssi"), QVariant(-35));
        QVERIFY(!reader.isScanning());
    }

    // Misses are random but tied to a seed, so a test that uses them sees the same reads on each
    // run. Both runs set up a new reader in the same way.
    void missesRepeatWithTheSameSeed()
    {
        QList<QStringList> sequences;
        for (int run = 0; run < 2; ++run) {
            SimulatedReader reader;
            reader.setRoundInterval(1);
            reader.setConnected(true);
            reader.setTags({{kEpcA, -50}, {kEpcB, -50}});
            reader.setMissProbability(0.5, 7);
            QSignalSpy reads(&reader, &ReaderChannel::tagRead);
            call(reader, "startScan");
            // The scan may go past 30 before the wait ends, so only the first 30 reads are
            // compared.
            QTRY_VERIFY(reads.count() >= 30);
            QStringList sequence;
            for (int i = 0; i < 30; ++i)
                sequence.append(reads.at(i).at(0).toString());
            sequences.append(sequence);
        }
        QCOMPARE(sequences[0], sequences[1]);
        // Half the answers go missing, so the rounds cannot simply alternate.
        QStringList alternating;
        // What a scan without misses would give: the first tag at even positions, the second at
        // odd ones.
        for (int i = 0; i < 30; ++i)
            alternating.append(i % 2 ? kEpcB : kEpcA);
        QVERIFY(sequences[0] != alternating);
    }

    // The trigger has to be enabled first. After that each press and each release sends one call
    // to the application, while the reader starts and stops the scan itself.
    void triggerReportsOnlyWhenEnabled()
    {
        SimulatedReader reader;
        reader.setConnected(true);
        reader.setRoundInterval(5);
        reader.addTag(kEpcA);
        QSignalSpy inbound(&reader, &ReaderChannel::inboundCall);
        reader.pressTrigger();
        reader.releaseTrigger();
        QCOMPARE(inbound.count(), 0);
        QVERIFY(!reader.isScanning());

        call(reader, "enableTriggerScan");
        QVERIFY(reader.isTriggerEnabled());
        QSignalSpy reads(&reader, &ReaderChannel::tagRead);
        reader.pressTrigger();
        // The scan starts within the press itself, without waiting for the event loop.
        QVERIFY(reader.isScanning());
        QTRY_VERIFY(reads.count() >= 2);
        reader.releaseTrigger();
        QVERIFY(!reader.isScanning());
        QCOMPARE(inbound.count(), 2);
        QCOMPARE(inbound.at(0), (QVariantList{"onScanStateChanged", true}));
        QCOMPARE(inbound.at(1), (QVariantList{"onScanStateChanged", false}));

        call(reader, "disableTriggerScan");
        reader.pressTrigger();
        // Still two: the press after disabling sends nothing.
        QCOMPARE(inbound.count(), 2);
    }

    // Progress texts arrive through the same signal as tag reads, so the prefix is all that tells
    // them apart.
    void progressMarkersCarryThePrefix()
    {
        SimulatedReader reader;
        QSignalSpy reads(&reader, &ReaderChannel::tagRead);
        reader.emitProgressMarker("12/40");
        // A text that already has the prefix does not get it twice.
        reader.emitProgressMarker("__BATCH_PROGRESS__done");
        QCOMPARE(reads.at(0).at(0).toString(), QStringLiteral("__BATCH_PROGRESS__12/40"));
        QCOMPARE(reads.at(1).at(0).toString(), QStringLiteral("__BATCH_PROGRESS__done"));
        // Ties the reader's prefix to the one the service looks for; if either changed alone,
        // progress would be taken for a tag.
        QVERIFY(RFIDService::isProgressMarker(reads.at(0).at(0).toString()));
    }

    void injectedRepliesAndFailures()
    {
        SimulatedReader reader;
        // The injected reply replaces the usual one as a whole and is not merged with it, so
        // `writePower` is missing here.
        reader.setReply("getPower", QVariantMap{{"readPower", 20}});
        QCOMPARE(call(reader, "getPower"), QVariant(QVariantMap{{"readPower", 20}}));
        reader.setFailure("stopScan", PlatformException("BUSY", "Reader busy"));
        QCOMPARE(failureCode(reader, "stopScan"), QStringLiteral("BUSY"));
        // `std::nullopt` removes an injected failure or reply, and the built-in behaviour comes
        // back, as the two checks below show.
        reader.setFailure("stopScan", std::nullopt);
        reader.setReply("getPower", std::nullopt);
        QCOMPARE(failureCode(reader, "stopScan"), QString());
        QCOMPARE(call(reader, "getPower").toMap().value("writePower"), QVariant(30));
    }

    // An unknown method raises an error instead of giving an empty reply, so a misspelt name shows
    // up at once.
    void unknownMethodAndCallLog()
    {
        SimulatedReader reader;
        QCOMPARE(failureCode(reader, "selfDestruct"), QStringLiteral("UNIMPLEMENTED"));
        call(reader, "setPower", power(10, 12));
        call(reader, "disableBarcodeScanner");
        QVERIFY(reader.isBarcodeScannerDisabled());
        const auto calls = reader.calls();
        // The failed call is logged too, which makes three and puts "setPower" at index 1. Asking
        // the object directly, as in the line before, is not logged.
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[1].method, QStringLiteral("setPower"));
        QCOMPARE(calls[1].arguments, power(10, 12));
        QCOMPARE(reader.callCount("disableBarcodeScanner"), 1);
    }
};

// Sets up a QCoreApplication without a display; its event loop is what the scan rounds, the
// latency and the waiting checks run on.
QTEST_GUILESS_MAIN(TestSimulatedReader)
#include "tst_simulated_reader.moc"
