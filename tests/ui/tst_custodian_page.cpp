// The custodian workspace as shown: the frame with its offline banner, the Scan tab's camera area, the
// action sheet under each rule, and the transfer and dispose dialogs.
#include "app_routes.h"
#include "features/custodian/custodian_home.h"
#include "features/custodian/custodian_scan_tab.h"
#include "features/custodian/custody_dialogs.h"
#include "support/camera_rig.h"
#include "support/home_rig.h"
#include "support/page_harness.h"
#include "ui/qml_ui_services.h"

#include <QQuickItem>
#include <QtTest>

// Loads the custodian pages, sheets and dialogs into a test window and checks the texts, sizes and
// positions a user would see. The frame and Scan tab tests pair a page with a screen object on the
// stack, after a CameraRig has been set up. The sheet and dialog tests load a root around
// QmlUiServices and open heap-allocated screens through it. Sheets are fed hand-made CustodyFacts,
// which need the metatype declaration to travel through the data tables. Dialog answers come back
// through a coroutine that writes into the test's local variables. Because pages open and close
// over time, checks first wait for a text or an item.
Q_DECLARE_METATYPE(CustodyFacts)

namespace {

// Shows the dialog and keeps its answer.
QCoro::Task<> answerOf(QmlUiServices *services, Screen *dialog, QVariant *answer)
{
    *answer = co_await services->showDialog(dialog);
}

// The signed-in user is fixed as u-1, so passing u-1 as holder means "mine" and u-7 means "someone
// else's". An empty status stands for no custody record, and withAsset=false leaves the asset
// unset, as after a lookup that brought no details.
CustodyFacts facts(std::optional<QString> status, const QString &holder, bool manager, bool withAsset = true)
{
    CustodyFacts facts;
    facts.code = QStringLiteral("QR-HQ-000042");
    if (withAsset)
        facts.asset = QVariantMap{{"name", "Epson Projector EB-2250U"}, {"category", "Audio-visual"}};
    facts.status = std::move(status);
    facts.custodianUserId = holder;
    facts.userId = QStringLiteral("u-1");
    facts.manager = manager;
    return facts;
}

// Keeps the order of the candidates, so comparing the result with the same list passes when
// nothing is missing, and a failure shows where the first gap is.
QStringList visibleTexts(PageHarness &harness, const QStringList &candidates)
{
    QStringList found;
    for (const QString &text : candidates)
        if (harness.findByText(text)) found << text;
    return found;
}

} // namespace

class TestCustodianPage : public QObject {
    Q_OBJECT

    HomeRig m_rig;

private slots:
    // QtTest runs init and cleanup around each data row too, so no row inherits the rig state of
    // the one before.
    void init() { m_rig.setUp(); }
    void cleanup() { m_rig.tearDown(); }

    // Offline, the banner sits over the tab; a tab nobody built yet shows its name; the bar switches.
    void frameWithOfflineBanner()
    {
        // Declared before the page objects so that it is destroyed after them, since locals go in
        // reverse order.
        CameraRig camera(FakeCameraSource::Setup{});
        // The frame shows the Scan tab as its first content, so the route has to exist before the
        // page is loaded.
        camera.ui->registerRoute(Routes::custodianScanTab, [] { return new CustodianScanTab; });
        CustodianHome home;
        PageHarness harness(QSize(420, 760));
        QVERIFY(harness.loadPage("CustodianHomePage", &home));
        QVERIFY(harness.waitForText("V.E.L.Q.U.I.N. Portal"));
        QVERIFY(harness.waitForText("Point camera at asset QR code to manage custody status."));
        QVERIFY(!harness.findByName("offlineBanner")); // only visible items are found
        // An empty network is simulated by reporting None as the sole connection type; the banner
        // follows after the event loop has run, hence the retrying check.
        m_rig.monitor->setTypes({ConnectionType::None});
        QTRY_VERIFY(harness.findByName("offlineBanner"));
        QVERIFY(harness.findByText("Offline Mode — Queueing Actions locally"));
        QVERIFY(harness.saveScreenshot("custodian-home-offline.png"));

        QVERIFY(harness.clickName("tab4"));
        QVERIFY(harness.waitForText("Alerts"));
        QCOMPARE(home.selectedTab(), int(CustodianHome::AlertsTab));
        // The placeholder title shows that the Alerts tab has no page of its own registered in
        // this test, since just the Scan tab route was added.
        QTRY_VERIFY(harness.findByName("pendingTabTitle"));
        m_rig.monitor->setTypes({ConnectionType::Wifi});
        QTRY_VERIFY(!harness.findByName("offlineBanner"));
        home.notifyClosed();
    }

    // The aiming frame is square: 70 % of the camera area's width within 180 and 320.
    void scanTabAimingFrame_data()
    {
        // Worked through: 360 gives 0.7 × 360 = 252, inside the range; 220 gives 154, raised to
        // 180; 1280 gives 896, cut to 320. The rows thus cover the free range and both limits.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("side");
        QTest::newRow("phone") << 360 << 252;
        QTest::newRow("narrow") << 220 << 180;
        QTest::newRow("desktop") << 1280 << 320;
    }

    void scanTabAimingFrame()
    {
        QFETCH(int, width);
        QFETCH(int, side);
        CameraRig camera(FakeCameraSource::Setup{2, false, true});
        CustodianScanTab tab;
        PageHarness harness(QSize(width, 700));
        QVERIFY(harness.loadPage("CustodianScanTabPage", &tab));
        // The scanner starts after the page is loaded, so the measurements and the camera buttons
        // are checked once it is running.
        QTRY_VERIFY(tab.scanner()->isActive());
        QQuickItem *frame = harness.findByName("scanWindow");
        QVERIFY(frame);
        // Item sizes are floating point, so they are rounded before being compared with the whole
        // number in the table.
        QCOMPARE(qRound(frame->width()), side);
        QCOMPARE(qRound(frame->height()), side);
        QVERIFY(harness.findByName("torchButton"));
        QVERIFY(harness.findByName("switchCameraButton")->property("enabled").toBool());
        // One row takes the picture; otherwise the three widths would write to the same file name.
        if (width == 360) QVERIFY(harness.saveScreenshot("custodian-scan-tab.png"));
        tab.notifyClosed();
    }

    void actionSheetUnderEachRule_data()
    {
        // The first text of a row doubles as the signal that the sheet has opened and, later, that
        // it has gone, so it must be one that the sheet shows.
        QTest::addColumn<CustodyFacts>("facts");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("picture");
        const QString lock =
            "This asset is currently under active custody by another user. Contact a manager to "
            "reassign.";
        QTest::newRow("pending for me") << facts(QStringLiteral("Pending Acceptance"), "u-1", false)
                                        << QStringList{"Epson Projector EB-2250U",
                                                       "Audio-visual · QR: QR-HQ-000042",
                                                       "Pending Acceptance",
                                                       "Accept Custody",
                                                       "Confirm you have received this asset",
                                                       "Reject Assignment",
                                                       "Decline and return to issuer"}
                                        << "custody-sheet-pending.png";
        QTest::newRow("active for me")
            << facts(QStringLiteral("Active"), "u-1", false)
            << QStringList{"Active", "Return Asset", "Mark as returned to asset pool", "Transfer Custody",
                           "Pass to another user or department"}
            << "custody-sheet-active.png";
        // Holder u-7 differs from user u-1 and the manager flag is off, which is what locks the
        // sheet.
        QTest::newRow("held by another") << facts(QStringLiteral("Active"), "u-7", false) << QStringList{lock}
                                         << "custody-sheet-locked.png";
        // The same record as in the row above with the manager flag on: the lock gives way to four
        // actions.
        QTest::newRow("manager") << facts(QStringLiteral("Active"), "u-7", true)
                                 << QStringList{"Assign Custody", "Return Asset", "Transfer Custody",
                                                "Dispose Asset"}
                                 << "custody-sheet-manager.png";
        // Without an asset the name and caption are replaced by the bare code and an error line,
        // yet Assign Custody stays on offer.
        QTest::newRow("no details") << facts(std::nullopt, {}, false, false)
                                    << QStringList{"QR Code: QR-HQ-000042", "Could not load asset details.",
                                                   "Assign Custody"}
                                    << "custody-sheet-no-details.png";
        // Differs from the row above just in having an asset, so the status chip appears and reads
        // "No Custody".
        QTest::newRow("no custody") << facts(std::nullopt, {}, false)
                                    << QStringList{"No Custody", "Assign Custody"}
                                    << "custody-sheet-none.png";
    }

    void actionSheetUnderEachRule()
    {
        QFETCH(CustodyFacts, facts);
        QFETCH(QStringList, texts);
        QFETCH(QString, picture);
        QmlUiServices services;
        PageHarness harness(QSize(420, 760));
        QVERIFY(harness.loadRoot(&services));
        auto *sheet = new CustodyActionSheet(facts);
        services.showSheet(sheet);
        QVERIFY(harness.waitForText(texts.first()));
        QCOMPARE(visibleTexts(harness, texts), texts);
        // Ties the page to the model: the lock line must be visible exactly when locked() is true.
        QCOMPARE(harness.findByName("custodyLocked") != nullptr, sheet->locked());
        QVERIFY(harness.saveScreenshot(picture));
        services.pop(sheet);
        // Gone before the next case, whose window would show it still closing otherwise.
        QTRY_VERIFY(!harness.findByText(texts.first()));
    }

    // The scan tab closes its loading sheet and opens the action sheet in the same moment; the sheet
    // must lay out as when it opens alone (its status chip under the caption, not over the lock line).
    void actionSheetAfterLoadingSheet()
    {
        QmlUiServices services;
        PageHarness harness(QSize(420, 760));
        QVERIFY(harness.loadRoot(&services));
        auto *loading = new CustodyLoadingSheet;
        services.showSheet(loading);
        // Long enough for the loading sheet to start opening, so that it is taken away while its
        // window has already been at work.
        QTest::qWait(120);
        // No wait between this pop and the next showSheet; a pause here would let the first sheet
        // finish closing and the overlap would no longer be tested.
        services.pop(loading);
        auto *sheet = new CustodyActionSheet(facts(QStringLiteral("Active"), "u-7", false));
        services.showSheet(sheet);
        QQuickItem *chip = harness.waitForText(QStringLiteral("Active"));
        QVERIFY(chip);
        QQuickItem *caption = harness.findByName(QStringLiteral("assetCaption"));
        QQuickItem *lock = harness.findByName(QStringLiteral("custodyLocked"));
        QVERIFY(caption && lock);
        // Gives the opening and closing movements time to settle, because positions measured
        // halfway would say nothing about the final layout.
        QTest::qWait(600);
        QVERIFY(harness.saveScreenshot(QStringLiteral("custody-sheet-after-loading.png")));
        const QQuickItem *status = harness.findByName(QStringLiteral("custodyStatus"));
        QVERIFY(status);
        // The items may sit in different parents, so their positions are compared in scene
        // coordinates.
        const qreal chipY = status->mapToScene({0, 0}).y();
        // One pixel of tolerance for rounding: with the caption ending at 200, a chip at 199
        // passes and one at 198 fails.
        QVERIFY2(chipY >= caption->mapToScene({0, caption->height()}).y() - 1,
                 qPrintable(QString::number(chipY)));
        QVERIFY2(chipY < lock->mapToScene({0, 0}).y(), qPrintable(QString::number(chipY)));
        services.pop(sheet);
        QTRY_VERIFY(!harness.findByName(QStringLiteral("custodyLocked")));
    }

    void transferAndDisposeDialogs()
    {
        QmlUiServices services;
        PageHarness harness(QSize(420, 760));
        QVERIFY(harness.loadRoot(&services));
        auto *transfer = new CustodyTransferDialog(
            {{{"id", "u-1"}, {"username", "tech"}}, {{"id", "u-2"}, {"username", "kim"}}});
        QVariant chosen;
        bool closed = false;
        // The dialog's coroutine writes to chosen when it resumes, so chosen and closed have to
        // outlive it.
        startAndFlag(answerOf(&services, transfer, &chosen), &closed);
        QVERIFY(harness.waitForText("Transfer / Assign Custody"));
        QVERIFY(harness.findByText("Select Recipient"));
        // Confirming stays disabled until a recipient is picked, which happens through the index
        // below.
        QVERIFY(!harness.findByName("transferConfirm")->isEnabled());
        QVERIFY(harness.saveScreenshot("custody-transfer-dialog.png"));
        // Index 1 is the second recipient, kim, whose id u-2 must come back in the answer rather
        // than the name.
        transfer->setChosenIndex(1);
        QVERIFY(harness.waitForText("kim"));
        QVERIFY(harness.typeText(harness.findByName("notesField"), "Night shift"));
        QVERIFY(harness.clickName("transferConfirm"));
        QTRY_VERIFY(closed);
        QCOMPARE(chosen.toMap(), (QVariantMap{{"toUserId", "u-2"}, {"notes", "Night shift"}}));

        auto *dispose = new CustodyDisposeDialog;
        // Still true from the transfer dialog; without the reset the wait below would succeed
        // before the second dialog had closed.
        closed = false;
        startAndFlag(answerOf(&services, dispose, &chosen), &closed);
        QVERIFY(harness.waitForText("Are you sure you want to request disposal for this asset?"));
        QVERIFY(harness.findByText("Disposal Reason"));
        QVERIFY(harness.typeText(harness.findByName("reasonField"), "Cracked lens"));
        QVERIFY(harness.saveScreenshot("custody-dispose-dialog.png"));
        QVERIFY(harness.clickText("Request Disposal"));
        QTRY_VERIFY(closed);
        QCOMPARE(chosen.toMap(), (QVariantMap{{"reason", "Cracked lens"}}));
    }
};

QTEST_MAIN(TestCustodianPage)
#include "tst_custodian_page.moc"
