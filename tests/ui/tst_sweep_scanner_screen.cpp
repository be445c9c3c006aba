/*
 * Checks the two scanner screens and their code scanner without loading a page. A test pushes a
 * screen, which asks for permission and opens the fake camera, then feeds it codes as signals,
 * typed text or camera frames. It then looks at the scanner's state, at what the opener got back
 * and, in places, at how many pages were popped. A usable code closes the page with that code,
 * going back closes it with an invalid value, and a skipped code leaves it scanning. Permission
 * answers and special cameras have to be set before the push.
 */
#include "features/sweep/sweep_scanner_screen.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "support/camera_rig.h"
#include "support/code_pictures.h"
#include "support/fake_camera_source.h"
#include "support/fake_permissions.h"
#include "support/fake_ui_services.h"
#include "support/task_probe.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QtTest>
#include <optional>

Q_DECLARE_METATYPE(PermissionStatus)
Q_DECLARE_METATYPE(CameraError::Kind)

namespace {

using Detections = QList<QStringList>;

} // namespace

// The two camera code pages: opening the camera, taking exactly one code, and what they skip.
class TestSweepScannerScreen : public QObject {
    Q_OBJECT

private slots:
    // Starts from the default camera setup; a test that needs another one installs it over this
    // before it pushes a screen.
    void init() { m_rig.emplace(FakeCameraSource::Setup{}); }

    void cleanup() { m_rig.reset(); }

    void titlesAndHints_data()
    {
        QTest::addColumn<bool>("assetVariant");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("page");
        QTest::newRow("sweep") << false << "Scan QR/Barcode"
                               << "Point camera at QR code or Barcode"
                               << "SweepScannerPage";
        QTest::newRow("space inventory") << true << "Scan Asset QR / Barcode"
                                         << "Point camera at asset QR code or barcode"
                                         << "SweepQrScannerPage";
    }

    void titlesAndHints()
    {
        QFETCH(bool, assetVariant);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        QFETCH(QString, page);
        // This screen is never pushed, so the test owns it and has to delete it.
        std::unique_ptr<SweepScannerScreen> screen(create(assetVariant));
        QCOMPARE(screen->title(), title);
        QCOMPARE(screen->hint(), hint);
        QCOMPARE(screen->pageName(), page);
    }

    // A permission already granted leads to no request, while a denied one is asked for once, even
    // when it is permanently denied. The requests column holds that number.
    void openingAsksForTheCamera_data()
    {
        QTest::addColumn<PermissionStatus>("status");
        QTest::addColumn<PermissionStatus>("answer");
        QTest::addColumn<int>("cameras");
        QTest::addColumn<bool>("failOnStart");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("error"); // -1: none
        const auto granted = PermissionStatus::Granted, denied = PermissionStatus::Denied;
        QTest::newRow("granted") << granted << granted << 1 << false << 0 << true << -1;
        QTest::newRow("granted on request") << denied << granted << 1 << false << 1 << true << -1;
        QTest::newRow("refused") << denied << denied << 1 << false << 1 << false
                                 << int(CameraError::Kind::PermissionDenied);
        QTest::newRow("permanently refused")
            << PermissionStatus::PermanentlyDenied << PermissionStatus::PermanentlyDenied << 1 << false << 1
            << false << int(CameraError::Kind::PermissionDenied);
        QTest::newRow("no camera") << granted << granted << 0 << false << 0 << false
                                   << int(CameraError::Kind::NotSupported);
        QTest::newRow("camera fails")
            << granted << granted << 1 << true << 0 << false << int(CameraError::Kind::GenericError);
    }

    void openingAsksForTheCamera()
    {
        QFETCH(PermissionStatus, status);
        QFETCH(PermissionStatus, answer);
        QFETCH(int, cameras);
        QFETCH(bool, failOnStart);
        QFETCH(int, requests);
        QFETCH(bool, active);
        QFETCH(int, error);
        m_rig->permissions->setCameraStatus(status);
        m_rig->permissions->setRequestAnswer(answer);
        FakeCameraSource::install({cameras, failOnStart, true});
        // The handheld's barcode engine is switched off first, without waiting for it.
        m_rig->reader->setLatency(60000, QStringLiteral("disableBarcodeScanner"));

        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        CodeScanner *scanner = screen->scanner();
        // Checked straight after the push, before any waiting, so the call must already have gone
        // out by then.
        QCOMPARE(m_rig->reader->callCount(QStringLiteral("disableBarcodeScanner")), 1);
        // Success and failure both end the wait, so a wrong result shows up in the exact checks
        // below and not as a timeout.
        QTRY_VERIFY(scanner->isActive() || scanner->hasError());
        QVERIFY(!scanner->isStarting());
        QCOMPARE(m_rig->permissions->callCount("requestCamera"), requests);
        QCOMPARE(scanner->isActive(), active);
        // The table marks "no error" with -1, so any value from 0 up means that one is expected.
        QCOMPARE(scanner->hasError(), error >= 0);
        if (error >= 0) QCOMPARE(int(scanner->errorKind()), error);
        FakeCameraSource *camera = FakeCameraSource::lastCreated();
        // A refusal must stop before a camera source is created at all. With no camera the source
        // exists but is never started, so it lists 0 starts; a camera that fails on start lists 1.
        const bool permitted = error != int(CameraError::Kind::PermissionDenied);
        QCOMPARE(camera != nullptr, permitted);
        if (camera) QCOMPARE(camera->starts().size(), cameras > 0 ? 1 : 0);
        QCOMPARE(outcome->resumed, 0);
    }

    // The retry of the error panel starts the camera again.
    void retryAfterThePermissionIsGranted()
    {
        m_rig->permissions->setCameraStatus(PermissionStatus::Denied);
        m_rig->permissions->setRequestAnswer(PermissionStatus::Denied);
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        QTRY_COMPARE(screen->scanner()->errorKind(), CameraError::Kind::PermissionDenied);
        QVERIFY(screen->scanner()->hasError());

        // Only the stored status changes; a request would still be refused. The second start
        // succeeds because it reads the status again and needs no request.
        m_rig->permissions->setCameraStatus(PermissionStatus::Granted);
        screen->scanner()->start();
        QTRY_VERIFY(screen->scanner()->isActive());
        QVERIFY(!screen->scanner()->hasError());
    }

    // The page closes while the permission answer is held back, and the answer arrives afterwards.
    // It must then lead neither to a request to the user nor to a camera that no page would
    // release.
    void closingBeforeThePermissionAnswerStartsNothing()
    {
        m_rig->permissions->setCameraStatus(PermissionStatus::Denied);
        m_rig->permissions->holdCameraAnswers(true);
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        screen->goBack();
        m_rig->permissions->holdCameraAnswers(false);
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(m_rig->permissions->callCount("requestCamera"), 0);
        QVERIFY(!FakeCameraSource::lastCreated());
    }

    // Each inner list is one detection, which may carry several codes, and only the first code of
    // a detection is looked at.
    void takesTheFirstUsableCode_data()
    {
        QTest::addColumn<bool>("assetVariant");
        QTest::addColumn<Detections>("detections");
        QTest::addColumn<QVariant>("result"); // invalid: the page stays open
        QTest::addColumn<bool>("stillScanning");
        const QString space = QStringLiteral("velquin://space/sp-7");
        QTest::newRow("first of two codes")
            << false << Detections{{"ASSET-1", "ASSET-2"}} << QVariant("ASSET-1") << false;
        // The empty first code uses up the whole detection: "ASSET-2" behind it isn't tried, and
        // the page goes on scanning.
        QTest::newRow("empty first code is skipped")
            << false << Detections{{"", "ASSET-2"}} << QVariant() << true;
        QTest::newRow("empty, then a code")
            << false << Detections{{""}, {"ASSET-3"}} << QVariant("ASSET-3") << false;
        QTest::newRow("two detections, one result")
            << false << Detections{{"ASSET-4"}, {"ASSET-5"}} << QVariant("ASSET-4") << false;
        QTest::newRow("space code returned by the sweep page")
            << false << Detections{{space}} << QVariant(space) << false;
        QTest::newRow("space code skipped by the asset page")
            << true << Detections{{space}} << QVariant() << true;
        QTest::newRow("space code skipped, then an asset")
            << true << Detections{{space}, {"ASSET-6"}} << QVariant("ASSET-6") << false;
        // The same rule on the asset page: the leading space code is skipped and "ASSET-7" is lost
        // with it.
        QTest::newRow("only the first code counts")
            << true << Detections{{space, "ASSET-7"}} << QVariant() << true;
        // The prefix counts only at the start of a code. Here it stands after "see ", so the asset
        // page returns the whole text.
        QTest::newRow("space prefix must lead")
            << true << Detections{{"see velquin://space/1"}} << QVariant("see velquin://space/1") << false;
    }

    void takesTheFirstUsableCode()
    {
        QFETCH(bool, assetVariant);
        QFETCH(Detections, detections);
        QFETCH(QVariant, result);
        QFETCH(bool, stillScanning);
        SweepScannerScreen *screen = create(assetVariant);
        auto outcome = watch(m_rig->ui->push(screen));
        CodeScanner *scanner = screen->scanner();
        QTRY_VERIFY(scanner->isActive());

        // The signals are emitted back to back without returning to the event loop, so a second
        // detection arrives before the opener has resumed. For "ASSET-4" and "ASSET-5" the first
        // must win.
        for (const QStringList &codes : detections)
            emit scanner->codesDetected(codes);

        // An invalid result stands for a page that stays open: nothing popped, the camera still on
        // and the screen not done.
        if (!result.isValid()) {
            QCOMPARE(m_rig->ui->pops().size(), 0);
            QCOMPARE(scanner->isActive(), stillScanning);
            QVERIFY(!screen->isDone());
            return;
        }
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(outcome->value, result);
        // Two usable detections must still pop one page only.
        QCOMPARE(m_rig->ui->pops().size(), 1);
    }

    // From the camera's pictures to the opener. Two frames with different codes in quick succession (the
    // second waits while the first is decoded) still give one result, the first.
    void cameraFramesEndThePage()
    {
        auto *screen = new SweepQrScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        QTRY_VERIFY(screen->scanner()->isActive());
        FakeCameraSource *camera = FakeCameraSource::lastCreated();
        QVERIFY(camera);
        // The spy also counts detections that the screen skips. It therefore tells when the first
        // frame has been decoded, which the outcome can't show because the page stays open.
        QSignalSpy detections(screen->scanner(), &CodeScanner::codesDetected);
        QVERIFY(camera->deliver(CodePictures::cameraPicture("velquin://space/room-1")));
        QTRY_COMPARE(detections.size(), 1);
        QCOMPARE(outcome->resumed, 0);
        QVERIFY(screen->scanner()->isActive());

        // Both frames must be accepted by the camera. Without the first, skipped frame before
        // them, the test couldn't show that scanning goes on after a space code.
        QVERIFY(camera->deliver(CodePictures::cameraPicture("ASSET-FRAME-1")));
        QVERIFY(camera->deliver(CodePictures::cameraPicture("ASSET-FRAME-2")));
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(outcome->value, QVariant("ASSET-FRAME-1"));
        // The source disappears once the page has ended, which shows that the camera was released.
        QTRY_VERIFY(!FakeCameraSource::lastCreated());
        QCOMPARE(m_rig->ui->pops().size(), 1);
    }

    void typedCodeEndsThePage()
    {
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        // Blanks and the line end around the text are removed, so "  WEDGE-42\n" comes back as
        // "WEDGE-42". The camera isn't awaited, as typed text doesn't depend on it.
        screen->scanner()->submitText(QStringLiteral("  WEDGE-42\n"));
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(outcome->value, QVariant("WEDGE-42"));
    }

    void backReturnsNothingAndReleasesTheCamera()
    {
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        QTRY_VERIFY(screen->scanner()->isActive());
        // A QPointer turns null when its object is deleted, so the release can be checked below
        // without touching a dead camera.
        QPointer<FakeCameraSource> camera = FakeCameraSource::lastCreated();
        QVERIFY(camera);
        QSignalSpy detections(screen->scanner(), &CodeScanner::codesDetected);

        screen->goBack();
        QTRY_COMPARE(outcome->resumed, 1);
        // An invalid value tells the opener that the page was closed without a code.
        QVERIFY(!outcome->value.isValid());
        QVERIFY(!camera); // released with the page
        QCOMPARE(m_rig->ui->pops().size(), 1);
    }

    void torchAndCameraSwitch()
    {
        // Two cameras and a torch, so both features are on offer.
        FakeCameraSource::install({2, false, true});
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        CodeScanner *scanner = screen->scanner();
        QTRY_VERIFY(scanner->isActive());
        FakeCameraSource *camera = FakeCameraSource::lastCreated();
        QVERIFY(scanner->hasTorch());
        QVERIFY(scanner->canSwitch());

        scanner->toggleTorch();
        QVERIFY(scanner->torchOn());
        QVERIFY(camera->torch());
        scanner->toggleTorch();
        QVERIFY(!scanner->torchOn());
        QVERIFY(!camera->torch());

        // The torch is lit again so that the dark start of the other camera can be seen after the
        // switch.
        scanner->toggleTorch();
        scanner->switchCamera();
        QCOMPARE(camera->starts(), QList<int>({0, 1}));
        QVERIFY(scanner->isActive());
        QVERIFY(!scanner->torchOn()); // the other camera starts dark
        // From the last camera the switch wraps round to the first, which gives the starts 0, 1, 0
        // on the same source object.
        scanner->switchCamera();
        QCOMPARE(camera->starts(), QList<int>({0, 1, 0}));
    }

    void noTorchNoSwitchWithOneBareCamera()
    {
        FakeCameraSource::install({1, false, false});
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        CodeScanner *scanner = screen->scanner();
        QTRY_VERIFY(scanner->isActive());
        QVERIFY(!scanner->hasTorch());
        QVERIFY(!scanner->canSwitch());
        // Both calls are made although neither feature is there. They must do nothing: the torch
        // stays off, and the only start is the one from opening.
        scanner->toggleTorch();
        scanner->switchCamera();
        QVERIFY(!scanner->torchOn());
        QCOMPARE(FakeCameraSource::lastCreated()->starts(), QList<int>({0}));
    }

    // A camera that fails while streaming shows the generic error; retry opens it again.
    void cameraFailureWhileStreaming()
    {
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        CodeScanner *scanner = screen->scanner();
        QTRY_VERIFY(scanner->isActive());
        FakeCameraSource *camera = FakeCameraSource::lastCreated();
        // The failure comes after a good start, so it tests the running camera and not the
        // opening. The scanner changes state at once, without an event loop turn.
        camera->fail(QStringLiteral("device unplugged"));
        QVERIFY(!scanner->isActive());
        QVERIFY(scanner->hasError());
        QCOMPARE(scanner->errorKind(), CameraError::Kind::GenericError);
        // A failed camera no longer accepts frames, so deliver() returns false and the code "LOST"
        // can't end the page.
        QVERIFY(!camera->deliver(CodePictures::cameraPicture("LOST")));

        scanner->start();
        QTRY_VERIFY(scanner->isActive());
        QVERIFY(!scanner->hasError());
        // The retry reuses the same source: one start from opening, one from the call above.
        QCOMPARE(camera->starts().size(), 2);
    }

    // The QtMultimedia cameras themselves: a machine without any says "not supported" rather than
    // streaming whatever test picture the media backend offers.
    void machineWithoutCameraIsNotSupported()
    {
        // Without the fake, the scanner falls back on the real cameras of the machine. The result
        // then depends on the hardware, so the test is skipped where a camera is found.
        FakeCameraSource::uninstall();
        if (!QMediaDevices::videoInputs().isEmpty()) QSKIP("this machine has a camera");
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        CodeScanner *scanner = screen->scanner();
        QTRY_VERIFY(scanner->hasError());
        QCOMPARE(scanner->errorKind(), CameraError::Kind::NotSupported);
        QVERIFY(!scanner->isActive());
        QVERIFY(!scanner->canSwitch());
        QVERIFY(!scanner->hasTorch());
        // Going back must also work from the error state, where no camera was ever active.
        screen->goBack();
        QTRY_COMPARE(outcome->resumed, 1);
    }

private:
    // Returns a new screen that the caller owns until it is pushed; a test that doesn't push it
    // has to delete it.
    static SweepScannerScreen *create(bool assetVariant)
    {
        return assetVariant ? new SweepQrScannerScreen : new SweepScannerScreen;
    }

    // Holds one rig per test: init() fills it and cleanup() empties it, so no permission setting
    // or call count carries over to the next test.
    std::optional<CameraRig> m_rig;
};

QTEST_MAIN(TestSweepScannerScreen)
#include "tst_sweep_scanner_screen.moc"
