/*
 * Drives the two scanner pages through their visible items: it finds them by name or text, clicks,
 * types and compares properties. A test pushes a screen, watches what its opener gets back, and
 * then loads the page for that screen into a harness window. The watched outcome counts how often
 * the opener resumed and holds the returned value, so 0 means the page is still open. Permissions
 * and the fake camera have to be set before the push, because the push begins to open the camera.
 */
#include "features/sweep/sweep_scanner_screen.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "support/camera_rig.h"
#include "support/code_pictures.h"
#include "support/fake_camera_source.h"
#include "support/fake_permissions.h"
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "support/task_probe.h"

#include <QFileInfo>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

// Lets the enum be stored in the test data table, whose cells are handled by meta type.
Q_DECLARE_METATYPE(PermissionStatus)

namespace {

// A missing item gives an empty string, so the comparison fails with a readable message and a null
// pointer is never followed.
QString textOf(QQuickItem *item)
{
    return item ? item->property("text").toString() : QString();
}

} // namespace

// The camera code pages as shown: title, hint, scan window, bar actions, error panel and code field.
class TestSweepScannerPage : public QObject {
    Q_OBJECT

private slots:
    // Two cameras that start without failure and have a torch, since the torch and switch buttons
    // are tested with this setup. emplace() also destroys a rig that is still there before it
    // builds the new one.
    void init() { m_rig.emplace(FakeCameraSource::Setup{2, false, true}); }

    void cleanup() { m_rig.reset(); }

    void showsTitleHintAndActions_data()
    {
        QTest::addColumn<bool>("assetVariant");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::newRow("sweep") << false << "SweepScannerPage"
                               << "Scan QR/Barcode"
                               << "Point camera at QR code or Barcode";
        QTest::newRow("space inventory") << true << "SweepQrScannerPage"
                                         << "Scan Asset QR / Barcode"
                                         << "Point camera at asset QR code or barcode";
    }

    void showsTitleHintAndActions()
    {
        QFETCH(bool, assetVariant);
        QFETCH(QString, page);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        // The asset page's screen derives from the sweep page's, so one pointer type serves both
        // rows.
        SweepScannerScreen *screen = assetVariant ? new SweepQrScannerScreen : new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        PageHarness harness;
        QVERIFY(harness.loadPage(page, screen));
        QCOMPARE(textOf(harness.findByName("pageTitle")), title);
        QVERIFY(harness.waitForText(hint));
        QVERIFY(harness.findByText("Enter or scan code") || harness.findByName("codeField"));
        // The camera opens asynchronously, so the preview is awaited before the camera buttons are
        // used.
        QTRY_VERIFY(harness.findByName("cameraPreview"));

        QQuickItem *torch = harness.findByName("toggleFlashlightButton");
        QQuickItem *switcher = harness.findByName("switchCameraButton");
        QVERIFY(torch && switcher);
        QCOMPARE(torch->property("text").toString(), QString("Toggle Flashlight"));
        QCOMPARE(switcher->property("text").toString(), QString("Switch Camera"));
        // The torch icon follows the torch.
        QCOMPARE(torch->property("iconName").toString(), QString("flash_off"));
        // The torch is lit before the switch, otherwise the return to "flash_off" at the end would
        // prove nothing.
        QVERIFY(harness.click(torch));
        QTRY_COMPARE(torch->property("iconName").toString(), QString("flash_on"));
        QVERIFY(screen->scanner()->torchOn());
        QVERIFY(harness.click(switcher));
        // The list holds the camera index of each start: 0 on opening, 1 after the switch. The new
        // camera starts dark, so the icon falls back.
        QCOMPARE(FakeCameraSource::lastCreated()->starts(), QList<int>({0, 1}));
        QCOMPARE(torch->property("iconName").toString(), QString("flash_off"));
    }

    // At 420 the frame is 0.8 of the window, 336, and its height 0.6 of that, 201.6. At 1000 the
    // same share would be 800, so the width stops at 340 and the height is 204. At 220 it would be
    // 176, so the width is raised to 200, and the height to 140 where 0.6 would give 120.
    void scanWindowFollowsTheWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<qreal>("frameWidth");
        QTest::addColumn<qreal>("frameHeight");
        QTest::newRow("phone") << 420 << 336.0 << 201.6;
        QTest::newRow("wide: both at their maximum") << 1000 << 340.0 << 204.0;
        QTest::newRow("narrow: both at their minimum") << 220 << 200.0 << 140.0;
    }

    void scanWindowFollowsTheWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(qreal, frameWidth);
        QFETCH(qreal, frameHeight);
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        PageHarness harness(QSize(windowWidth, 760));
        QVERIFY(harness.loadPage("SweepScannerPage", screen));
        QQuickItem *frame = harness.findByName("scanWindow");
        QVERIFY(frame);
        // The camera area must fill the window's width, as the expected frame sizes are worked out
        // from that width.
        QCOMPARE(harness.findByName("cameraArea")->width(), qreal(windowWidth));
        QCOMPARE(frame->width(), frameWidth);
        // 201.6 has no exact binary form, so the height is compared with a small tolerance.
        QVERIFY(qAbs(frame->height() - frameHeight) < 0.01);
        QCOMPARE(frame->property("radius").toReal(), 12.0);
        // The border is a grouped QML property and arrives as an object of its own, through which
        // its width and colour are read.
        QObject *border = frame->property("border").value<QObject *>();
        QVERIFY(border);
        QCOMPARE(border->property("width").toReal(), 2.5);
        QCOMPARE(border->property("color").value<QColor>(), QColor("#2E86C1"));
    }

    // A keyboard-wedge scanner types into the page as it opens and ends with Enter.
    void wedgeInputReturnsTheCode()
    {
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        PageHarness harness;
        QVERIFY(harness.loadPage("SweepScannerPage", screen));
        QQuickItem *field = harness.findByName("codeField");
        QVERIFY(field);
        // The test never clicks the field. The keys go to the window and reach the field only
        // because the page gives it the focus, so this wait must come before the typing.
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char key : QByteArray("ASSET-WEDGE-77"))
            QTest::keyClick(harness.window(), key);
        QCOMPARE(field->property("text").toString(), QString("ASSET-WEDGE-77"));
        // The complete code is in the field but Enter hasn't come yet, so nothing may be returned;
        // a page that reacted to each key would hand over a partial code.
        QCOMPARE(outcome->resumed, 0);
        QTest::keyClick(harness.window(), Qt::Key_Return);
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(outcome->value, QVariant("ASSET-WEDGE-77"));
    }

    // The space code is dropped on Enter and the page stays open for the next entry. The returned
    // value is just "ASSET-9", so nothing of the skipped code is left in it. The second entry goes
    // through the button, which covers both ways to submit.
    void typedSpaceCodeIsSkippedByTheAssetPage()
    {
        auto *screen = new SweepQrScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        PageHarness harness;
        QVERIFY(harness.loadPage("SweepQrScannerPage", screen));
        QQuickItem *field = harness.findByName("codeField");
        QVERIFY(harness.typeText(field, "velquin://space/sp-1"));
        QTest::keyClick(harness.window(), Qt::Key_Return);
        QVERIFY(harness.typeText(field, "ASSET-9"));
        QVERIFY(harness.clickName("submitCodeButton"));
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(outcome->value, QVariant("ASSET-9"));
    }

    // The first row has a camera but no permission, the second has permission but no camera, so
    // each title can only come from its own cause.
    void errorPanelReplacesTheCamera_data()
    {
        QTest::addColumn<PermissionStatus>("answer");
        QTest::addColumn<int>("cameras");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::newRow("permission refused") << PermissionStatus::Denied << 1 << "Camera Permission Required"
                                            << "Grant Camera Permission";
        QTest::newRow("no camera") << PermissionStatus::Granted << 0 << "Camera Not Supported"
                                   << "Retry Camera";
    }

    void errorPanelReplacesTheCamera()
    {
        QFETCH(PermissionStatus, answer);
        QFETCH(int, cameras);
        QFETCH(QString, title);
        QFETCH(QString, action);
        // Both rows start out denied, so the page has to ask, and the answer to that request
        // decides between them.
        m_rig->permissions->setCameraStatus(PermissionStatus::Denied);
        m_rig->permissions->setRequestAnswer(answer);
        // Replaces the two cameras that init() installed, and must do so before the push.
        FakeCameraSource::install({cameras, false, false});
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        PageHarness harness;
        QVERIFY(harness.loadPage("SweepScannerPage", screen));
        QVERIFY(harness.waitForText(title));
        QVERIFY(harness.findByText(action));
        QVERIFY(!harness.findByName("scanWindow"));
        QVERIFY(!harness.findByText("Point camera at QR code or Barcode"));
        // The row's name becomes part of the file name, with spaces turned into hyphens, as in
        // "sweep-scanner-no-camera.png". This keeps one row from overwriting the other's picture.
        QVERIFY(harness.saveScreenshot(
            QStringLiteral("sweep-scanner-%1.png").arg(QTest::currentDataTag()).replace(' ', '-')));

        // Without a camera the code field still works.
        QVERIFY(harness.typeText(harness.findByName("codeField"), "TYPED-1"));
        QTest::keyClick(harness.window(), Qt::Key_Return);
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(outcome->value, QVariant("TYPED-1"));
    }

    void retryFromTheErrorPanel()
    {
        m_rig->permissions->setCameraStatus(PermissionStatus::Granted);
        // The one camera exists and is permitted but fails on start, which leads to the generic
        // error and not to the permission or support message.
        FakeCameraSource::install({1, true, false});
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        PageHarness harness;
        QVERIFY(harness.loadPage("SweepScannerPage", screen));
        QVERIFY(harness.waitForText("Camera Error"));
        QVERIFY(harness.findByText(
            QStringLiteral("Unable to access the camera (genericError). Please verify that "
                           "no other app or hardware scanner is holding the camera sensor.")));
        QVERIFY(harness.clickText("Retry Camera"));
        // The retry fails as well, so the number of starts is the sign that it took place: one
        // from opening, one from the button.
        QTRY_COMPARE(FakeCameraSource::lastCreated()->starts().size(), 2);
        // Each attempt to open the camera switches off the handheld's barcode engine again, hence
        // two calls.
        QCOMPARE(m_rig->reader->callCount(QStringLiteral("disableBarcodeScanner")), 2);
    }

    // "Open Image" offers a file dialog; the picture chosen there is decoded like a camera frame.
    void imageFilesAreRead()
    {
        QTemporaryDir dir;
        const QString blank = dir.filePath("blank.png");
        QImage white(200, 200, QImage::Format_RGB32);
        white.fill(Qt::white);
        QVERIFY(white.save(blank));
        const QString label = dir.filePath("label.png");
        QVERIFY(CodePictures::cameraPicture("ASSET-FROM-IMAGE").save(label));

        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        PageHarness harness;
        QVERIFY(harness.loadPage("SweepScannerPage", screen));
        // The dialog isn't a visual item, so it is looked up as a plain object below the root.
        QObject *dialog = harness.root()->findChild<QObject *>("imageDialog");
        QVERIFY(dialog);
        auto choose = [&](const QString &file) {
            QVERIFY(harness.clickName("openImageButton"));
            QVERIFY(harness.waitForText("Open an image with a code"));
            // Points the dialog at the temporary folder; the file names awaited next only appear
            // in the list of that folder.
            dialog->setProperty("currentFolder", QUrl::fromLocalFile(dir.path()));
            // As a person does it: the file in the list, then "Open".
            QVERIFY(harness.waitForText(QFileInfo(file).fileName()));
            QVERIFY(harness.clickText(QFileInfo(file).fileName()));
            QVERIFY(harness.clickText("Open"));
        };

        // The blank picture has to come first: it leaves the page open with a message, while the
        // labelled one ends the page.
        choose(blank);
        QVERIFY(harness.waitForText("No QR code or barcode found in the image."));
        QCOMPARE(outcome->resumed, 0);

        choose(label);
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(outcome->value, QVariant("ASSET-FROM-IMAGE"));
    }

    void cameraPictureIsShown()
    {
        auto *screen = new SweepScannerScreen;
        auto outcome = watch(m_rig->ui->push(screen));
        PageHarness harness;
        QVERIFY(harness.loadPage("SweepScannerPage", screen));
        QTRY_VERIFY(screen->scanner()->isActive());
        FakeCameraSource *camera = FakeCameraSource::lastCreated();
        // The camera can be active before its preview has a sink, so the sink is awaited
        // separately before a frame is put into it.
        QTRY_VERIFY(camera->previewSink());
        // Shown only, not decoded, so the page stays for the screenshot.
        camera->previewSink()->setVideoFrame(
            FakeCameraSource::frameOf(CodePictures::cameraPicture("ASSET-000123")));
        QTRY_VERIFY(harness.findByName("cameraPreview"));
        QVERIFY(harness.saveScreenshot("sweep-scanner-page.png"));
        QCOMPARE(outcome->resumed, 0);
    }

private:
    // Optional, so that each test gets a rig built in init() and destroyed in cleanup().
    std::optional<CameraRig> m_rig;
};

QTEST_MAIN(TestSweepScannerPage)
#include "tst_sweep_scanner_page.moc"
