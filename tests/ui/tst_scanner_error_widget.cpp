/*
 * Loads the scanner's error panel from inline QML and checks what it shows for each error kind and
 * what its buttons do. The camera rig supplies the simulated reader and fake permissions, both of
 * which count their calls. The order matters as much as the result: the reader's barcode scanner
 * must be disabled before the panel signals a retry or asks for the permission. The tests
 * therefore take the count at that very moment, from a slot or a callback, and not afterwards.
 */
#include "core/camera_error.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "support/camera_rig.h"
#include "support/fake_permissions.h"
#include "support/page_harness.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>
#include <optional>

// Lets PermissionStatus be the type of a test data column, whose values QtTest stores and fetches
// by metatype.
Q_DECLARE_METATYPE(PermissionStatus)

namespace {

const QByteArray kWidget = "import Velquin\nScannerErrorWidget {}\n";

// A missing item gives an invalid colour, so the comparison fails with a message instead of
// crashing on a null pointer.
QColor itemColor(QQuickItem *item)
{
    return item ? item->property("color").value<QColor>() : QColor();
}

} // namespace

// The panel a scanner shows in place of the camera: its content per error kind and its actions.
class TestScannerErrorWidget : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rig.emplace(); }

    void cleanup() { m_rig.reset(); }

    void showsTheErrorKind_data()
    {
        QTest::addColumn<CameraErrorKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("accent");
        const QStringList permissionActions{"Grant Camera Permission", "Open App Settings"};
        const QStringList retry{"Retry Camera"};
        const auto generic = [](const QString &name) {
            return "Unable to access the camera (" + name +
                   "). Please verify that no other app or hardware scanner is holding the camera sensor.";
        };
        QTest::newRow("permission denied")
            << CameraErrorKind::PermissionDenied << "Camera Permission Required"
            << "Camera access is required to scan QR codes and barcodes. Please grant camera permission."
            << "no_photography" << permissionActions << "#f57c00";
        QTest::newRow("not supported") << CameraErrorKind::NotSupported << "Camera Not Supported"
                                       << "This device does not support camera-based scanning."
                                       << "videocam_off" << retry << "#c62828";
        QTest::newRow("generic") << CameraErrorKind::GenericError << "Camera Error" << generic("genericError")
                                 << "error" << retry << "#c62828";
        QTest::newRow("already initialised")
            << CameraErrorKind::ControllerAlreadyInitialized << "Camera Error"
            << generic("controllerAlreadyInitialized") << "error" << retry << "#c62828";
        QTest::newRow("disposed") << CameraErrorKind::ControllerDisposed << "Camera Error"
                                  << generic("controllerDisposed") << "error" << retry << "#c62828";
        // The name in the message is not the enumerator's: ControllerNotInitialized is reported as
        // "controllerUninitialized".
        QTest::newRow("not initialised")
            << CameraErrorKind::ControllerNotInitialized << "Camera Error"
            << generic("controllerUninitialized") << "error" << retry << "#c62828";
    }

    void showsTheErrorKind()
    {
        QFETCH(CameraErrorKind, kind);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, icon);
        QFETCH(QStringList, actions);
        QFETCH(QString, accent);
        PageHarness harness;
        QVERIFY(harness.loadInline(kWidget, {{"errorKind", int(kind)}}));

        QVERIFY(harness.waitForText(title));
        QVERIFY(harness.findByText(message));
        // Checks presence and absence alike. For a denied permission the first two labels must be
        // there and "Retry Camera" must not; for the other kinds it is the reverse.
        for (const char *action : {"Grant Camera Permission", "Open App Settings", "Retry Camera"})
            QCOMPARE(harness.findByText(action) != nullptr, actions.contains(action));

        QQuickItem *iconItem = harness.findByName("scannerErrorIcon");
        QVERIFY(iconItem);
        QCOMPARE(iconItem->property("name").toString(), icon);
        QCOMPARE(itemColor(iconItem), QColor(accent));
        // The badge is the accent colour at 15% opacity. Rounding is needed because an 8-bit alpha
        // cannot hold 0.15 exactly: 38 / 255 is about 0.149, which gives 15. The alpha is then
        // made opaque so that the last comparison covers the colour alone.
        QColor badge = itemColor(harness.findByName("scannerErrorBadge"));
        QCOMPARE(qRound(badge.alphaF() * 100), 15);
        badge.setAlpha(255);
        QCOMPARE(badge, QColor(accent));
        QVERIFY(harness.saveScreenshot(
            QStringLiteral("scanner-error-%1.png").arg(CameraError::identifier(kind))));
    }

    void retryFreesTheCameraFirst()
    {
        PageHarness harness;
        QQuickItem *widget = harness.loadInline(kWidget, {{"errorKind", int(CameraErrorKind::GenericError)}});
        QVERIFY(widget);
        QList<int> disabledAtRetry;
        connect(widget, SIGNAL(retry()), this, SLOT(recordRetry()));
        m_disabledAtRetry = &disabledAtRetry;

        QVERIFY(harness.clickText("Retry Camera"));
        // One entry means one retry signal, and its value 1 means the scanner had been disabled
        // once by then. A count read after the click could not tell which came first.
        QTRY_COMPARE(disabledAtRetry, QList<int>{1});
        QCOMPARE(m_rig->permissions->calls(), QStringList());
    }

    void grantAsksForThePermission_data()
    {
        QTest::addColumn<PermissionStatus>("answer");
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("settingsOpened");
        // A retry follows a granted permission alone, and the settings open by themselves just for
        // a permanent denial; the other two answers do nothing more.
        QTest::newRow("granted") << PermissionStatus::Granted << 1 << 0;
        QTest::newRow("denied") << PermissionStatus::Denied << 0 << 0;
        QTest::newRow("restricted") << PermissionStatus::Restricted << 0 << 0;
        QTest::newRow("permanently denied") << PermissionStatus::PermanentlyDenied << 0 << 1;
    }

    void grantAsksForThePermission()
    {
        QFETCH(PermissionStatus, answer);
        QFETCH(int, retries);
        QFETCH(int, settingsOpened);
        m_rig->permissions->setRequestAnswer(answer);
        // Starts at -1 so that a callback that never ran cannot be mistaken for a request made
        // with no disable call before it, which would give 0.
        int disabledAtRequest = -1;
        m_rig->permissions->onCameraRequest(
            [&] { disabledAtRequest = m_rig->reader->callCount(QStringLiteral("disableBarcodeScanner")); });
        PageHarness harness;
        QQuickItem *widget =
            harness.loadInline(kWidget, {{"errorKind", int(CameraErrorKind::PermissionDenied)}});
        QVERIFY(widget);
        // The signal is declared in QML and has no C++ member to point to, so it is named by
        // string.
        QSignalSpy retry(widget, SIGNAL(retry()));

        QVERIFY(harness.clickText("Grant Camera Permission"));
        QTRY_COMPARE(m_rig->permissions->callCount("requestCamera"), 1);
        QCOMPARE(disabledAtRequest, 1);
        // The answer arrives at once, so the action has ended by now.
        QCOMPARE(m_rig->permissions->callCount("openAppSettings"), settingsOpened);
        QCOMPARE(retry.count(), retries);
        // The panel stays as it was whatever the answer; the host page replaces it on a retry.
        QVERIFY(harness.findByText("Camera Permission Required"));
        QVERIFY(harness.findByText("Grant Camera Permission"));
    }

    void openAppSettings()
    {
        PageHarness harness;
        QVERIFY(harness.loadInline(kWidget, {{"errorKind", int(CameraErrorKind::PermissionDenied)}}));
        QVERIFY(harness.clickName("openSettingsButton"));
        // The whole call list is compared, so this also proves that the button does not ask for
        // the permission. The reader is left alone too, as no camera is about to start.
        QTRY_COMPARE(m_rig->permissions->calls(), QStringList{"openAppSettings"});
        QCOMPARE(m_rig->reader->callCount(QStringLiteral("disableBarcodeScanner")), 0);
    }

public slots:
    // Notes how often the scanner had been disabled when the retry signal arrived. It is a public
    // slot because QtTest runs private slots as tests, and a slot because the string-based
    // connect() in retryFreesTheCameraFirst() finds it by name.
    void recordRetry()
    {
        if (m_disabledAtRetry)
            *m_disabledAtRetry << m_rig->reader->callCount(QStringLiteral("disableBarcodeScanner"));
    }

private:
    std::optional<CameraRig> m_rig;
    QList<int> *m_disabledAtRetry = nullptr;
};

QTEST_MAIN(TestScannerErrorWidget)
#include "tst_scanner_error_widget.moc"
