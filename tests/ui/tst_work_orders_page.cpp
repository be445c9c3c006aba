// The work-orders tab rendered offscreen: cards with their dots, dates and badges, the filter chips,
// "No work orders", and the detail sheet with a photo from a server on 127.0.0.1, a broken one, and a
// status chip that closes the sheet and changes the card.
#include "features/work_orders/work_orders_screen.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/page_harness.h"
#include "support/test_http_server.h"
#include "ui/qml_ui_services.h"
#include "work_order_test_data.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QtTest>

using namespace WorkOrderTestData;

namespace {

// Encodes a plain 120 by 90 image in memory, so the sheet's image element gets real PNG data to
// decode and can reach its ready state. Only detailSheet() serves it, under the path that the
// first attachment of wo-1 names.
ScriptedResponse pngPhoto()
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(QColor(46, 134, 193));
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the array already holds the encoded picture when
    // it is copied into the body below.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ScriptedResponse photo;
    photo.contentType = "image/png";
    photo.body = bytes;
    return photo;
}

// Each row carries what a test looks for: wo-1 has a long title and two photos, wo-2 a created_at
// too short to be a date, wo-3 a full timestamp. None of them is Open or Resolved, so
// cardsAndFilters() can use "Resolved" as a filter that leaves nothing.
QList<QVariantMap> sampleOrders()
{
    return {workOrder(
                "wo-1",
                {{"title", "Replace the mechanical seal of the chiller pump on the roof, north side"},
                 {"priority", "Critical"},
                 {"status", "In Progress"},
                 {"created_at", "2026-12-03T08:00:00.000"},
                 {"attachments", R"({"photos":[{"url":"/uploads/work-orders/leak.png","name":"Photo.webp"},)"
                                 R"({"url":"/uploads/work-orders/gone.png","name":"Gone"}]})"}}),
            workOrder("wo-2", {{"title", "Lubricate the bearings"},
                               {"priority", "Medium"},
                               {"status", "Awaiting Parts"},
                               {"created_at", "2026-12"}}),
            workOrder("wo-3", {{"title", "Quarterly inspection"},
                               {"priority", "Low"},
                               {"status", "Closed"},
                               {"created_at", "2026-12-01T08:00:00.000"}})};
}

} // namespace

// Each test declares its services before its harness, so the harness, which was given a pointer to
// them, is destroyed first. Rows have to be stored before show(), because the screen reads them
// when it is created.
class TestWorkOrdersPage : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;

    // A chip of the filter row, scrolled into view first: the row is wider than a phone.
    static bool clickFilter(PageHarness &harness, const QString &filter)
    {
        // A list view builds delegates only around its visible part, so a chip that is still off
        // screen may not exist for clickName() to find. The filter's place in filters() doubles as
        // the row's index, which relies on the chips standing in that same order.
        QQuickItem *row = harness.findByName("filterRow");
        const int index = int(WorkOrdersScreen::filters().indexOf(filter));
        const int contain = 4; // ListView.Contain
        // An unknown filter gives index -1 and ends here as a plain failure, before anything is
        // scrolled or clicked.
        if (!row || index < 0) return false;
        QMetaObject::invokeMethod(row, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, contain));
        return harness.clickName("filter_" + filter);
    }

    // Opens the tab through its route, as the app would, and then finds the controller behind the
    // page. A root that does not load, a title that never appears or a missing controller all give
    // null, which the callers check with QVERIFY.
    WorkOrdersScreen *show(QmlUiServices &services, PageHarness &harness)
    {
        services.registerRoute("/orders", [] { return new WorkOrdersScreen; });
        if (!harness.loadRoot(&services)) return nullptr;
        services.replaceWithRoute("/orders");
        QQuickItem *title = nullptr;
        // The assignment inside the condition keeps the title that ended the wait, so it needs no
        // second lookup.
        if (!QTest::qWaitFor([&] { return (title = harness.findByName("workOrdersTitle")) != nullptr; }))
            return nullptr;
        // The controller hangs on some ancestor of the title. An item without that property yields
        // a null object, the cast fails and the climb goes on to the next parent.
        for (QQuickItem *up = title; up; up = up->parentItem()) {
            if (auto *screen =
                    qobject_cast<WorkOrdersScreen *>(up->property("controller").value<QObject *>()))
                return screen;
        }
        return nullptr;
    }

private slots:
    // Work orders refer to asset "a1", so it is stored again after each reset.
    void init()
    {
        m_sandbox.reset();
        addAsset();
    }

    void cardsAndFilters()
    {
        addWorkOrders(sampleOrders());
        QmlUiServices services;
        PageHarness harness({420, 760});
        QVERIFY(show(services, harness));
        // "Open" can only come from a filter chip here, as no sample order has that status.
        // "Chiller pump • " with nothing after it is wo-2, whose "2026-12" is shorter than a date.
        for (const QString text :
             {"Work Orders", "All", "Open", "In Progress", "Awaiting Parts", "Lubricate the bearings",
              "Chiller pump • 2026-12-03", "Chiller pump • ", "Closed"})
            QVERIFY2(harness.findByText(text), qPrintable(text));
        QCOMPARE(harness.findAllByText("Chiller pump • 2026-12-01").size(), 1);
        QVERIFY(!harness.findByName("noWorkOrders"));
        QVERIFY(harness.saveScreenshot("work-orders-list.png"));

        QVERIFY(clickFilter(harness, "Resolved"));
        QVERIFY(harness.waitForText("No work orders"));
        // Polled, because the list may drop its old cards slightly later than the filter changes.
        QTRY_VERIFY(!harness.findByText("Lubricate the bearings"));
        QVERIFY(harness.saveScreenshot("work-orders-empty-filter.png"));
        QVERIFY(clickFilter(harness, "Awaiting Parts"));
        QVERIFY(harness.waitForText("Lubricate the bearings"));
        QTRY_VERIFY(!harness.findByText("Quarterly inspection"));
        QVERIFY(clickFilter(harness, "All"));
        QVERIFY(harness.waitForText("Quarterly inspection"));
    }

    // init() stored the locations and the asset but no work order, so the message appears under
    // "All" and not because of a filter.
    void emptyDatabase()
    {
        QmlUiServices services;
        PageHarness harness({1280, 720});
        QVERIFY(show(services, harness));
        QVERIFY(harness.waitForText("No work orders"));
        QVERIFY(harness.findByText("Work orders assigned to you arrive when you sync from the home screen."));
    }

    // The sheet of the first card: badges, asset, description and both photos (one loaded, one broken);
    // a status chip closes it and the card shows the new status, queued while signed out.
    void detailSheet()
    {
        TestHttpServer server;
        // Only leak.png gets a reply. gone.png has no handler, so its fetch fails and produces the
        // broken photo checked below.
        server.on("GET", "/uploads/work-orders/leak.png", pngPhoto());
        // The attachments hold paths without a host, so the server's address must be known before
        // the sheet asks for its photos.
        AppState::instance().setServerUrl(server.baseUrl());
        addWorkOrders(sampleOrders());
        QmlUiServices services;
        PageHarness harness({420, 760});
        // The image element reports the failed fetch as a warning of its own; that one is expected.
        harness.setFailOnWarnings(false);
        QVERIFY(show(services, harness));
        QVERIFY(harness.clickText("Replace the mechanical seal of the chiller pump on the roof, north side"));
        QVERIFY(harness.waitForText("Update Status"));
        for (const QString text : {"Critical Priority", "Asset", "Chiller pump", "Description",
                                   "Leaks at the flange.", "Attachments", "Attach Photo", "Open", "Resolved"})
            QVERIFY2(harness.findByText(text), qPrintable(text));
        QTRY_VERIFY(harness.findByName("brokenPhoto"));
        // The lookup sits inside the polled expression, so it is repeated until the image element
        // exists and has finished loading.
        QTRY_VERIFY([&] {
            QQuickItem *image = harness.findByName("photoImage");
            return image && image->property("status").toInt() == 1; // Image.Ready
        }());
        QVERIFY(harness.saveScreenshot("work-orders-sheet.png"));
        // With failing on warnings switched off, this loop takes over: a warning about anything
        // other than gone.png still fails the test.
        for (const QString &warning : harness.warnings())
            QVERIFY2(warning.contains("Error opening " + server.baseUrl() + "/uploads/work-orders/gone.png"),
                     qPrintable(warning));

        QVERIFY(harness.clickName("status_In Progress")); // the current one: nothing happens
        // That nothing happens cannot be polled for, so a sheet closing by mistake gets 200 ms to
        // do so before the check.
        QTest::qWait(200);
        QVERIFY(harness.findByText("Update Status"));
        QVERIFY(harness.clickName("status_Completed"));
        QTRY_VERIFY(!harness.findByText("Update Status"));
        QTRY_COMPARE(statusOf("wo-1"), QString("Completed"));
        QCOMPARE(queued().size(), 1);
        QTRY_COMPARE(harness.findByName("statusBadge")->property("text").toString(), QString("Completed"));
        QVERIFY(harness.saveScreenshot("work-orders-after-change.png"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TestWorkOrdersPage)
#include "tst_work_orders_page.moc"
