// The Scan tab end to end: the reference server's register synced into the real root view, the
// simulated reader answering with tags of registered assets and one of none, the names on the list,
// the tag's sheet linking that tag to an untagged asset, and the "tag" record reaching the server.
#include "core/database.h"
#include "core/epc_codec.h"
#include "features/scan/scan_screen.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/fake_haptics.h"
#include "support/reader_rig.h"
#include "support/register_run.h"
#include "test_client.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QTest>
#include <optional>

namespace {

const QString kPassword = QStringLiteral("field-demo-pass");

// Tagged assets with distinct names, or untagged assets whose names are unique in the register.
QList<QVariantMap> assetsToUse(bool tagged, int count)
{
    const QString sql =
        tagged
            ? QStringLiteral("SELECT MIN(id) AS id, name, MIN(rfid_tag) AS rfid_tag FROM assets "
                             "WHERE TRIM(COALESCE(rfid_tag, '')) <> '' GROUP BY name ORDER BY name LIMIT ?")
            : QStringLiteral(
                  "SELECT id, name FROM assets a WHERE COALESCE(rfid_tag, '') = '' AND "
                  "(SELECT COUNT(*) FROM assets b WHERE b.name = a.name) = 1 ORDER BY name LIMIT ?");
    return AppDatabase::instance().query(sql, {count});
}

// The picker's tile showing the name (the search field shows it too).
QQuickItem *assetTileShowing(PageHarness &harness, const QString &name)
{
    for (QQuickItem *text : harness.findAllByText(name)) {
        for (QQuickItem *item = text; item; item = item->parentItem())
            if (item->objectName() == QLatin1String("assetTile")) return item;
    }
    return nullptr;
}

} // namespace

class TestScanEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        m_rig.emplace();
    }

    void cleanup() { m_rig.reset(); }

    void readTagsAndLinkAnUnknownOne()
    {
        TestClient::ServerFixture server;
        HapticsScope haptics;
        AppRun run(QSize(480, 1000));
        QString error;
        QVERIFY2(startWithRegister(server, run, 200, kPassword, &error), qPrintable(error));

        const QList<QVariantMap> tagged = assetsToUse(true, 3);
        QCOMPARE(tagged.size(), 3);
        const QList<QVariantMap> untagged = assetsToUse(false, 1);
        QVERIFY2(untagged.size() == 1, "the demo register should have an untagged asset");
        const QVariantMap target = untagged.first();
        const QString targetName = target.value("name").toString();
        // A code of this system's layout that no asset carries.
        const QString unknown = EpcCodec::generate({4095, 9999, 9999, 99, 99999999});
        QVERIFY(
            AppDatabase::instance().query("SELECT id FROM assets WHERE rfid_tag = ?", {unknown}).isEmpty());
        for (const QVariantMap &asset : tagged)
            m_rig->reader->addTag(asset.value("rfid_tag").toString().trimmed());
        m_rig->reader->addTag(unknown);

        // The Scan tab is the first one: it connects by itself.
        QVERIFY(run.harness.waitForText("Tags Detected", 10000));
        QVERIFY(run.harness.waitForText("Ready", 10000));
        QVERIFY(run.harness.clickText("Start Scan"));
        for (const QVariantMap &asset : tagged)
            QVERIFY(run.harness.waitForText(asset.value("name").toString(), 10000));
        const QString unknownTitle = EpcCodec::decode(unknown)->hyphenated;
        QVERIFY(run.harness.waitForText(unknownTitle));
        QCOMPARE(run.harness.findByName("tagCount")->property("text").toString(), QString("4"));
        QVERIFY(haptics.fake->pulses.contains(HapticPattern::ReadNewAsset));
        QVERIFY(haptics.fake->pulses.contains(HapticPattern::ReadUnknown));
        QVERIFY(haptics.fake->pulses.contains(HapticPattern::ReadRepeat));
        QVERIFY(run.harness.clickText("Stop Scan"));
        QVERIFY(run.harness.waitForText("Ready"));

        // The unknown tag's sheet links it to the untagged asset.
        QVERIFY(run.harness.clickText(unknownTitle));
        QVERIFY(run.harness.waitForText("Tag Detail"));
        QVERIFY(run.harness.findByText("0FFF"));
        QVERIFY(run.harness.clickText("Assign to Asset"));
        QQuickItem *search = nullptr;
        QTRY_VERIFY((search = run.harness.findByName("assetSearchField")) != nullptr);
        QVERIFY(run.harness.typeText(search, targetName));
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = assetTileShowing(run.harness, targetName)) != nullptr);
        QVERIFY(run.harness.click(tile));
        QVERIFY(run.harness.waitForText(
            QStringLiteral("Do you want to assign this tag to \"%1\"? This will update the asset record.")
                .arg(targetName)));
        QVERIFY(run.harness.clickName("dialogConfirm"));
        QVERIFY(
            run.harness.waitForText(QStringLiteral("Tag assigned to \"%1\" successfully!").arg(targetName)));
        QTRY_VERIFY(!run.harness.findByText("Tag Detail"));
        QVERIFY(run.harness.waitForText(targetName));
        QTRY_VERIFY(!run.harness.findByText(unknownTitle));

        // The record goes to the server with the push that followed.
        const auto sentTagRecord = [&] {
            for (const QJsonObject &record : server->store().uploadedSweeps()) {
                if (record.value("rfid_tag").toString() == unknown) return record;
            }
            return QJsonObject();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!sentTagRecord().isEmpty(), 15000);
        const QJsonObject record = sentTagRecord();
        QCOMPARE(record.value("asset_id").toString(), target.value("id").toString());
        const auto local =
            AppDatabase::instance().queryOne("SELECT id FROM offline_sweeps WHERE rfid_tag = ?", {unknown});
        QVERIFY(local && local->value("id").toString().startsWith("tag-"));
        QTRY_COMPARE(AppDatabase::instance()
                         .queryOne("SELECT COUNT(*) AS n FROM offline_sweeps WHERE synced = 0")
                         ->value("n")
                         .toInt(),
                     0);
        QVERIFY(run.harness.saveScreenshot("scan-e2e-linked.png"));
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    std::optional<ReaderRig> m_rig;
};

QTEST_MAIN(TestScanEndToEnd)
#include "tst_scan_e2e.moc"
