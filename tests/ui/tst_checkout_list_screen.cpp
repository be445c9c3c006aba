/*
 * Tests the checkout list controller against a scripted HTTP server. Creating the screen starts
 * the fetch, so a test scripts the response and signs in first, then opens the screen and reads
 * its cards or its error message. Opening an inspection shows a sweep screen on the fake UI, and
 * the result that screen is completed with decides whether the list is fetched again. Requests are
 * counted on the server, which shows both a fetch that happened and one that must not.
 */
#include "features/checkout/checkout_list_screen.h"
#include "ui/checkout_test_data.h"

#include <QtTest>

using namespace CheckoutTestData;

// Lets a scripted response be a column of the test data. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kList = QStringLiteral("/api/checkout/inspections");

} // namespace

// The list of checkout inspections: fetching it, its failures, its cards and opening one.
class TestCheckoutListScreen : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_rig = std::make_unique<CheckoutRig>();
    }

    void cleanup()
    {
        // The screen goes before the rig it talks to. If a test has deleted it already, the
        // pointer is null and the delete does nothing.
        delete m_list.data();
        m_rig.reset();
    }

    void loadsTheUsersInspections()
    {
        QJsonObject nameless = inspection({});
        nameless.insert("space", QJsonObject{{"name", QJsonValue::Null}, {"floor", QJsonValue::Null}});
        // Three entries give two cards: the plain string is no inspection and is skipped without
        // failing the rest.
        m_rig->server.on("GET", kList,
                         ScriptedResponse::json(QJsonArray{inspection({item("a", "E2A"), item("b", "E2B")}),
                                                           "not an inspection", nameless}));
        CheckoutRig::signIn(m_rig->server.baseUrl(), "user-42");
        CheckoutListScreen *list = open();
        QCOMPARE(list->errorMessage(), QString());
        QCOMPARE(m_rig->server.lastRequest().param("assigned_to"), QString("user-42"));
        QCOMPARE(m_rig->server.lastRequest().header("Authorization"), QString("Bearer token-1"));
        QCOMPARE(list->title(), QString("Checkout Inspections"));
        QCOMPARE(list->cards().size(), 2);
        QCOMPARE(list->cards().at(0).toMap(), (QVariantMap{{"title", "Room 101"},
                                                           {"place", "HQ • Ground"},
                                                           {"expected", "2 expected assets to verify"}}));
        // A null name falls back to Unknown Room, while missing building and floor leave just the
        // separator between them.
        QCOMPARE(list->cards().at(1).toMap(), (QVariantMap{{"title", "Unknown Room"},
                                                           {"place", " • "},
                                                           {"expected", "0 expected assets to verify"}}));
    }

    void failures_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QString>("error");
        // Valid JSON of the wrong shape: an object where a list is expected. It has its own
        // message, apart from the failed requests below.
        QTest::newRow("not a list") << ScriptedResponse::json(QJsonObject{{"items", QJsonArray{}}})
                                    << "Invalid response format";
        QTest::newRow("malformed JSON")
            << ScriptedResponse::text(200, "[{\"id\":") << "Failed to load inspections: FormatException: ";
        QTest::newRow("unauthorized") << ScriptedResponse::json(QJsonObject{{"error", "Unauthorized"}}, 401)
                                      << "Failed to load inspections: ApiException(401): Unauthorized";
    }

    void failures()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(QString, error);
        m_rig->server.on("GET", kList, response);
        CheckoutRig::signIn(m_rig->server.baseUrl());
        CheckoutListScreen *list = open();
        // Compared by its beginning, because the malformed case ends in details from the parser
        // that are not fixed here.
        QVERIFY2(list->errorMessage().startsWith(error), qPrintable(list->errorMessage()));
        QVERIFY(list->cards().isEmpty());
    }

    void withoutLogin()
    {
        // No sign-in comes first, so the screen must stop at the missing details and send no
        // request.
        CheckoutListScreen *list = open();
        QCOMPARE(list->errorMessage(), QString("Auth details missing. Please log in again."));
        QCOMPARE(m_rig->server.requestCount(), 0);
    }

    void sealedInspectionReloadsTheList()
    {
        m_rig->server.on("GET", kList, ScriptedResponse::json(QJsonArray{inspection({item("a", "E2A")})}));
        CheckoutRig::signIn(m_rig->server.baseUrl());
        CheckoutListScreen *list = open();
        // A second tap while the first opens runs the room once.
        list->openInspection(0);
        list->openInspection(0);
        QCOMPARE(m_rig->ui->openScreens("page").size(), 1);
        auto *sweep = m_rig->ui->lastShownAs<CheckoutSweepScreen>();
        QVERIFY(sweep);
        QCOMPARE(sweep->inspection().id(), QString("chk-1"));
        // Counting starts afresh, so the single request expected below is the reload and not the
        // first fetch.
        m_rig->server.clearRequests();

        // Completing with true stands for a sealed report, which is what makes the list fetch
        // again.
        m_rig->ui->complete(sweep, true);
        QTRY_COMPARE(m_rig->server.requestCount(), 1);
        QTRY_VERIFY(!list->loading());
        // Backing out without a report leaves the list as it is.
        list->openInspection(0);
        m_rig->ui->complete(m_rig->ui->lastShownAs<CheckoutSweepScreen>(), QVariant());
        // A reload would start late if at all, so the count is checked after a short wait; it is
        // still the 1 from before.
        QTest::qWait(50);
        QCOMPARE(m_rig->server.requestCount(), 1);
    }

    void leavingWhileItLoads()
    {
        ScriptedResponse slow = ScriptedResponse::json(QJsonArray{});
        // Holds the answer back for 200 ms, so the screen is left with its request under way.
        slow.delayBeforeHead = std::chrono::milliseconds(200);
        m_rig->server.on("GET", kList, slow);
        CheckoutRig::signIn(m_rig->server.baseUrl());
        // Made directly, since open() would wait until the loading is over.
        m_list = new CheckoutListScreen;
        QTRY_COMPARE(m_rig->server.requestCount(), 1);
        m_list->notifyClosed();
        delete m_list.data();
        // Waits past the 200 ms, so an answer that comes after the screen is gone has its chance
        // to do harm or show a message.
        QTest::qWait(400);
        QVERIFY(m_rig->ui->messages().isEmpty());
    }

private:
    CheckoutListScreen *open()
    {
        m_list = new CheckoutListScreen;
        // QTRY_VERIFY returns without a value when it fails, which does not compile in a function
        // that returns a pointer; the lambda gives it a void function to leave. After a timeout
        // the screen is still returned.
        [this] { QTRY_VERIFY(!m_list->loading()); }();
        return m_list;
    }

    AppSandbox m_sandbox;
    std::unique_ptr<CheckoutRig> m_rig;
    QPointer<CheckoutListScreen> m_list;
};

QTEST_MAIN(TestCheckoutListScreen)
#include "tst_checkout_list_screen.moc"
