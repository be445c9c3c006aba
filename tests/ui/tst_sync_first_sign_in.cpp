// The first start of the home screen after signing in, online, against the reference server: the
// reconnect sync and the start-up sync share one pull of the whole register, whose count the app bar
// shows. The server's own request log is counted.
#include "core/connectivity_service.h"
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "features/home/velquin_home.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "test_client.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QtTest>
#include <atomic>

namespace {

const QString kPassword = QStringLiteral("first-sign-in-pass");
const QString kUser = QStringLiteral("technician");

// The server logs every request it answered as "METHOD PATH STATUS" on its own threads.
std::atomic<int> g_pullRequests{0};
QtMessageHandler g_previousHandler = nullptr;

void countServerRequests(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "velquin.devserver") == 0) {
        if (message.startsWith(QLatin1String("GET /api/sync/mobile-pull "))) ++g_pullRequests;
        return;
    }
    g_previousHandler(type, context, message);
}

} // namespace

class TestSyncFirstSignIn : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    TestClient::ServerFixture m_server;

    // The pages of this user's whole register, walked the way the app pulls it.
    int registerPages() const
    {
        const QString base = "/api/sync/mobile-pull?assigned_to=" + m_server.userId(kUser);
        int pages = 0;
        QString cursor;
        while (true) {
            const QString path =
                cursor.isEmpty() ? base : base + "&cursor=" + QUrl::toPercentEncoding(cursor);
            const QJsonObject page = m_server.get(kUser, path).json();
            if (!page.contains("hasMore") || ++pages > 100) return -1;
            if (!page.value("hasMore").toBool()) return pages;
            cursor = page.value("serverTimestamp").toString();
        }
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("velquin.devserver.info=true"));
        g_previousHandler = qInstallMessageHandler(countServerRequests);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void onlineStartPullsTheRegisterOnce()
    {
        m_sandbox.reset();
        FakeUiServices ui;
        auto monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        ReaderChannel::install(std::make_shared<SimulatedReader>());
        ServerOptions options = TestClient::demoOptions("first-sign-in", kPassword, 240);
        options.pageSize = 50;
        QString error;
        QVERIFY2(m_server.start(options, {kUser}, &error), qPrintable(error));

        // Signed in, as the login screen leaves it: no last-pull time yet.
        const QString userId = m_server.userId(kUser);
        QVERIFY(runToEnd(SettingsService::setServerUrl(m_server->baseUrl())));
        QVERIFY(runToEnd(SettingsService::setToken(m_server.token(kUser))));
        QVERIFY(runToEnd(SettingsService::saveUser(userId, kUser, "technician", {"technician"})));
        AppState::instance().setServerUrl(m_server->baseUrl());
        AppState::instance().setAuthState(
            AuthState::authenticated(m_server.token(kUser), userId, kUser, "technician", {"technician"}));
        AppState::instance().setSyncStatus(SyncStatus{});
        g_pullRequests = 0;

        VelquinHome home;
        // Shown while the app bar shows its progress circle, or not.
        QStringList progress;
        bool hiddenProgress = false;
        connect(&home, &VelquinHome::progressTextChanged, this, [&] {
            if (home.progressText().isEmpty()) return;
            progress << home.progressText();
            hiddenProgress = hiddenProgress || !home.syncing();
        });
        home.start(); // as the view does after its first frame

        QTRY_VERIFY_WITH_TIMEOUT(AppState::instance().syncStatus().lastSync.has_value(), 30000);
        QTRY_VERIFY(!SyncRunner::instance().isRunning());
        const int pullRequests = g_pullRequests;
        QVERIFY(!home.syncing());
        QVERIFY(home.progressText().isEmpty());
        QVERIFY(!home.lastSyncTime().isEmpty());
        QCOMPARE(AppDatabase::instance().queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toInt(),
                 240);

        // One pull from scratch, no second one and no staleness check.
        const int pages = registerPages();
        QVERIFY(pages > 1);
        QCOMPARE(pullRequests, pages);
        QVERIFY2(progress.size() >= pages, qPrintable(progress.join(", ")));
        QCOMPARE(progress.first(), QStringLiteral("50 assets"));
        QCOMPARE(progress.last(), QStringLiteral("240 assets"));
        QVERIFY(!hiddenProgress);

        ReaderChannel::install(nullptr);
        m_server.stop();
    }
};

QTEST_MAIN(TestSyncFirstSignIn)
#include "tst_sync_first_sign_in.moc"
