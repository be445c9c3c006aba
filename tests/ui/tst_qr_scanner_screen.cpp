// The QR scanner's controller: the camera and the handheld on opening and leaving, and where each kind
// of code leads before scanning resumes.
#include "features/qr_scanner/asset_action_sheet.h"
#include "features/qr_scanner/qr_scanner_screen.h"
#include "features/qr_scanner/status_picker.h"
#include "qr_test_data.h"
#include "support/fake_camera_source.h"
#include "support/fake_haptics.h"
#include "support/fake_permissions.h"
#include "support/home_rig.h"
#include "ui/row_routes.h"

#include <QtTest>

// Runs the scanner's controller without its page: codes go straight into onDetect, and the effects
// are read from fakes of the permissions, camera, haptics, reader and UI. A code that is taken
// gives a pulse, marks the screen as processing and stops the camera; closing whatever it opened
// undoes the last two. The fakes are installed before a test creates its screen and are removed in
// reverse order once the screen is deleted. The metatype declarations let enums travel through
// QTest's data columns.
Q_DECLARE_METATYPE(PermissionStatus)

namespace {

// The three places a code can lead to; the data rows name one, and the test's switch picks how to
// wait for it and find it.
enum class Outcome { Space, Sheet, NotFound };

} // namespace

// This specializes a Qt template and so has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Outcome)

class TestQrScannerScreen : public QObject {
    Q_OBJECT

    HomeRig m_rig;
    // Kept after installing so that a test can change the answers and count the requests.
    std::shared_ptr<FakePermissions> m_permissions;
    // Optional so that the scope can begin in init and end in cleanup, giving each test an empty
    // list of pulses.
    std::optional<HapticsScope> m_haptics;
    // Turns null if the screen is deleted elsewhere, so the delete in cleanup cannot hit it twice.
    QPointer<QrScannerScreen> m_screen;

    // A stand-in for the space inventory: a bare screen titled with the space it was opened for.
    static void registerSpaceRoute()
    {
        RowRoutes::registerRoute(RowRoutes::spaceInventory, [](const QVariantMap &row) {
            auto *screen = new Screen;
            // The id becomes the title, which lets a test read from the open screen which space
            // was asked for.
            screen->setTitle(row.value("id").toString());
            return screen;
        });
    }

    QrScannerScreen *open()
    {
        m_screen = new QrScannerScreen;
        // The QTRY macros return without a value and cannot be used in this function. A camera
        // that has not started within five seconds gives null instead, which the callers turn into
        // a failure with QVERIFY.
        if (!QTest::qWaitFor([this] { return m_screen->scanner()->isActive(); }, 5000)) return nullptr;
        return m_screen;
    }

    QStringList readerMethods() const { return m_rig.readerMethods(); }

private slots:
    void init()
    {
        m_rig.setUp();
        m_permissions = FakePermissions::install();
        // With the permission already granted the camera starts without a request, which is what
        // open() relies on. Tests about asking set another status before they create the screen.
        m_permissions->setCameraStatus(PermissionStatus::Granted);
        FakeCameraSource::install({});
        m_haptics.emplace();
        QrTestData::addAssets();
        registerSpaceRoute();
    }

    void cleanup()
    {
        // Tests that leave the screen themselves have already called this, so notifyClosed has to
        // bear a second call.
        if (m_screen) m_screen->notifyClosed();
        delete m_screen.data();
        // An empty function takes the route away again, so it does not outlive the test that
        // needed it.
        RowRoutes::registerRoute(RowRoutes::spaceInventory, {});
        m_haptics.reset();
        FakeCameraSource::uninstall();
        Permissions::install(nullptr);
        m_rig.tearDown();
    }

    void openingAsksForTheCamera_data()
    {
        QTest::addColumn<PermissionStatus>("status");
        QTest::addColumn<PermissionStatus>("answer");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("active");
        const auto granted = PermissionStatus::Granted, denied = PermissionStatus::Denied;
        QTest::newRow("granted") << granted << granted << 0 << true;
        // The stored status is denied but the request is answered with granted, so one request is
        // enough to start the camera. In the first row nothing is asked, and in the last the
        // single request is refused.
        QTest::newRow("granted on request") << denied << granted << 1 << true;
        QTest::newRow("refused") << denied << denied << 1 << false;
    }

    void openingAsksForTheCamera()
    {
        QFETCH(PermissionStatus, status);
        QFETCH(PermissionStatus, answer);
        QFETCH(int, requests);
        QFETCH(bool, active);
        m_permissions->setCameraStatus(status);
        m_permissions->setRequestAnswer(answer);
        // Creating the screen is enough to set off the permission check, so status and answer are
        // set beforehand.
        m_screen = new QrScannerScreen;
        QCOMPARE(m_screen->title(), QStringLiteral("QR Scanner"));
        QCOMPARE(m_screen->hint(), QStringLiteral("Point camera at a QR code"));
        QTRY_COMPARE(m_permissions->callCount("requestCamera"), requests);
        QTRY_COMPARE(m_screen->scanner()->isActive(), active);
        // A refusal shows as an error on the scanner, and a running camera has none.
        QCOMPARE(m_screen->scanner()->hasError(), !active);
        // The handheld's own scanning is switched off so that its key does not fight the camera.
        QTRY_VERIFY(readerMethods().contains("disableBarcodeScanner"));
        QVERIFY(readerMethods().contains("disableTriggerScan"));
    }

    // A code arriving while the permission is still being asked for is handled; the answer that
    // follows does not start the camera behind its result.
    void aCodeWhileAskingKeepsTheCameraOff()
    {
        m_permissions->setCameraStatus(PermissionStatus::Denied);
        m_permissions->setRequestAnswer(PermissionStatus::Granted);
        // Holding the answer back keeps the request open while the code below arrives.
        m_permissions->holdCameraAnswers(true);
        m_screen = new QrScannerScreen;
        m_screen->onDetect({"QR-XX-404"});
        QTRY_VERIFY(m_screen->processing());
        m_permissions->holdCameraAnswers(false);
        QTRY_COMPARE(m_permissions->callCount("requestCamera"), 1);
        // Nothing signals that a camera did not start, so a late start is given 100 ms to show
        // itself.
        QTest::qWait(100);
        // The code is unknown, so its alert is still unanswered and keeps the screen processing.
        QVERIFY(m_screen->processing());
        QVERIFY(!m_screen->scanner()->isActive());
    }

    void leavingReleasesTheCamera()
    {
        QVERIFY(open());
        // A QPointer turns null when the source is destroyed, which is how the release is seen
        // below.
        QPointer<FakeCameraSource> camera = FakeCameraSource::lastCreated();
        QVERIFY(camera);
        // Opening also switches the handheld's scanner off. Clearing the calls makes the count of
        // 1 below belong to leaving alone.
        m_rig.reader->clearCalls();
        m_screen->notifyClosed();
        QVERIFY(m_screen->scanner()->isReleased());
        QVERIFY(!camera); // let go of, not only stopped
        QTRY_COMPARE(readerMethods().count("disableBarcodeScanner"), 1);
        QVERIFY(!readerMethods().contains("disableTriggerScan"));
        // A code that still arrives after closing must neither open anything nor vibrate.
        m_screen->onDetect({"QR-HQ-000001"});
        QVERIFY(m_rig.ui->shown().isEmpty());
        QVERIFY(m_haptics->fake->pulses.isEmpty());
    }

    void eachCodeLeadsWhereItSays_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("detail"); // the space id, the sheet's asset name, or the dialog's text
        QTest::newRow("space") << "velquin://space/s2" << Outcome::Space << "s2";
        // The blanks around the id are dropped, so "  s3 \n" opens s3. When nothing is left, as in
        // the next row, the code counts as not found and the alert quotes it with its blanks.
        QTest::newRow("space id with blanks") << "velquin://space/  s3 \n" << Outcome::Space << "s3";
        QTest::newRow("space prefix, blank id") << "velquin://space/   " << Outcome::NotFound
                                                << "No asset found with QR code:\nvelquin://space/   ";
        QTest::newRow("asset") << "QR-HQ-000001" << Outcome::Sheet << "Projector";
        // An asset without a tag still gets its sheet.
        QTest::newRow("asset without a tag") << "QR-HQ-000002" << Outcome::Sheet << "Desk";
        QTest::newRow("only the exact code")
            << "qr-hq-000001" << Outcome::NotFound << "No asset found with QR code:\nqr-hq-000001";
        QTest::newRow("unknown") << "QR-XX-404" << Outcome::NotFound
                                 << "No asset found with QR code:\nQR-XX-404";
    }

    void eachCodeLeadsWhereItSays()
    {
        QFETCH(QString, code);
        QFETCH(Outcome, outcome);
        QFETCH(QString, detail);
        QVERIFY(open());
        // Taken before the detection and checked again at the end, so it must be the same source
        // that is stopped and started, not a new one.
        FakeCameraSource *camera = FakeCameraSource::lastCreated();

        // Two codes in one detection: the first one decides, and there is one pulse for both.
        m_screen->onDetect({code, "QR-HQ-000003"});
        // Pulse, processing flag and camera stop are checked without waiting, so onDetect has to
        // do them before it returns. That is what keeps a second detection out.
        QCOMPARE(m_haptics->fake->pulses.size(), 1);
        QVERIFY(m_haptics->fake->pulses.first() == HapticPattern::Strong);
        QVERIFY(m_screen->processing());
        QVERIFY(!camera->isActive());

        // Stays null for the alert, which has no screen to complete and is answered as a dialog
        // further down.
        Screen *shown = nullptr;
        switch (outcome) {
        case Outcome::Space:
            QTRY_COMPARE(m_rig.ui->openScreens("page").size(), 1);
            shown = m_rig.ui->openScreens("page").first();
            QCOMPARE(shown->title(), detail);
            break;
        case Outcome::Sheet: {
            QTRY_VERIFY(m_screen->actionSheet());
            QCOMPARE(m_screen->actionSheet()->name(), detail);
            shown = m_screen->actionSheet();
            break;
        }
        case Outcome::NotFound:
            QTRY_COMPARE(m_rig.ui->pendingDialogCount(), 1);
            QCOMPARE(m_rig.ui->dialogs().first().kind, QStringLiteral("alert"));
            QCOMPARE(m_rig.ui->dialogs().first().args.value("title"), QVariant("Scan Result"));
            // The text carries the code just as it was read, on a line of its own.
            QCOMPARE(m_rig.ui->dialogs().first().args.value("text"), QVariant(detail));
            QCOMPARE(m_rig.ui->dialogs().first().args.value("okLabel"), QVariant("OK"));
            break;
        }

        // Whatever is open, codes read meanwhile are ignored.
        m_screen->onDetect({"QR-HQ-000002"});
        QCOMPARE(m_haptics->fake->pulses.size(), 1);
        // Pages and sheets are in one list and dialogs in the other; together they must hold only
        // what the first code opened.
        QCOMPARE(m_rig.ui->shown().size() + m_rig.ui->dialogs().size(), 1);
        QVERIFY(m_screen->processing());

        // Closed in any way (dismissed here), scanning resumes.
        if (shown)
            m_rig.ui->complete(shown);
        else
            QVERIFY(m_rig.ui->answerPending({}));
        QTRY_VERIFY(!m_screen->processing());
        QTRY_VERIFY(camera->isActive());
        // The second pulse shows that codes are taken again, not merely that the camera runs.
        m_screen->onDetect({"QR-XX-404"});
        QCOMPARE(m_haptics->fake->pulses.size(), 2);
    }

    void emptyDetectionsAreIgnored_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("empty text") << QStringList{""};
    }

    void emptyDetectionsAreIgnored()
    {
        QFETCH(QStringList, codes);
        QVERIFY(open());
        m_screen->onDetect(codes);
        // Processing is set within onDetect, so a detection that was taken would already show
        // here.
        QVERIFY(!m_screen->processing());
        QVERIFY(m_screen->scanner()->isActive());
        QVERIFY(m_haptics->fake->pulses.isEmpty());
    }

    // A build without the space inventory keeps scanning instead of stopping for good.
    void spaceCodeWithoutTheInventoryResumes()
    {
        // Replaces the route that init registered, leaving the space code with no page to open.
        RowRoutes::registerRoute(RowRoutes::spaceInventory, {});
        QVERIFY(open());
        m_screen->onDetect({"velquin://space/s1"});
        QTRY_VERIFY(!m_screen->processing());
        QTRY_VERIFY(m_screen->scanner()->isActive());
        QVERIFY(m_rig.ui->shown().isEmpty());
        QVERIFY(m_rig.ui->dialogs().isEmpty());
    }

    // The sheet's choice runs before scanning resumes: a status picked in between is applied.
    void sheetChoiceRunsBeforeScanningResumes()
    {
        QVERIFY(open());
        m_screen->onDetect({"QR-HQ-000002"});
        QTRY_VERIFY(m_screen->actionSheet());
        // Acts as the sheet's status button would: the sheet closes with that choice and the
        // picker follows.
        m_screen->actionSheet()->updateStatus();
        QTRY_VERIFY(m_rig.ui->lastShownAs<StatusPicker>());
        // The sheet is done but its choice is not, so the screen must not take codes yet.
        QVERIFY(m_screen->processing());
        m_rig.ui->complete(m_rig.ui->lastShownAs<StatusPicker>(), QStringLiteral("In Storage"));
        QTRY_VERIFY(!m_screen->processing());
        // Read without waiting: the status has to be stored by the time processing ends, which is
        // the order under test.
        QCOMPARE(QrTestData::assetById("a-2").value("status"), QVariant("In Storage"));
        QVERIFY(m_screen->scanner()->isActive());
    }

    void leavingWithTheSheetOpenClosesIt()
    {
        QVERIFY(open());
        m_screen->onDetect({"QR-HQ-000001"});
        QTRY_VERIFY(m_screen->actionSheet());
        QPointer<AssetActionSheet> sheet = m_screen->actionSheet();
        m_screen->notifyClosed();
        // The sheet may be deleted on closing or only marked as closed. Either will do, and the
        // null check has to come first.
        QTRY_VERIFY(!sheet || sheet->isClosed());
        QVERIFY(m_screen->scanner()->isReleased());
        QVERIFY(!FakeCameraSource::lastCreated());
    }
};

QTEST_MAIN(TestQrScannerScreen)
#include "tst_qr_scanner_screen.moc"
