/*
 * Loads the login page in a window, bound to a real LoginScreen, and drives it with typed text,
 * clicks and key presses. What is typed must reach the controller, and the controller's error and
 * busy state must show on the page. Sign-in requests go to a scripted HTTP server, while
 * navigation ends in a fake service that only records routes, so the page stays usable after a
 * successful sign-in. Server, fake services and screen are made anew for each test.
 */
#include "features/login/login_screen.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "support/scripted_login.h"
#include "support/test_http_server.h"

#include <QPointer>
#include <QQuickItem>
#include <QtTest>

// The login view bound to its controller: what it shows and how it drives the controller.
class TestLoginPage : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_server = std::make_unique<TestHttpServer>();
        AppState::instance().setServerUrl(m_server->baseUrl());
        m_ui = std::make_unique<FakeUiServices>();
        // Made last, when the server address and the fake services it will use are in place.
        m_screen = new LoginScreen;
    }

    // The screen goes first, while the services and the server it may still use exist.
    void cleanup()
    {
        delete m_screen;
        m_ui.reset();
        m_server.reset();
    }

    void pageShowsItsParts()
    {
        PageHarness harness;
        QVERIFY(harness.loadPage("LoginPage", m_screen));
        for (const char *text : {"Login", "V.E.L.Q.U.I.N.", "Email", "Password", "Sign In", "Change Server"})
            QVERIFY2(harness.waitForText(text), text);
        QVERIFY(harness.findByName("signInButton"));
        QVERIFY(harness.saveScreenshot("login-page.png"));
    }

    void pageDrivesTheController()
    {
        serveLogin(*m_server, {"u-1", "jo@site.test", "jo", "technician", {"technician"}, "pw"});
        PageHarness harness;
        QVERIFY(harness.loadPage("LoginPage", m_screen));
        QQuickItem *email = harness.findByName("emailField");
        QQuickItem *password = harness.findByName("passwordField");
        QVERIFY(email && password);

        QVERIFY(harness.typeText(email, "jo@site.test"));
        QCOMPARE(m_screen->identifier(), QString("jo@site.test"));
        // The password is still empty, so the controller must refuse by itself; the request count
        // of zero below confirms that nothing was sent.
        QVERIFY(harness.clickText("Sign In"));
        QQuickItem *error = harness.waitForText("Enter email and password");
        QVERIFY(error);
        QVERIFY2(password->isAncestorOf(error), "the error belongs under the password field");
        QVERIFY(harness.saveScreenshot("login-page-error.png"));
        QCOMPARE(m_server->requestCount(), 0);

        // Enter in the e-mail field moves on to the password; Enter there signs in.
        QVERIFY(harness.typeText(email, "jo@site.test"));
        QTest::keyClick(harness.window(), Qt::Key_Return);
        // The named item is a wrapper around the real input, which its "field" property holds.
        // Keyboard focus lands on that inner item, so it is the one to check.
        auto *passwordInput = qobject_cast<QQuickItem *>(password->property("field").value<QObject *>());
        QVERIFY(passwordInput);
        QTRY_VERIFY(passwordInput->hasActiveFocus());
        QVERIFY(harness.typeText(password, "pw"));
        QCOMPARE(m_screen->password(), QString("pw"));
        QTest::keyClick(harness.window(), Qt::Key_Return);
        QTRY_COMPARE(m_ui->replacedRoutes(), QStringList{"/home"});
        QTRY_VERIFY(!harness.findByText("Enter email and password"));

        // Works after the sign-in because the fake recorded "/home" without leaving the page.
        QVERIFY(harness.clickText("Change Server"));
        QCOMPARE(m_ui->pushedRoutes(), QStringList{"/server-url"});
    }

    void pageShowsProgressWhileSigningIn()
    {
        // The 400 ms delay keeps the sign-in under way long enough to see the busy indicator and
        // the two disabled buttons.
        serveLogin(*m_server, {"u-1", "jo@site.test", "jo", "technician", {"technician"}, "pw"},
                   std::chrono::milliseconds(400));
        PageHarness harness;
        QVERIFY(harness.loadPage("LoginPage", m_screen));
        m_screen->setIdentifier("jo@site.test");
        m_screen->setPassword("pw");
        QVERIFY(harness.clickName("signInButton"));
        QTRY_VERIFY(harness.findByName("buttonBusy"));
        QVERIFY(!harness.findByName("signInButton")->isEnabled());
        QVERIFY(!harness.findByName("changeServerButton")->isEnabled());
        QTRY_COMPARE(m_ui->replacedRoutes(), QStringList{"/home"});
        // Polled separately because loading may end a little after the route has been replaced.
        QTRY_VERIFY(!m_screen->loading());
    }

private:

    AppSandbox m_sandbox;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<FakeUiServices> m_ui;
    QPointer<LoginScreen> m_screen;
};

QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
