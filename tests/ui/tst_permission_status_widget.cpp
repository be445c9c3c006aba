/*
 * Runs PermissionStatusWidget from inline QML against a fake permission backend and fake UI
 * services, and checks what it draws and which backend calls it makes. Most tests set up the
 * fake's answers first and load the page after that, because the block reads the camera status
 * when it is created. They then wait for a text, inspect items by object name, click, and count
 * calls. The last test drives PermissionStatusController directly, without a page, so that it can
 * be deleted while its answers are outstanding. The fakes are installed anew for each test
 * function and data row.
 */
#include "support/app_sandbox.h"
#include "support/fake_permissions.h"
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "ui/permission_status_widget.h"

#include <QPointer>
#include <QQuickItem>
#include <QtTest>

// Lets PermissionStatus travel through the QVariant-based columns that addColumn and QFETCH use.
Q_DECLARE_METATYPE(PermissionStatus)

namespace {

// The smallest page that can hold the widget. The width binding leaves 16 pixels on both sides: x
// is 16 and the width is the parent's less 32.
const QByteArray kBlock = "import QtQuick\n"
                          "import Velquin\n"
                          "Rectangle {\n"
                          "    color: \"white\"\n"
                          "    PermissionStatusWidget { x: 16; y: 16; width: parent.width - 32 }\n"
                          "}\n";

// A missing item gives an invalid QColor, which equals none of the expected colours, so the
// comparison fails as a normal test failure instead of crashing on a null pointer.
QColor itemColor(QQuickItem *item)
{
    return item ? item->property("color").value<QColor>() : QColor();
}

} // namespace

// The camera permission block of the about dialog: the row by status, the first read, the request.
class TestPermissionStatusWidget : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_permissions = FakePermissions::install();
        m_ui = std::make_unique<FakeUiServices>();
    }

    void cleanup()
    {
        // The global permission backend is detached before the last reference held here is
        // dropped.
        m_ui.reset();
        Permissions::install(nullptr);
        m_permissions.reset();
    }

    void rowShowsTheStatus_data()
    {
        QTest::addColumn<PermissionStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("tappable");
        QTest::newRow("granted") << PermissionStatus::Granted << "Camera: Enabled"
                                 << "check_circle"
                                 << "#2e7d32" << false;
        QTest::newRow("permanently denied")
            << PermissionStatus::PermanentlyDenied << "Camera: Permanently Denied"
            << "error"
            << "#c62828" << true;
        QTest::newRow("denied") << PermissionStatus::Denied << "Camera: Tap to Enable"
                                << "camera_alt"
                                << "#f57c00" << true;
        // Restricted expects the same text, icon, colour and chevron as Denied, so a restricted
        // camera is still offered for a request.
        QTest::newRow("restricted") << PermissionStatus::Restricted << "Camera: Tap to Enable"
                                    << "camera_alt"
                                    << "#f57c00" << true;
    }

    void rowShowsTheStatus()
    {
        QFETCH(PermissionStatus, status);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(QString, colour);
        QFETCH(bool, tappable);
        // Must precede loading, since the block asks for the status as it comes up.
        m_permissions->setCameraStatus(status);
        PageHarness harness;
        QVERIFY(harness.loadInline(kBlock));

        QVERIFY(harness.waitForText(text));
        QVERIFY(harness.findByText("Permissions"));
        QVERIFY(harness.findByText("Open App Settings"));
        QQuickItem *iconItem = harness.findByName("cameraPermissionIcon");
        QVERIFY(iconItem);
        QCOMPARE(iconItem->property("name").toString(), icon);
        QCOMPARE(itemColor(iconItem), QColor(colour));
        QCOMPARE(itemColor(harness.findByName("cameraPermissionText")), QColor(colour));
        QQuickItem *chevron = harness.findByName("cameraPermissionChevron");
        // The chevron has to be absent altogether, not just hidden from view, when the row cannot
        // be tapped. For "granted" the lookup must give null; for the other three rows it must
        // give an item.
        QCOMPARE(chevron != nullptr, tappable);
        if (chevron) QCOMPARE(itemColor(chevron), QColor(colour));
        QVERIFY(harness.saveScreenshot(QStringLiteral("permission-status-%1.png").arg(QTest::currentDataTag())));

        // Only a row with a chevron asks for the permission.
        QVERIFY(harness.clickName("cameraPermissionRow"));
        QTRY_COMPARE(m_permissions->callCount("requestCamera"), tappable ? 1 : 0);
    }

    // Holding the answers freezes the widget between its first read and the reply. The backend
    // already says Granted, so "Tap to Enable" at this point can only be the widget's starting
    // state.
    void tapToEnableUntilTheFirstReadCompletes()
    {
        m_permissions->setCameraStatus(PermissionStatus::Granted);
        m_permissions->holdCameraAnswers(true);
        PageHarness harness;
        QVERIFY(harness.loadInline(kBlock));
        QVERIFY(harness.waitForText("Camera: Tap to Enable"));
        QVERIFY(harness.findByName("cameraPermissionChevron"));

        m_permissions->holdCameraAnswers(false);
        QVERIFY(harness.waitForText("Camera: Enabled"));
        QVERIFY(!harness.findByName("cameraPermissionChevron"));
        // One read is enough: releasing the held answer updates the row without a second query.
        QCOMPARE(m_permissions->callCount("cameraStatus"), 1);
    }

    void requestStoresTheAnswer_data()
    {
        QTest::addColumn<PermissionStatus>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("granted") << PermissionStatus::Granted << "Camera: Enabled";
        QTest::newRow("denied again") << PermissionStatus::Denied << "Camera: Tap to Enable";
        QTest::newRow("permanently denied")
            << PermissionStatus::PermanentlyDenied << "Camera: Permanently Denied";
    }

    void requestStoresTheAnswer()
    {
        QFETCH(PermissionStatus, answer);
        QFETCH(QString, text);
        m_permissions->setRequestAnswer(answer);
        PageHarness harness;
        QVERIFY(harness.loadInline(kBlock));
        // Clicking by this text also proves the starting point, a row that still invites a
        // request, before the scripted answer replaces it.
        QVERIFY(harness.clickText("Camera: Tap to Enable"));
        QTRY_COMPARE(m_permissions->callCount("requestCamera"), 1);
        QVERIFY(harness.waitForText(text));

        // Granted and Denied are reported by the row alone. Just the permanent denial adds a
        // message, because a further request could not help and the user has to go to the
        // settings.
        if (answer != PermissionStatus::PermanentlyDenied) {
            QCOMPARE(m_ui->messages().size(), 0);
            return;
        }
        // A message that stays until it is dismissed, with the way to the settings page.
        QCOMPARE(m_ui->messages().size(), 1);
        const auto message = m_ui->lastMessage();
        QCOMPARE(message.text, QString("Camera permission permanently denied. Open settings to enable."));
        QCOMPARE(message.actionLabel, QString("Settings"));
        QVERIFY(message.durationMs <= 0);
        // Checked before the action is triggered, so the later count of 1 is known to come from
        // the message's button and not from the denial itself.
        QCOMPARE(m_permissions->callCount("openAppSettings"), 0);
        m_ui->triggerLastAction();
        QTRY_COMPARE(m_permissions->callCount("openAppSettings"), 1);
    }

    void openAppSettings()
    {
        PageHarness harness;
        QVERIFY(harness.loadInline(kBlock));
        QVERIFY(harness.clickName("openAppSettingsButton"));
        QTRY_COMPARE(m_permissions->callCount("openAppSettings"), 1);
        QCOMPARE(m_permissions->callCount("requestCamera"), 0);
    }

    // Answers that arrive after the block has closed change nothing and show nothing.
    void answersAfterClosingAreDropped()
    {
        // Held before the controller exists, because its constructor already issues the status
        // read.
        m_permissions->holdCameraAnswers(true);
        m_permissions->setRequestAnswer(PermissionStatus::PermanentlyDenied);
        auto *controller = new PermissionStatusController;
        bool requestEnded = false;
        startAndFlag(controller->requestPermissionAsync(), &requestEnded);
        // Both calls have reached the backend by the time startAndFlag returns, so two answers are
        // pending when the controller is deleted. The extra parentheses keep the commas inside the
        // braces from splitting the macro's arguments.
        QCOMPARE(m_permissions->calls(), (QStringList{"cameraStatus", "requestCamera"}));
        delete controller;
        m_permissions->holdCameraAnswers(false);
        // The request's coroutine must still run to its end after its controller is gone; a caller
        // awaiting it would otherwise hang.
        QTRY_VERIFY(requestEnded);
        QCOMPARE(m_ui->messages().size(), 0);
    }

private:

    std::shared_ptr<FakePermissions> m_permissions;
    std::unique_ptr<FakeUiServices> m_ui;
};

QTEST_MAIN(TestPermissionStatusWidget)
#include "tst_permission_status_widget.moc"
