// The QR scanner's pages as a person sees them: the camera page with its square viewfinder, a code read
// from a camera picture opening the asset's sheet, and the sheet, the status picker and the issue
// dialog drawn by the app's own UI services.
#include "features/qr_scanner/asset_action_sheet.h"
#include "features/qr_scanner/qr_scanner_screen.h"
#include "features/qr_scanner/report_issue_dialog.h"
#include "features/qr_scanner/status_picker.h"
#include "qr_test_data.h"
#include "support/app_sandbox.h"
#include "support/camera_rig.h"
#include "support/code_pictures.h"
#include "support/fake_camera_source.h"
#include "support/page_harness.h"
#include "support/task_probe.h"
#include "ui/qml_ui_services.h"

#include <QQuickItem>
#include <QtTest>
#include <optional>

namespace {

// Checks the scanner's pages as drawn QML items, so that texts, sizes and clicks count and not the
// controllers alone. The first two tests push the screen on a CameraRig and load its page into a
// PageHarness, while the last loads the app's root with QmlUiServices and shows sheet, picker and
// dialog in turn. This coroutine stores each answer and then raises a flag, which the test polls
// because the answer arrives only as events are handled.
QCoro::Task<> shownUntilClosed(QCoro::Task<QVariant> shown, QVariant *result, bool *closed)
{
    *result = co_await shown;
    *closed = true;
}

// The font of the item inside a button that draws the button's text.
std::optional<QFont> labelFont(QQuickItem *button)
{
    // An item without a text property gives an invalid QVariant here, which reads as an empty
    // string, so plain containers do not match a button that has a text.
    const QString text = button->property("text").toString();
    // The search goes level by level: children are added at the back of the list, so the match
    // nearest the button wins.
    QList<QQuickItem *> items = button->childItems();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (item->property("text").toString() == text) return item->property("font").value<QFont>();
        items.append(item->childItems());
    }
    // No font at all is returned rather than a default QFont, since that one is MixedCase too and
    // would let the caller's check pass without a label.
    return std::nullopt;
}

} // namespace

class TestQrScannerPage : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;

private slots:
    void init()
    {
        // The reset comes first, because the assets added next have to survive into the test.
        m_sandbox.reset();
        QrTestData::addAssets();
    }

    void viewfinderIsSquare_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<qreal>("side");
        // 294 is 70 percent of 420. The same share of 1000 would be 700 and of 240 it would be
        // 168, which the bounds turn into 320 and 180. The sides are written as doubles because a
        // value's type must match its column's.
        QTest::newRow("phone") << 420 << 294.0;
        QTest::newRow("wide: at most 320") << 1000 << 320.0;
        QTest::newRow("narrow: at least 180") << 240 << 180.0;
    }

    void viewfinderIsSquare()
    {
        QFETCH(int, windowWidth);
        QFETCH(qreal, side);
        CameraRig rig(FakeCameraSource::Setup{2, false, true});
        auto *screen = new QrScannerScreen;
        auto outcome = watch(rig.ui->push(screen));
        // The height is the same for all rows, so the side can differ only through the width.
        PageHarness harness(QSize(windowWidth, 760));
        QVERIFY(harness.loadPage("QrScannerPage", screen));
        QQuickItem *frame = harness.findByName("scanWindow");
        QVERIFY(frame);
        QCOMPARE(frame->width(), side);
        QCOMPARE(frame->height(), side);
    }

    // A code in front of the camera is taken once: the hint goes while the sheet is open, and comes back
    // with the camera when the sheet closes.
    void cameraCodeOpensTheSheet()
    {
        CameraRig rig(FakeCameraSource::Setup{2, false, true});
        auto *screen = new QrScannerScreen;
        auto outcome = watch(rig.ui->push(screen));
        PageHarness harness;
        QVERIFY(harness.loadPage("QrScannerPage", screen));
        QCOMPARE(harness.findByName("pageTitle")->property("text").toString(), QStringLiteral("QR Scanner"));
        QCOMPARE(harness.findByName("toggleFlashlightButton")->property("text").toString(),
                 QStringLiteral("Toggle Flashlight"));
        QCOMPARE(harness.findByName("switchCameraButton")->property("text").toString(),
                 QStringLiteral("Switch Camera"));
        QVERIFY(harness.waitForText("Point camera at a QR code"));
        // The camera starts some time after the page is loaded, and the picture below needs a
        // running one.
        QTRY_VERIFY(screen->scanner()->isActive());
        QVERIFY(harness.saveScreenshot("qr-scanner.png"));

        // The picture goes in at the camera end, so decoding the code and looking up the asset are
        // both part of what is tested.
        QVERIFY(FakeCameraSource::lastCreated()->deliver(CodePictures::cameraPicture("QR-HQ-000001")));
        QTRY_VERIFY(screen->actionSheet());
        QCOMPARE(screen->actionSheet()->name(), QStringLiteral("Projector"));
        QTRY_VERIFY(!harness.findByText("Point camera at a QR code"));
        // Completing without a value closes the sheet with no choice made, which is enough for
        // scanning to resume.
        rig.ui->complete(screen->actionSheet());
        QTRY_VERIFY(harness.findByText("Point camera at a QR code"));
        // There is no waiting here: once the hint is back, the camera must already be running.
        QVERIFY(screen->scanner()->isActive());
    }

    void sheetPickerAndDialogAsDrawn()
    {
        // Declared before the harness and so destroyed after it, because the loaded root is given
        // a pointer to it.
        QmlUiServices services;
        PageHarness harness(QSize(420, 760));
        QVERIFY(harness.loadRoot(&services));

        const QVariantMap asset = QrTestData::assetById("asset-0001-long-id");
        auto *sheet = new AssetActionSheet(asset, EpcCodec::decode(QrTestData::kTag));
        QVariant result;
        bool closed = false;
        // The coroutine runs on after its returned task is dropped and writes through these two
        // pointers, so both variables must live until the sheet has closed.
        shownUntilClosed(services.showSheet(sheet), &result, &closed);
        // Waiting for one text shows that the sheet is drawn; the others are then looked up
        // without waiting.
        QVERIFY(harness.waitForText("Projector"));
        const QStringList texts{"Active",         "QR-HQ-000001", "0001-2000-0005-0004-00000007",
                                QrTestData::kTag, "Details",      "Status",
                                "Report Issue"};
        for (const QString &text : texts)
            QVERIFY2(harness.findByText(text), qPrintable(text));
        // Like every button of the kit, each reads as written rather than in capitals.
        for (const char *name : {"detailsButton", "statusButton", "reportIssueButton"}) {
            QQuickItem *button = harness.findByName(name);
            QVERIFY2(button, name);
            const std::optional<QFont> font = labelFont(button);
            QVERIFY2(font, name);
            QCOMPARE(font->capitalization(), QFont::MixedCase);
        }
        QVERIFY(harness.saveScreenshot("qr-asset-sheet.png"));
        QVERIFY(harness.clickName("statusButton"));
        QTRY_VERIFY(closed);
        // The choice comes back as a plain int in the QVariant, hence the cast of the expected
        // value.
        QCOMPARE(result, QVariant(int(AssetActionSheet::Choice::Status)));

        auto *picker = new StatusPicker(QVariant());
        // The flag is still true from the sheet. Without this the wait below would end at once and
        // compare the old result.
        closed = false;
        shownUntilClosed(services.showSheet(picker), &result, &closed);
        QVERIFY(harness.waitForText("Set Status"));
        for (const QString &status : StatusPicker::offered())
            QVERIFY2(harness.findByText(status), qPrintable(status));
        // The loop above takes its list from the picker itself and would accept a status offered
        // by mistake, so this one is ruled out by name.
        QVERIFY(!harness.findByText("Disposed"));
        QVERIFY(harness.saveScreenshot("qr-status-picker.png"));
        QVERIFY(harness.clickText("In Storage"));
        QTRY_VERIFY(closed);
        QCOMPARE(result, QVariant("In Storage"));

        auto *dialog = new ReportIssueDialog(asset);
        closed = false;
        shownUntilClosed(services.showDialog(dialog), &result, &closed);
        QVERIFY(harness.waitForText("Report Issue"));
        QVERIFY(harness.findByText("Add Photo"));
        QVERIFY(harness.typeText(harness.findByName("titleField"), "Leaking pipe"));
        QVERIFY(harness.typeText(harness.findByName("descriptionField"), "Water under the sink"));
        // What is typed reaches the dialog object at once, before any button is pressed.
        QCOMPARE(dialog->issueTitle(), QStringLiteral("Leaking pipe"));
        QCOMPARE(dialog->description(), QStringLiteral("Water under the sink"));
        QVERIFY(harness.saveScreenshot("qr-report-issue.png"));
        QVERIFY(harness.clickText("Cancel"));
        QTRY_VERIFY(closed);
    }
};

// The class is declared in a .cpp, so the moc output for its Q_OBJECT has to be included at the
// end.
QTEST_MAIN(TestQrScannerPage)
#include "tst_qr_scanner_page.moc"
