/*
 * Checks how QmlUiServices keeps its stack of pages, its overlays and its message bar, and how the
 * root view shows them. Most tests call startRoot, open something through the services and wrap
 * the returned task in watch, which records how often the caller was resumed and with what value.
 * Input then comes through the harness as clicks and keys, or straight through the services.
 * Resumption arrives through the event loop, so it is awaited with QTRY checks, while the stack
 * depth and the topmost screen are checked at once. The harness shows what the services hold, so
 * it has to be taken down first.
 */
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "support/queued_calls.h"
#include "support/task_probe.h"
#include "ui/placeholder_screen.h"
#include "ui/qml_ui_services.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// A screen that counts how often it is told it has closed.
class CountingScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    using PlaceholderScreen::PlaceholderScreen;
    // Borrows the placeholder's page, so this test class needs no QML page of its own.
    QString pageName() const override { return QStringLiteral("PlaceholderPage"); }
    // A count and not a flag, so that a second closing would show.
    int closedCount = 0;

protected:
    void closed() override { ++closedCount; }
};

// The harness member is declared after the services, so even without cleanup it would be destroyed
// before them.
class TstUiFoundation : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QmlUiServices> m_services;
    std::unique_ptr<PageHarness> m_harness;

    // The services as screens see them (with the interface's default arguments).
    UiServices &ui() { return *m_services; }

    // The app's root view on a fresh stack holding the "/start" screen "Home".
    void startRoot()
    {
        m_services = std::make_unique<QmlUiServices>();
        // The route makes a new screen on each visit, so going to "/start" again never reuses a
        // closed one.
        m_services->registerRoute("/start", [] { return new PlaceholderScreen("Home"); });
        m_harness = std::make_unique<PageHarness>();
        QVERIFY(m_harness->loadRoot(m_services.get()));
        // Routes are entered only once the view is loaded; the wait then makes sure that each test
        // starts from a visible "Home".
        m_services->replaceWithRoute("/start");
        QTRY_VERIFY(m_harness->findByText("Home"));
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cleanup()
    {
        m_harness.reset();
        m_services.reset();
    }

    void pushedScreenResolvesWithItsPopResult()
    {
        startRoot();
        // The QPointer turns null on deletion, which is how the test sees below that the
        // controller was freed.
        QPointer<CountingScreen> details = new CountingScreen("Details");
        auto outcome = watch(m_services->push(details));
        QTRY_VERIFY(m_harness->findByText("Details"));
        QVERIFY(m_harness->findByName("backButton"));
        // "Home" and "Details" make two pages.
        QCOMPARE(m_services->depth(), 2);
        QVERIFY(m_services->canPop());

        // The value given to close travels through the stack to the caller that awaits the push.
        details->close(QStringLiteral("saved"));
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(outcome->value, QVariant(QStringLiteral("saved")));
        QCOMPARE(details->closedCount, 1);
        QCOMPARE(m_services->depth(), 1);
        // The controller outlives its page and is deleted once the page is gone.
        QTRY_VERIFY(!details);
        QVERIFY(!m_harness->findByText("Details"));

        // Qt Test fails the test if an announced message does not appear, so this also proves that
        // the warning is given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("first page cannot be popped"));
        m_services->pop(m_services->pages().constFirst(), {});
        QCOMPARE(m_services->depth(), 1); // the first page stays
    }

    void backNavigationPopsWithoutResult_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("back arrow") << "arrow";
        QTest::newRow("escape key") << "escape";
    }

    void backNavigationPopsWithoutResult()
    {
        QFETCH(QString, how);
        startRoot();
        auto outcome = watch(m_services->push(new PlaceholderScreen("Details")));
        QTRY_VERIFY(m_harness->findByText("Details"));
        if (how == "arrow") {
            QVERIFY(m_harness->clickName("backButton"));
        } else {
            // Waits for the page to show its text before the key is sent, so that Escape reaches
            // "Details".
            QVERIFY(m_harness->waitForText("Details"));
            QTest::keyClick(m_harness->window(), Qt::Key_Escape);
        }
        QTRY_COMPARE(outcome->resumed, 1);
        // An invalid QVariant means that the page was left without a result, unlike a close that
        // passes a value.
        QVERIFY(!outcome->value.isValid());
        QTRY_VERIFY(!m_harness->findByText("Details"));
        // Nothing left to go back from: back does nothing.
        QVERIFY(!m_services->back());
        QCOMPARE(m_services->depth(), 1);
    }

    void replacingTheStackResumesEveryAwaitingCallerOnce()
    {
        // Two pages and two overlays are open at once, each with a caller waiting for it.
        // Replacing the stack must resume all four, since a caller left out would wait forever.
        startRoot();
        auto *first = new CountingScreen("First");
        auto *second = new CountingScreen("Second");
        auto *sheet = new CountingScreen("Sheet");
        auto firstOutcome = watch(m_services->push(first));
        auto secondOutcome = watch(m_services->push(second));
        auto sheetOutcome = watch(m_services->showSheet(sheet));
        auto confirmOutcome = watch(m_services->confirm("Leave?", "Really?", "Leave", "Stay", false));
        QTRY_VERIFY(m_harness->findByText("Really?"));

        m_services->replaceWithRoute("/start");
        // The screen object still exists here, because the event loop has not run since the
        // replacement. The late pop must neither resume the caller again nor put "late" in place
        // of the empty result.
        m_services->pop(second, QStringLiteral("late")); // already gone: ignored
        QTRY_VERIFY(firstOutcome->resumed && secondOutcome->resumed && sheetOutcome->resumed &&
                    confirmOutcome->resumed);
        QVERIFY(!firstOutcome->value.isValid());
        QVERIFY(!secondOutcome->value.isValid());
        QVERIFY(!sheetOutcome->value.isValid());
        // A question dropped unanswered counts as declined.
        QCOMPARE(confirmOutcome->value, false);
        QCOMPARE(first->closedCount + second->closedCount + sheet->closedCount, 3);
        QTRY_COMPARE(m_services->overlays()->count(), 0);
        QCOMPARE(m_services->depth(), 1);
        QTRY_VERIFY(!m_harness->findByText("Second"));
        QVERIFY(m_harness->findByText("Home"));
        // Runs the calls still queued, so the sum below would exceed 3 if a caller were resumed
        // twice.
        QVERIFY(settleQueuedCalls()); // a second resumption would have run
        QCOMPARE(firstOutcome->resumed + secondOutcome->resumed + sheetOutcome->resumed, 3);
    }

    void destroyedScreenResolvesItsAwaitingCaller()
    {
        m_services = std::make_unique<QmlUiServices>(); // no view: the state alone
        auto *page = new PlaceholderScreen("Page");
        auto outcome = watch(m_services->push(page));
        // Deleting a screen directly takes it off the stack and resumes its caller without a
        // value. It also removes the only page, from depth 1 to 0, although a pop of the first
        // page is refused.
        delete page;
        QTRY_COMPARE(outcome->resumed, 1);
        QVERIFY(!outcome->value.isValid());
        QCOMPARE(m_services->depth(), 0);
    }

    void sheetsAndDialogsCoverTheTopPage()
    {
        startRoot();
        auto *page = new PlaceholderScreen("Sweep");
        watch(m_services->push(page));
        // The top moves from page to sheet to dialog and back the same way. Only one layer is
        // topmost at a time, whatever its kind.
        QVERIFY(m_services->isTopmost(page));
        auto *sheet = new PlaceholderScreen("Tag Detail");
        auto sheetOutcome = watch(m_services->showSheet(sheet));
        QVERIFY(!m_services->isTopmost(page));
        QVERIFY(m_services->isTopmost(sheet));
        QTRY_VERIFY(m_harness->findByText("Tag Detail"));

        auto confirmOutcome = watch(m_services->confirm("Sweep", "Submit now?", "Submit", "Cancel", false));
        QVERIFY(!m_services->isTopmost(sheet));
        QVERIFY(m_harness->clickText("Submit"));
        QTRY_COMPARE(confirmOutcome->resumed, 1);
        QVERIFY(m_services->isTopmost(sheet));

        sheet->close(42);
        // The page is topmost as soon as the sheet is closed, while the sheet's entry in the
        // overlay model may go a little later, hence the wait for the count below.
        QVERIFY(m_services->isTopmost(page));
        QTRY_COMPARE(sheetOutcome->resumed, 1);
        QCOMPARE(sheetOutcome->value, QVariant(42));
        QTRY_COMPARE(m_services->overlays()->count(), 0);
    }

    void confirmIsAnsweredInTheDialog_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm") << "Delete" << true;
        QTest::newRow("cancel") << "Keep" << false;
        // An empty action stands for the Escape key, which must answer like the cancel button.
        QTest::newRow("escape") << "" << false;
    }

    void confirmIsAnsweredInTheDialog()
    {
        QFETCH(QString, action);
        QFETCH(bool, expected);
        startRoot();
        auto outcome =
            watch(m_services->confirm("Reset Database?", "This deletes everything.", "Delete", "Keep", true));
        QTRY_VERIFY(m_harness->findByText("This deletes everything."));
        QVERIFY(m_harness->findByText("Reset Database?"));
        if (action.isEmpty()) {
            // The button must be up before the key is sent, or Escape could arrive before the
            // dialog can take it.
            QVERIFY(m_harness->waitForText("Delete"));
            QTest::keyClick(m_harness->window(), Qt::Key_Escape);
        } else {
            QVERIFY(m_harness->clickText(action));
        }
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(outcome->value, expected);
        QTRY_VERIFY(!m_harness->findByText("This deletes everything."));
        QTRY_COMPARE(m_services->overlays()->count(), 0);
    }

    void chooseAnswersTheChosenIndex()
    {
        startRoot();
        auto chosen =
            watch(m_services->choose("Reason", {"Damaged", "Lost / Missing", "Other", "Tables & Chairs"}));
        // An option with "&" shows it as written.
        QQuickItem *withAmpersand = nullptr;
        // The inner parentheses hold an assignment, so the item found by the last try stays in the
        // pointer. Options are numbered from 0, so choice_3 is the fourth.
        QTRY_VERIFY((withAmpersand = m_harness->findByName("choice_3")));
        const QList<QQuickItem *> labels = withAmpersand->findChildren<QQuickItem *>("choiceText");
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->property("text").toString(), QString("Tables & Chairs"));
        QVERIFY(m_harness->clickText("Lost / Missing"));
        QTRY_COMPARE(chosen->resumed, 1);
        // Indexes start at 0: "Damaged" is 0 and "Lost / Missing" is 1.
        QCOMPARE(chosen->value, std::optional<int>(1));

        auto dismissed = watch(m_services->choose("Reason", {"Damaged"}));
        QVERIFY(m_harness->waitForText("Damaged"));
        QVERIFY(m_services->back());
        QTRY_COMPARE(dismissed->resumed, 1);
        // Leaving without a choice gives no index at all, so it cannot be mistaken for option 0.
        QCOMPARE(dismissed->value, std::nullopt);
    }

    void promptTextAnswersTheTypedText()
    {
        startRoot();
        auto typed = watch(m_services->promptText("Notes", "Note", "old", "Save"));
        QTRY_VERIFY(m_harness->findByName("promptField"));
        QVERIFY(m_harness->findByText("old"));
        // The typed text replaces the "old" the field started with, and the check mark shows that
        // characters beyond ASCII come through.
        QVERIFY(m_harness->typeText(m_harness->findByName("promptField"), "Room 12 ✓"));
        QVERIFY(m_harness->clickText("Save"));
        QTRY_COMPARE(typed->resumed, 1);
        QCOMPARE(typed->value, std::optional<QString>("Room 12 ✓"));

        auto cancelled = watch(m_services->promptText("Notes", "Note", "old", "Save"));
        QVERIFY(m_harness->clickText("Cancel"));
        QTRY_COMPARE(cancelled->resumed, 1);
        // Cancelling gives no value, neither the initial text nor an empty string, so the caller
        // can tell it from a saved empty note.
        QCOMPARE(cancelled->value, std::nullopt);

        bool alerted = false;
        // An alert has no answer to record, so a small coroutine sets a flag once it is dismissed.
        // It takes references as parameters instead of capturing them: the lambda is a temporary
        // that is gone while the coroutine still waits, and its captures would go with it.
        [](QmlUiServices &services, bool &done) -> QCoro::Task<> {
            co_await services.alert("Scan Result", "No asset found with QR code:\nX-1", "OK");
            done = true;
        }(*m_services, alerted);
        QVERIFY(m_harness->clickText("OK"));
        QTRY_VERIFY(alerted);
    }

    void messagesShowTheirToneAndHide_data()
    {
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("success") << Tone::Success << QColor("#2E7D32");
        QTest::newRow("warning") << Tone::Warning << QColor("#F57C00");
        QTest::newRow("caution") << Tone::Caution << QColor("#E65100");
        QTest::newRow("error") << Tone::Error << QColor("#C62828");
        QTest::newRow("info") << Tone::Info << QColor("#323232");
    }

    void messagesShowTheirToneAndHide()
    {
        QFETCH(Tone, tone);
        QFETCH(QColor, colour);
        startRoot();
        // A named bar exists only while a message is shown, so this first search must find
        // nothing.
        QQuickItem *bar = m_harness->findByName("snackBar");
        QVERIFY(!bar);
        ui().showMessage("Long message", Tone::Info, 0);
        // The newer message takes over at once instead of queueing, and its own duration of 40
        // decides when the bar goes.
        ui().showMessage("Tag written", tone, 40); // replaces the first one
        QTRY_VERIFY((bar = m_harness->findByName("snackBar")));
        QCOMPARE(bar->property("color").value<QColor>(), colour);
        QVERIFY(m_harness->findByText("Tag written"));
        QVERIFY(!m_harness->findByText("Long message"));
        QTRY_VERIFY(!m_harness->findByName("snackBar"));
    }

    void messageActionRunsOnceAndHides()
    {
        startRoot();
        int runs = 0;
        ui().showMessage("Camera permission permanently denied.", Tone::Error, 0, "Settings",
                         [&runs] { ++runs; });
        QVERIFY(m_harness->clickText("Settings"));
        // Checked without a wait: the action has run by the time the click returns.
        QCOMPARE(runs, 1);
        QTRY_VERIFY(!m_harness->findByName("snackBar"));
        // Triggering the message again after it was hidden must not run the action a second time.
        m_services->message()->triggerAction();
        QCOMPARE(runs, 1);
    }

    void overlayModelStaysConsistent()
    {
        m_services = std::make_unique<QmlUiServices>();
        // Attached while the model is still empty, so it checks every insertion and removal that
        // follows and reports a broken one as a test failure.
        QAbstractItemModelTester tester(m_services->overlays(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_harness = std::make_unique<PageHarness>();
        QVERIFY(m_harness->loadRoot(m_services.get()));
        auto sheet = watch(m_services->showSheet(new PlaceholderScreen("Sheet")));
        auto question = watch(m_services->confirm("Q", "Sure?", "Yes", "No", false));
        auto progress = new ProgressScreen("Generating tag code from server...");
        watch(m_services->showDialog(progress));
        QCOMPARE(m_services->overlays()->count(), 3);
        QTRY_VERIFY(m_harness->findByText("Generating tag code from server..."));
        // Back still returns true: the dialog swallows the request, so it does not reach the
        // question underneath.
        QVERIFY(m_services->back()); // the progress dialog cannot be dismissed
        QVERIFY(m_services->isTopmost(progress));
        // What the user cannot dismiss, code still can, by popping the screen itself.
        m_services->pop(progress);
        QVERIFY(m_services->back()); // dismisses the question
        QTRY_COMPARE(question->resumed, 1);
        QVERIFY(m_services->back()); // and the sheet
        QTRY_COMPARE(sheet->resumed, 1);
        QTRY_COMPARE(m_services->overlays()->count(), 0);
    }
};

QTEST_MAIN(TstUiFoundation)
#include "tst_ui_foundation.moc"
