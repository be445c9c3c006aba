#include "core/rfid_service.h"
#include "ui/checkout_test_data.h"

#include <QtTest>

using namespace CheckoutTestData;

namespace {

const QString kTagA = QStringLiteral("E2000000000000000000000A");
const QString kTagB = QStringLiteral("E2000000000000000000000B");

// Two tagged items and one without a tag; no read can match the last one, so it ends a sweep as
// Missing unless it is set by hand.
QJsonArray threeItems()
{
    return {item("a", kTagA), item("b", kTagB), item("untagged", QJsonValue::Null)};
}

QJsonArray reportItems(const QJsonObject &report)
{
    return report.value("items").toArray();
}

} // namespace

// The checkout sweep: reads, the stop, hand settings, the trigger, and the report it sends.
class TestCheckoutSweepScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_sandbox.reset();
        m_rig = std::make_unique<CheckoutRig>();
    }

    void cleanup() { m_rig.reset(); }

    void openingFillsFromTheInspection()
    {
        // Not const, because the space is set to null further down to open the same inspection
        // without a room name.
        QJsonObject json =
            inspection({item("a", kTagA, "Damaged", "scratched"), item("b", kTagB)}, "Keys at desk");
        CheckoutSweepScreen *screen = m_rig->open(json);
        QCOMPARE(screen->title(), QString("Room 101 Sweep"));
        QCOMPARE(statuses(screen->inspection()), QString("a=Damaged b=Pending"));
        QCOMPARE(screen->inspection().notes("a"), QString("scratched"));
        QCOMPARE(screen->generalNotes(), QString("Keys at desk"));
        // Opening alone connects the reader, switches the trigger on and the barcode scanner off;
        // no sweep was started here.
        QVERIFY(screen->connected());
        QVERIFY(m_rig->reader->isTriggerEnabled());
        QVERIFY(m_rig->reader->isBarcodeScannerDisabled());
        // Without a room name the title still reads as a sweep.
        json.insert("space", QJsonValue::Null);
        CheckoutSweepScreen nameless(json);
        QCOMPARE(nameless.title(), QString("Room Sweep"));
    }

    // Each row gives the items, the raw reads, and the statuses expected before and after the
    // stop.
    void reads_data()
    {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QString>("afterReads");
        QTest::addColumn<QString>("afterStop");

        QTest::newRow("read present, rest missing")
            << threeItems() << QStringList{kTagA} << "a=Present b=Pending untagged=Pending"
            << "a=Present b=Missing untagged=Missing";
        // The read is kTagB in lower case with blanks before and a line break after it; b has to
        // become Present all the same.
        QTest::newRow("case and blanks ignored") << threeItems() << QStringList{"  " + kTagB.toLower() + "\n"}
                                                 << "a=Pending b=Present untagged=Pending"
                                                 << "a=Missing b=Present untagged=Missing";
        // The same tolerance the other way round: here the stored tag has the leading blank and
        // the lower case.
        QTest::newRow("stored tag in other case")
            << QJsonArray{item("a", " " + kTagA.toLower())} << QStringList{kTagA} << "a=Present"
            << "a=Present";
        // Both tags are read, yet a stays Damaged and b stays Missing, since a read changes
        // nothing but a pending item. The stop leaves them alone too.
        QTest::newRow("hand setting not overridden by a read")
            << QJsonArray{item("a", kTagA, "Damaged"), item("b", kTagB, "Missing")}
            << QStringList{kTagA, kTagB} << "a=Damaged b=Missing"
            << "a=Damaged b=Missing";
        // The first read holds the full text of kTagA behind a prefix. It must not count as a read
        // of a, so a comparison that merely looks for the tag inside the read would fail here.
        QTest::newRow("progress markers and unknown tags")
            << threeItems() << QStringList{"__BATCH_PROGRESS__" + kTagA, "E2FFFF", ""}
            << "a=Pending b=Pending untagged=Pending"
            << "a=Missing b=Missing untagged=Missing";
        // Three rows but two assets, so the status line has two entries.
        QTest::newRow("same asset twice shares one status")
            << QJsonArray{item("a", kTagA), item("a", kTagA), item("b", kTagB)} << QStringList{kTagA}
            << "a=Present b=Pending"
            << "a=Present b=Missing";
    }

    void reads()
    {
        QFETCH(QJsonArray, items);
        QFETCH(QStringList, reads);
        QFETCH(QString, afterReads);
        QFETCH(QString, afterStop);
        CheckoutSweepScreen *screen = m_rig->open(inspection(items));
        CheckoutRig::await(screen->startSweep());
        QVERIFY(screen->sweeping());
        for (const QString &read : reads)
            m_rig->read(read);
        QCOMPARE(statuses(screen->inspection()), afterReads);

        CheckoutRig::await(screen->stopSweep());
        QVERIFY(!screen->sweeping());
        QCOMPARE(statuses(screen->inspection()), afterStop);
        // One stop of the sweep makes one stop call on the reader.
        QCOMPARE(m_rig->reader->callCount("stopScan"), 1);
        for (const QString &id : screen->inspection().assetIds()) {
            // True for an item that the stop itself turned to Missing. With kTagA read, b goes
            // from Pending to Missing and must carry the note; a b that was Missing from the start
            // is in afterReads already and must not.
            const bool undetected =
                screen->inspection().status(id) == "Missing" && !afterReads.contains(id + "=Missing");
            QCOMPARE(screen->inspection().notes(id) == "Undetected during room RFID sweep.", undetected);
        }
        // Both rows of an asset listed twice show the same.
        const CheckoutItemsModel *model = screen->items();
        // The model keeps a row per listed item, duplicates included, so its count is compared
        // with the input and not with the number of asset ids.
        QCOMPARE(model->rowCount(), items.size());
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString id = model->data(model->index(row), CheckoutItemsModel::AssetIdRole).toString();
            QCOMPARE(model->data(model->index(row), CheckoutItemsModel::StatusRole).toString(),
                     screen->inspection().status(id));
        }
    }

    void readsOutsideASweepAreIgnored()
    {
        CheckoutSweepScreen *screen = m_rig->open(inspection(threeItems()));
        m_rig->read(kTagA);
        QCOMPARE(screen->inspection().status("a"), QString("Pending"));
        CheckoutRig::await(screen->startSweep());
        CheckoutRig::await(screen->stopSweep());
        // The empty sweep left all three as Missing. Setting a by hand still works after the stop,
        // while the read of b that follows comes too late to change it.
        screen->setItemStatus("a", "Present");
        m_rig->read(kTagB);
        QCOMPARE(statuses(screen->inspection()), QString("a=Present b=Missing untagged=Missing"));
    }

    void readerFailures_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("sweeping");
        QTest::newRow("connect fails") << "connect" << false << false;
        // A start that fails leaves the screen sweeping, unlike a failed connect, where the sweep
        // never begins.
        QTest::newRow("start fails") << "startScan" << true << true;
    }

    void readerFailures()
    {
        QFETCH(QString, method);
        QFETCH(bool, connected);
        QFETCH(bool, sweeping);
        // Has to be set before the screen opens, because opening already connects.
        m_rig->reader->setFailure(method, PlatformException("READER", "antenna fault"));
        CheckoutSweepScreen *screen = m_rig->open(inspection(threeItems()));
        CheckoutRig::await(screen->startSweep());
        QCOMPARE(screen->connected(), connected);
        QCOMPARE(screen->sweeping(), sweeping);
        const QString expected =
            connected ? "RFID Hardware Error: antenna fault" : "Connect the RFID reader first";
        QCOMPARE(screen->errorMessage(), expected);
        if (sweeping) {
            // "Stop Sweep" stays there to end it, and a failing stop is ignored.
            m_rig->reader->setFailure("stopScan", PlatformException("READER", "busy"));
            CheckoutRig::await(screen->stopSweep());
            QVERIFY(!screen->sweeping());
            // The reader refused to stop, but the sweep was still closed: with no reads, a went
            // from Pending to Missing.
            QCOMPARE(screen->inspection().status("a"), QString("Missing"));
        }
    }

    void connectFailureShowsFriendlyTextAndRetryClearsIt()
    {
        // The exception's code is what the screen has to translate into a text the user can
        // follow.
        m_rig->reader->setFailure("connect", PlatformException("MissingPluginException"));
        CheckoutSweepScreen *screen = m_rig->open(inspection(threeItems()));
        QTRY_VERIFY(screen->errorMessage().startsWith("RFID reader hardware not detected"));
        // An empty optional removes the scripted failure, so the retry goes through.
        m_rig->reader->setFailure("connect", std::nullopt);
        CheckoutRig::await(screen->connectReader());
        QVERIFY(screen->connected());
        QCOMPARE(screen->errorMessage(), QString());
    }

    void triggerSweepsOnlyWhileOnTop()
    {
        CheckoutSweepScreen *screen = m_rig->open(inspection(threeItems()));
        m_rig->ui->setCovered(true);
        m_rig->reader->pressTrigger();
        // That nothing happens cannot be polled for, so the event loop gets 20 ms in which a
        // wrongly started sweep would show.
        QTest::qWait(20);
        QVERIFY(!screen->sweeping());
        // Released while still covered, so that the next press is a new one.
        m_rig->reader->releaseTrigger();

        m_rig->ui->setCovered(false);
        m_rig->reader->pressTrigger();
        QTRY_VERIFY(screen->sweeping());
        m_rig->read(kTagA);
        // Releasing ends the sweep like a stop by hand, including the change from Pending to
        // Missing.
        m_rig->reader->releaseTrigger();
        QTRY_VERIFY(!screen->sweeping());
        QCOMPARE(statuses(screen->inspection()), QString("a=Present b=Missing untagged=Missing"));
    }

    void handSettingsAndNotes()
    {
        CheckoutSweepScreen *screen = m_rig->open(inspection({item("a", kTagA), item("a", kTagA)}));
        screen->setItemStatus("a", "Damaged");
        screen->setItemNotes("a", "leg broken");
        // Nothing returns an item to pending, and unknown assets are left alone.
        screen->setItemStatus("a", "Pending");
        screen->setItemStatus("ghost", "Present");
        QCOMPARE(statuses(screen->inspection()), QString("a=Damaged"));
        const CheckoutItemsModel *model = screen->items();
        // Row 1 is the second listing of a; it has to show the note that was set by asset id.
        QCOMPARE(model->data(model->index(1), CheckoutItemsModel::NotesRole).toString(),
                 QString("leg broken"));
        const QJsonArray items = reportItems(screen->inspection().report("  tidy  "));
        // Two rows, one asset, one entry in the report.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().toObject(),
                 (QJsonObject{{"assetId", "a"}, {"status", "Damaged"}, {"notes", "leg broken"}}));
        QCOMPARE(screen->inspection().report("  tidy  ").value("notes").toString(), QString("tidy"));
    }

    void silentReaderDoesNotHoldTheStop()
    {
        // A static setting shared by all sweep screens, so it is set again at the end for the
        // tests that follow.
        CheckoutSweepScreen::setStopWait(std::chrono::milliseconds(100));
        CheckoutSweepScreen *screen = m_rig->open(inspection(threeItems()));
        CheckoutRig::await(screen->startSweep());
        // Set after the start, and for stopScan alone. The reader would answer after 60 s, the
        // screen may wait 100 ms, and the test allows 2 s, so it passes only if the screen stops
        // waiting by itself.
        m_rig->reader->setLatency(60000, "stopScan");
        bool done = false;
        // The flag is polled with a time limit, so a stop that hangs fails the test and does not
        // block it.
        startAndFlag(screen->stopSweep().finished(), &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
        QVERIFY(!screen->sweeping());
        QCOMPARE(statuses(screen->inspection()), QString("a=Missing b=Missing untagged=Missing"));
        CheckoutSweepScreen::setStopWait(std::chrono::milliseconds(3000));
    }

    void leavingMidSweepReleasesTheReader()
    {
        CheckoutSweepScreen *screen = m_rig->open(inspection(threeItems()));
        CheckoutRig::await(screen->startSweep());
        screen->notifyClosed();
        QTRY_VERIFY(!m_rig->reader->isScanning());
        QVERIFY(!m_rig->reader->isTriggerEnabled());
        m_rig->read(kTagA);
        // Pending, not Missing: closing the page releases the reader without judging the items,
        // and the read that comes afterwards is ignored.
        QCOMPARE(screen->inspection().status("a"), QString("Pending"));
    }

private:
    AppSandbox m_sandbox;
    std::unique_ptr<CheckoutRig> m_rig;
};

QTEST_MAIN(TestCheckoutSweepScreen)
#include "tst_checkout_sweep_screen.moc"
