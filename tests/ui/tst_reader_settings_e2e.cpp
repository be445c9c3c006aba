// The settings tab end to end: the reference server, the real root view signed in and synced, the
// simulated reader, the TCP bridge switched on from the tab and used over loopback, and the database reset
// that lands on the first screen with the server address still stored.
#include "core/connectivity_service.h"
#include "core/database.h"
#include "core/rfid_service.h"
#include "core/rfid_tcp_bridge.h"
#include "core/settings_service.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/fake_connectivity_monitor.h"
#include "test_client.h"

#include <QHostAddress>
#include <QQuickItem>
#include <QTcpSocket>
#include <QTest>
#include <memory>

namespace {
const QString kPassword = QStringLiteral("field-demo-pass");
const QString kTag = QStringLiteral("000100020003000400000001");
} // namespace

class TestReaderSettingsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void bridgeAndResetFromTheSettingsTab()
    {
        AppSandbox sandbox;
        sandbox.reset();
        auto monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        auto reader = std::make_shared<SimulatedReader>();
        reader->setRoundInterval(10);
        reader->addTag(kTag, -45);
        ReaderChannel::install(reader);
        RfidTcpBridge::setPort(0);

        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 60;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));

        AppRun run(QSize(520, 1500));
        QVERIFY(run.start());
        QVERIFY(run.harness.waitForText("Server Setup"));
        QVERIFY(run.harness.typeText(run.harness.findByName("serverUrlField"), server->baseUrl()));
        QVERIFY(run.harness.clickName("connectButton"));
        QTRY_COMPARE_WITH_TIMEOUT(run.services.rootRoute(), QStringLiteral("/login"), 10000);
        QVERIFY(run.signIn("technician@demo.test", kPassword));
        QTRY_COMPARE_WITH_TIMEOUT(run.services.rootRoute(), QStringLiteral("/home"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(AppState::instance().syncStatus().lastSync.has_value(), 30000);
        AppDatabase &db = AppDatabase::instance();
        QVERIFY(db.queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toInt() > 0);

        // The fourth tab is the settings tab, with the stored server and the reader behind it.
        QVERIFY(run.harness.clickName("tab3"));
        QVERIFY(run.harness.waitForText("Reader Settings"));
        QVERIFY(run.harness.waitForText(server->baseUrl()));
        QVERIFY(!RfidTcpBridge::isRunning());

        // The bridge, switched on here, answers a peer on the loopback.
        QVERIFY(run.harness.clickName("bridgeSwitch"));
        QTRY_VERIFY(RfidTcpBridge::isRunning());
        QVERIFY(run.harness.findByName("bridgeWarning"));
        QTcpSocket peer;
        QByteArray reply;
        bool closed = false;
        QObject::connect(&peer, &QTcpSocket::readyRead, &peer, [&] { reply += peer.readAll(); });
        QObject::connect(&peer, &QTcpSocket::disconnected, &peer, [&] { closed = true; });
        peer.connectToHost(QHostAddress::LocalHost, RfidTcpBridge::port());
        QTRY_COMPARE(peer.state(), QAbstractSocket::ConnectedState);
        peer.write("SCAN\n");
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QCOMPARE(reply, (kTag + "\n").toUtf8());
        QVERIFY(run.harness.clickName("bridgeSwitch"));
        QTRY_VERIFY(!RfidTcpBridge::isRunning());

        // The reset asks first, then leaves for the first screen, which offers the stored address again.
        QVERIFY(run.harness.clickName("resetButton"));
        QVERIFY(run.harness.waitForText("Reset Database?"));
        QVERIFY(run.harness.saveScreenshot("reader-settings-reset.png"));
        QVERIFY(run.harness.clickText("Reset"));
        QTRY_COMPARE_WITH_TIMEOUT(run.services.rootRoute(), QStringLiteral("/server-url"), 10000);
        QVERIFY(run.harness.waitForText("Server Setup"));
        QTRY_COMPARE(run.harness.findByName("serverUrlField")->property("text").toString(),
                     server->baseUrl());
        QCOMPARE(await(SettingsService::getServerUrl()), std::optional<QString>(server->baseUrl()));
        QCOMPARE(await(SettingsService::getToken()), std::nullopt);
        QCOMPARE(await(SettingsService::getLastSync()), std::nullopt);
        QCOMPARE(db.queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toInt(), 0);
        QVERIFY(!AppState::instance().isAuthenticated());

        // Connecting again with the offered address leads back to the login.
        QVERIFY(run.harness.clickName("connectButton"));
        QTRY_COMPARE_WITH_TIMEOUT(run.services.rootRoute(), QStringLiteral("/login"), 10000);
        ReaderChannel::install(nullptr);
    }
};

QTEST_MAIN(TestReaderSettingsEndToEnd)
#include "tst_reader_settings_e2e.moc"
