/*
 * Tests the helpers that other UI tests build on, and renders the shared components together. The
 * harness is checked for loading pages with and without a controller, for finding items, taking
 * pictures and turning QML warnings into test failures. The fake services are checked for
 * recording what was shown and answering from answers queued beforehand, while callers reach them
 * through the UiServices interface as they would the real ones. Where a page shows a local object,
 * the harness is reset before the test function ends, because the page must go first.
 */
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "support/task_probe.h"
#include "ui/placeholder_screen.h"
#include "ui/qml_ui_services.h"

#include <QStandardPaths>
#include <QTest>

namespace {

// A page made of every shared component.
const char componentsPage[] =
    "import QtQuick\n"
    "import QtQuick.Controls\n"
    "import QtQuick.Layouts\n"
    "import Velquin\n"
    "AppPage {\n"
    "    title: \"Server Setup\"\n"
    "    showBack: true\n"
    "    actions: [ ToolButton { contentItem: Icon { name: \"sync\"; color: \"white\" } } ]\n"
    "    ColumnLayout {\n"
    "        anchors.fill: parent\n"
    "        anchors.margins: Theme.spacingLarge\n"
    "        spacing: Theme.spacing\n"
    "        LogoImage { Layout.alignment: Qt.AlignHCenter }\n"
    "        Label { text: \"V.E.L.Q.U.I.N.\"; font.bold: true; font.pixelSize: Theme.fontHeadline; "
    "Layout.alignment: Qt.AlignHCenter }\n"
    "        LabeledTextField { label: \"Server URL\"; placeholderText: \"https://assets.example.com\"; "
    "errorText: \"Enter a server URL\" }\n"
    "        PrimaryButton { text: \"Connect\" }\n"
    "        PrimaryButton { text: \"Connect\"; busy: true }\n"
    "        HintText { text: \"Supports cloud (HTTPS) and on-prem (HTTP) deployments\"; error: false }\n"
    "        SectionHeader { text: \"Scans & Search\" }\n"
    "        Row { spacing: Theme.spacingSmall\n"
    "            StatusChip { text: \"Found\"; tint: Theme.success }\n"
    "            StatusChip { text: \"Missing\"; tint: Theme.error }\n"
    "            StatusChip { text: \"Offline\"; tint: Theme.warning; filled: true } }\n"
    "        EmptyState { Layout.fillWidth: true; title: \"No work orders\"; text: \"Pull to refresh.\"; "
    "actionText: \"Sync now\" }\n"
    "        Item { Layout.fillHeight: true }\n"
    "    }\n"
    "}\n"
    "\n";

} // namespace

// The test support itself: the page harness and the fake UI services other tests rely on, and the
// shared components rendered together.
class TstUiSupport : public QObject {
    Q_OBJECT

private:
    // A member, so cleanup also takes the page down when a check ends the test early.
    std::unique_ptr<PageHarness> m_harness;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { m_harness.reset(); }

    void pageHarnessLoadsAPageWithItsController()
    {
        PlaceholderScreen screen("Asset Search");
        m_harness = std::make_unique<PageHarness>();
        QVERIFY(m_harness->loadPage("PlaceholderPage", &screen));
        QVERIFY(m_harness->findByText("Asset Search"));
        // A page loaded on its own has nothing to go back to, so it shows no back button.
        QVERIFY(!m_harness->findByName("backButton"));
        // The page follows the controller's title after loading, so it is bound to it and not just
        // filled once.
        screen.setTitle("Search");
        QVERIFY(m_harness->findByText("Search"));
        const QImage image = m_harness->grab();
        // The window is measured in device-independent pixels and the picture in physical ones:
        // 420 by 760 at a ratio of 2 gives 840 by 1520.
        QCOMPARE(image.size(), m_harness->window()->size() * m_harness->window()->devicePixelRatio());
        if (const QString dir = qEnvironmentVariable("VELQUIN_UI_PICTURES"); !dir.isEmpty())
            image.save(dir + "/placeholder.png");
        // The screen is a local and dies when this function returns, before cleanup runs, so the
        // page that uses it is taken down here.
        m_harness.reset();
    }

    // Every shared component in one page, loaded without a single warning. With VELQUIN_UI_PICTURES
    // set, the page and a dialog over the root view are saved there for a person to look at.
    void sharedComponentsRender()
    {
        m_harness = std::make_unique<PageHarness>();
        QVERIFY(m_harness->loadInline(componentsPage));
        QVERIFY(m_harness->findByText("Enter a server URL"));
        // Comes from the second "Connect" button, the one with busy set.
        QVERIFY(m_harness->findByName("buttonBusy"));
        // Canvas icons paint a frame or two after loading; only the pictures wait for them.
        const QString dir = qEnvironmentVariable("VELQUIN_UI_PICTURES");
        if (!dir.isEmpty()) {
            QTest::qWait(500);
            m_harness->grab().save(dir + "/components.png");
        }
        m_harness.reset();

        QmlUiServices services;
        services.registerRoute("/start", [] { return new PlaceholderScreen("Home"); });
        m_harness = std::make_unique<PageHarness>();
        QVERIFY(m_harness->loadRoot(&services));
        services.replaceWithRoute("/start");
        // The outcomes are dropped, since nobody answers: the sheet and the question only have to
        // be on screen together.
        watch(services.showSheet(new PlaceholderScreen("Tag Detail")));
        watch(services.confirm("Submit Sweep Results", "This will submit findings for 12 assets.", "Submit",
                               "Cancel", false));
        // C++ takes default arguments from the static type of the call. This one leaves out the
        // duration and the action, so it goes through the interface that declares their defaults.
        static_cast<UiServices &>(services).showMessage("Sweep submitted successfully and queued for sync",
                                                        Tone::Success);
        QVERIFY(m_harness->waitForText("Submit"));
        if (!dir.isEmpty()) {
            QTest::qWait(500);
            m_harness->grab().save(dir + "/dialog.png");
        }
        m_harness.reset(); // before the services it shows
    }

    void pageHarnessFailsOnQmlWarnings()
    {
        // The name is unknown, so evaluating the binding gives a warning while the item itself
        // still loads.
        const QByteArray broken = "import QtQuick\nItem { property int size: missingObject.size }\n";
        m_harness = std::make_unique<PageHarness>();
        // Switched off at first, so the warning is only collected and can be inspected.
        m_harness->setFailOnWarnings(false);
        m_harness->loadInline(broken);
        QVERIFY(!m_harness->warnings().isEmpty());
        QVERIFY(m_harness->warnings().join('\n').contains("missingObject"));

        m_harness->setFailOnWarnings(true);
        // Applies to the next check, which is the one the harness makes while loading. If the load
        // raised no failure, the comparison below would pass unexpectedly and fail the test.
        // Continue lets the function run on to that comparison.
        QEXPECT_FAIL("", "a QML warning must fail the running test", Continue);
        m_harness->loadInline(broken);
        // Warnings add up over loads: one for each of the two.
        QCOMPARE(m_harness->warnings().size(), 2 * 1);
    }

    void fakeRecordsAndAnswersFromItsScript()
    {
        FakeUiServices fake;
        // Creating the fake is enough to install it; nothing has to be registered by hand.
        QCOMPARE(UiServices::installed(), &fake);
        // The answer is queued before the question is asked, and the next dialog takes it.
        fake.answerNext(true);
        auto confirmed = watch(UiServices::instance().confirm("Submit", "Now?", "Yes", "No", false));
        QCOMPARE(confirmed->resumed, 0); // answered from the event loop, like a click
        QTRY_COMPARE(confirmed->resumed, 1);
        QCOMPARE(confirmed->value, true);
        QCOMPARE(fake.dialogs().constFirst().args.value("text"), QVariant("Now?"));

        auto *detail = new PlaceholderScreen("Asset Detail");
        auto pushed = watch(fake.push(detail));
        QCOMPARE(fake.lastShownAs<PlaceholderScreen>(), detail);
        // A null screen never counts as topmost, even though a page has just been pushed.
        QVERIFY(!fake.isTopmost(nullptr));
        // Stands in for the page closing itself with a result, as there is no view to do it.
        fake.complete(detail, "done");
        QTRY_COMPARE(pushed->resumed, 1);
        QCOMPARE(pushed->value, QVariant("done"));

        UiServices::instance().showMessage("Synced", Tone::Success, 2000);
        QCOMPARE(fake.lastMessage().tone, Tone::Success);
        QCOMPARE(fake.lastMessage().durationMs, 2000);
        UiServices::instance().replaceWithRoute("/login");
        // The fake notes the route without needing one registered under that name.
        QCOMPARE(fake.replacedRoutes(), QStringList{"/login"});
    }
};

QTEST_MAIN(TstUiSupport)
#include "tst_ui_support.moc"
