// Re-tagging end to end: the reference server's register, the real root view signed in and synced,
// the simulated reader holding the old tag, the drawer's "Re-tag Asset", a replacement code issued by
// the server (or built on the device while the server is down), the write, and the queued "retag" row
// reaching the server with the new code.
#include "core/database.h"
#include "core/epc_codec.h"
#include "features/retag/retag_screen.h"
#include "providers/app_state.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/reader_rig.h"
#include "support/register_run.h"
#include "test_client.h"

#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

const QString kPassword = QStringLiteral("field-demo-pass");
// Server-issued asset numbers start above this one.
constexpr qint64 kFirstIssuedNumber = 50000000;

int unsyncedRecords()
{
    return AppDatabase::instance()
        .queryOne("SELECT COUNT(*) AS n FROM offline_sweeps WHERE synced = 0")
        ->value("n")
        .toInt();
}

// The records the server received for the asset.
QList<QJsonObject> sentFor(Store &store, const QString &assetId)
{
    QList<QJsonObject> records;
    for (const QJsonObject &record : store.uploadedSweeps())
        if (record.value("asset_id").toString() == assetId) records << record;
    return records;
}

} // namespace

class TestRetagEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        m_rig.emplace();
        m_rig->reader->setConnected(true);
    }

    void cleanup() { m_rig.reset(); }

    void retagReachesTheServer_data()
    {
        QTest::addColumn<bool>("serverDown");
        QTest::newRow("code issued by the server") << false;
        QTest::newRow("server down: code built on the device") << true;
    }

    void retagReachesTheServer()
    {
        QFETCH(bool, serverDown);
        TestClient::ServerFixture server;
        AppRun run(QSize(480, 900));
        QString error;
        QVERIFY2(startWithRegister(server, run, 60, kPassword, &error), qPrintable(error));
        const std::optional<UserRecord> technician = server->store().findUserByLogin("technician@demo.test");
        QVERIFY(technician);

        // An asset whose tag carries a code of its place: the handheld holds that tag.
        const std::optional<QVariantMap> asset = AppDatabase::instance().queryOne(
            "SELECT * FROM assets WHERE LENGTH(rfid_tag) = 24 AND rfid_tag NOT GLOB '*[^0-9]*' ORDER BY name "
            "LIMIT 1");
        QVERIFY(asset);
        const QString assetId = asset->value("id").toString();
        const QString oldTag = asset->value("rfid_tag").toString().trimmed();
        const std::optional<DecodedEpc> oldCode = EpcCodec::decode(oldTag);
        QVERIFY(oldCode);
        m_rig->reader->addTag(oldTag, -45);

        QVERIFY(run.harness.clickName("drawerButton"));
        QVERIFY(run.harness.clickName("drawer_retag"));
        QVERIFY(run.harness.waitForText("Scan the old / damaged tag", 10000));
        QVERIFY(run.harness.clickText("Scan Old Tag"));
        QVERIFY(run.harness.waitForText("Asset: " + asset->value("name").toString(), 10000));
        QVERIFY(run.harness.findByText(oldCode->hyphenated));
        QTRY_VERIFY(!m_rig->reader->isScanning());
        QVERIFY(run.harness.clickText("Lost / Missing"));

        if (serverDown) server->stop();
        QVERIFY(run.harness.clickText("Generate Replacement Code"));
        QVERIFY(run.harness.waitForText("New Code", 20000));
        QQuickItem *codeLabel = run.harness.findByName("newCode");
        QVERIFY(codeLabel);
        const QString newCode = codeLabel->property("text").toString();
        const std::optional<DecodedEpc> decoded = EpcCodec::decode(newCode);
        QVERIFY2(decoded, qPrintable(newCode));
        QCOMPARE(newCode.left(16), oldTag.left(16)); // the same place and category
        if (serverDown)
            QVERIFY(decoded->assetNumber >= 1 && decoded->assetNumber <= 99999999);
        else
            QVERIFY(decoded->assetNumber > kFirstIssuedNumber);
        QVERIFY(newCode != oldTag);

        // A blank tag laid on the reader answers the write.
        m_rig->reader->addTag(QStringLiteral("E28011700000000000000000"), -30);
        QVERIFY(run.harness.clickText("Write & Verify"));
        QVERIFY(run.harness.waitForText("Tag written successfully!", 10000));
        QVERIFY(m_rig->reader->tagsInRange().contains(newCode));
        QVERIFY(run.harness.clickText("Confirm — Tag Replaced"));
        QVERIFY(run.harness.waitForText("Re-tag Complete", 10000));
        QVERIFY(run.harness.saveScreenshot(serverDown ? "retag-e2e-done-offline.png" : "retag-e2e-done.png"));

        const QVariantMap stored =
            *AppDatabase::instance().queryOne("SELECT rfid_tag, status FROM assets WHERE id = ?", {assetId});
        QCOMPARE(stored.value("rfid_tag").toString(), newCode);
        QCOMPARE(stored.value("status").toString(), QString("Active"));
        const QList<QVariantMap> rows = AppDatabase::instance().query(
            "SELECT id, rfid_tag FROM offline_sweeps WHERE asset_id = ?", {assetId});
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.constFirst().value("id").toString().startsWith("retag-"));
        QVERIFY(rows.constFirst().value("id").toString().endsWith("-" + assetId.left(8)));

        if (serverDown) {
            // The row waits in the queue until the server answers again; "Sync now" on the home screen.
            QCOMPARE(unsyncedRecords(), 1);
            QVERIFY2(server.restart(&error), qPrintable(error));
            QCOMPARE(server->store().uploadedSweeps().size(), 0);
            QVERIFY(run.harness.clickName("backButton"));
            QVERIFY(run.harness.clickName("syncButton"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(unsyncedRecords(), 0, 20000);
        const QList<QJsonObject> sent = sentFor(server->store(), assetId);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.constFirst().value("rfid_tag").toString(), newCode);
        QCOMPARE(sent.constFirst().value("scanned_by").toString(), technician->id);
        QCOMPARE(sent.constFirst().value("space_id").toString(), asset->value("space_id").toString());
        QCOMPARE(sent.constFirst().value("unassign_tag"), QJsonValue(false));
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    std::optional<ReaderRig> m_rig;
};

QTEST_MAIN(TestRetagEndToEnd)
#include "tst_retag_e2e.moc"
