/*
 * Submits checkout reports from a sweep screen without rendering it, and checks both ends: the
 * request a scripted server recorded, and the messages, pops and error text on the screen's side.
 * A test scripts the reply, signs in against the server's address, opens an inspection through the
 * rig and awaits the action that submitReport returns. A sealed report pops the page with a
 * success message, whereas a refused one leaves the page open with its entries. Rig and sandbox
 * are renewed for each test, and the client limits are put back after it.
 */
#include "core/rfid_service.h"
#include "ui/checkout_test_data.h"

#include <QtTest>

using namespace CheckoutTestData;
using namespace std::chrono_literals;

// Lets the data table carry a scripted reply as a column, since addColumn and QFETCH pass values
// through Qt's meta-type system.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kSubmit = QStringLiteral("/api/checkout/submit");
const QString kSealed = QStringLiteral("Inspection report submitted and sealed successfully!");

} // namespace

// Sending a checkout report: what goes to the server, and what the user sees when it is refused, slow,
// unreachable or answers nonsense.
class TestCheckoutReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_sandbox.reset();
        m_rig = std::make_unique<CheckoutRig>();
    }

    void cleanup()
    {
        m_rig.reset();
        // The limits are static and outlast the rig; the short head limit set in outcomes() would
        // otherwise carry over to the tests after it.
        ApiClient::resetLimits();
    }

    void untouchedItemsAreReportedPresent()
    {
        m_rig->server.on("POST", kSubmit, ScriptedResponse::json(QJsonObject{{"success", true}}));
        CheckoutRig::signIn(m_rig->server.baseUrl());
        // Asset a is listed twice and never touched, b comes with a status and a note. The report
        // has to hold a once, as Present with empty notes, and b unchanged.
        CheckoutSweepScreen *screen = m_rig->open(
            inspection({item("a", "E2A"), item("b", QJsonValue::Null, "Missing", "gone"), item("a", "E2A")}));
        // The blanks at both ends must be gone from the notes in the report.
        screen->setGeneralNotes("  Handed over  ");
        CheckoutRig::await(screen->submitReport());

        QCOMPARE(m_rig->server.requestCount(), 1);
        const RecordedRequest sent = m_rig->server.lastRequest();
        QCOMPARE(sent.header("Authorization"), QString("Bearer token-1"));
        const QJsonObject expected{
            {"inspection_id", "chk-1"},
            {"items", QJsonArray{QJsonObject{{"assetId", "a"}, {"status", "Present"}, {"notes", ""}},
                                 QJsonObject{{"assetId", "b"}, {"status", "Missing"}, {"notes", "gone"}}}},
            {"notes", "Handed over"}};
        QCOMPARE(sent.json().toObject(), expected);
        QCOMPARE(m_rig->ui->lastMessage().text, kSealed);
        QVERIFY(m_rig->ui->lastMessage().tone == Tone::Success);
        QCOMPARE(m_rig->ui->lastMessage().durationMs, 4000);
        QCOMPARE(m_rig->ui->pops().size(), 1);
        // The page hands true back to the page below it as its result.
        QCOMPARE(m_rig->ui->pops().first().second, QVariant(true));
    }

    void outcomes_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QString>("error"); // empty: sealed
        // The status code alone decides: an empty 204 and a 200 with HTML in place of JSON both
        // count as sealed.
        QTest::newRow("accepted, empty reply") << ScriptedResponse::empty(204) << "";
        QTest::newRow("accepted, reply not JSON") << ScriptedResponse::text(200, "<html>ok</html>") << "";
        QTest::newRow("refused 422") << ScriptedResponse::json(QJsonObject{{"error", "Room is locked"}}, 422)
                                     << "Failed to submit: ApiException(422): Room is locked";
        // The quotation marks inside the server's text have to reach the user unchanged.
        QTest::newRow("already sealed 409")
            << ScriptedResponse::json(QJsonObject{{"error", "Inspection \"chk-1\" was already sealed"}}, 409)
            << "Failed to submit: ApiException(409): Inspection \"chk-1\" was already sealed";
        QTest::newRow("server error text")
            << ScriptedResponse::text(500, "boom") << "Failed to submit: ApiException(500): HTTP 500: boom";
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
        // Far longer than the 300 ms that outcomes() allows for the head of a reply, so the client
        // gives up first. The 408 in the expected text is its own, as the server was scripted to
        // accept.
        slow.delayBeforeHead = 2s;
        QTest::newRow("times out") << slow << "Failed to submit: ApiException(408): Request timed out";
    }

    void outcomes()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(QString, error);
        // Starts from the current limits and changes just one, so the others keep their values.
        ApiClient::Limits limits = ApiClient::limits();
        limits.head = 300ms;
        ApiClient::setLimits(limits);
        m_rig->server.on("POST", kSubmit, response);
        CheckoutRig::signIn(m_rig->server.baseUrl());
        CheckoutSweepScreen *screen = m_rig->open(inspection({item("a", "E2A")}));
        // Entered before sending, so that the refused rows can check that a failure does not throw
        // the input away.
        screen->setItemStatus("a", "Damaged");
        screen->setItemNotes("a", "cracked");
        CheckoutRig::await(screen->submitReport());

        if (error.isEmpty()) {
            QCOMPARE(m_rig->ui->lastMessage().text, kSealed);
            QCOMPARE(m_rig->ui->pops().size(), 1);
            return;
        }
        // The screen must leave the submitting state, or the user could not try again.
        QVERIFY(!screen->submitting());
        QCOMPARE(screen->errorMessage(), error);
        QCOMPARE(m_rig->ui->lastMessage().text, error);
        QVERIFY(m_rig->ui->pops().isEmpty());
        // Everything entered stays for another attempt.
        QCOMPARE(screen->inspection().status("a"), QString("Damaged"));
        QCOMPARE(screen->inspection().notes("a"), QString("cracked"));
    }

    void withoutCredentials()
    {
        // No signIn() call comes before this, which is what makes the credentials missing.
        CheckoutSweepScreen *screen = m_rig->open(inspection({item("a", "E2A")}));
        CheckoutRig::await(screen->submitReport());
        QCOMPARE(screen->errorMessage(), QString("Failed to submit: Credentials missing"));
        QVERIFY(m_rig->ui->pops().isEmpty());
    }

    void unreachableServer()
    {
        CheckoutRig::signIn("http://127.0.0.1:" + QString::number(TestHttpServer::unusedPort()));
        CheckoutSweepScreen *screen = m_rig->open(inspection({item("a", "E2A")}));
        CheckoutRig::await(screen->submitReport());
        // Only the prefix is compared, because the rest is the network error's own text.
        QVERIFY2(screen->errorMessage().startsWith("Failed to submit: "), qPrintable(screen->errorMessage()));
        QVERIFY(!screen->submitting());
    }

    void doubleTapSendsOneReport()
    {
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
        // Keeps the first report under way while the second tap comes.
        slow.delayBeforeHead = 200ms;
        m_rig->server.on("POST", kSubmit, slow);
        CheckoutRig::signIn(m_rig->server.baseUrl());
        CheckoutSweepScreen *screen = m_rig->open(inspection({item("a", "E2A")}));
        const ScreenAction first = screen->submitReport();
        // The flag is already set when submitReport returns, before the event loop runs again, so
        // a second tap finds it set.
        QVERIFY(screen->submitting());
        const ScreenAction second = screen->submitReport();
        // The second action has to finish as well, though it sends nothing. The counts are read
        // after both are done.
        CheckoutRig::await(second);
        CheckoutRig::await(first);
        QCOMPARE(m_rig->server.requestCount(), 1);
        QCOMPARE(m_rig->ui->pops().size(), 1);
    }

    void leavingWhileItIsSent()
    {
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
        slow.delayBeforeHead = 200ms;
        m_rig->server.on("POST", kSubmit, slow);
        CheckoutRig::signIn(m_rig->server.baseUrl());
        CheckoutSweepScreen *screen = m_rig->open(inspection({item("a", "E2A")}));
        // The action is held by the test and awaited after the screen is deleted, so finishing it
        // must not depend on the screen still being there.
        const ScreenAction sending = screen->submitReport();
        screen->notifyClosed();
        delete screen;
        CheckoutRig::await(sending);
        // The report still went; the page that is gone shows nothing of it.
        QCOMPARE(m_rig->server.requestCount(), 1);
        QVERIFY(m_rig->ui->messages().isEmpty());
        QVERIFY(m_rig->ui->pops().isEmpty());
    }

private:
    AppSandbox m_sandbox;
    std::unique_ptr<CheckoutRig> m_rig;
};

QTEST_MAIN(TestCheckoutReport)
#include "tst_checkout_report.moc"
