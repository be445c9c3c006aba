// Tag commissioning end to end: the reference server's register pulled by the real root view, three
// server-issued codes written in one "Write All" run in which the reader refuses the second, then that
// asset assigned one at a time with its read-back and confirmation; the queued "tag" rows reach the server.
#include "core/database.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/tag_commissioning.h"
#include "features/commission/commission_screen.h"
#include "features/tag_assign/tag_assign_screen.h"
#include "providers/app_state.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/fake_connectivity_monitor.h"
#include "support/reader_rig.h"
#include "test_client.h"
#include "ui/tag_test_data.h"

#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Given to the demo server and to the sign-in alike, so the two cannot drift apart.
const QString kPassword = QStringLiteral("field-demo-pass");

// The controller of the page showing the item.
template <typename S> S *controllerOf(QQuickItem *item)
{
    // Climbs the chain of visual parents until an item has a "controller" property of the wanted
    // type. Items without that property, or with a controller of another type, yield null from the
    // cast and are passed over.
    for (; item; item = item->parentItem())
        if (auto *screen = qobject_cast<S *>(item->property("controller").value<QObject *>())) return screen;
    // Reached when no ancestor matches, and also when the item passed in is null.
    return nullptr;
}

// "asset-id tag" of every record the server received, sorted.
QStringList sentTags(const QList<QJsonObject> &records)
{
    QStringList keys;
    for (const QJsonObject &record : records)
        keys << record.value("asset_id").toString() + ' ' + record.value("rfid_tag").toString();
    // Sorted because the records arrive in the order they were written, which is not the order of
    // the register.
    keys.sort();
    return keys;
}

} // namespace

class TestCommissionEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        // These waits are static settings, so they are put in place before the rig is built and
        // the app runs.
        RFIDService::setWriteTimeout(2s);
        RFIDService::setConnectSettleDelay(10ms);
        TagCommissioning::setReadBackWindow(100ms);
        m_rig.emplace();
        // The rig and its reader are new for the test, so the tag for the writes has to be added
        // here.
        m_rig->reader->addTag(TagTestData::kBlankTag, -45);
    }

    void cleanup() { m_rig.reset(); }

    void commissionThenAssign()
    {
        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 24;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));

        // Declared after the server and therefore destroyed before it, so the app is gone before
        // its server stops.
        AppRun run(QSize(480, 1000));
        QVERIFY(run.startSignedIn(server->baseUrl(), "technician@demo.test", kPassword));

        // Every code arrives unconfirmed; this device wrote all but three of them before.
        const QList<AssetRow> tagged = TagCommissioning::taggedAssets();
        // Three assets stay pending and at least two are confirmed below, so both tabs have
        // content.
        QVERIFY2(tagged.size() >= 5, "the demo register should hand out tag codes");
        QList<AssetRow> pending;
        for (const AssetRow &asset : tagged) {
            // The first three in register order stay open; the others are confirmed on this
            // device. With five tagged assets that gives PENDING (3) and DONE (2).
            if (pending.size() < 3)
                pending << asset;
            else
                QVERIFY(runToEnd(SettingsService::confirmTag(AssetRegister::assetId(asset))));
        }
        // Index 1 is the second of the run, the one the reply below refuses.
        const QString refusedId = AssetRegister::assetId(pending.at(1));

        // Bulk Tag Assign from the drawer; the reader refuses the second write of the run.
        QVERIFY(run.harness.clickName("drawerButton"));
        QVERIFY(run.harness.clickName("drawer_commission"));
        QVERIFY(run.harness.waitForText("PENDING (3)", 10000));
        QVERIFY(run.harness.findByText(QStringLiteral("DONE (%1)").arg(tagged.size() - 3)));
        // A guarded pointer, because the page is destroyed when it is left; it turns null then and
        // serves as the sign of that further down.
        QPointer<CommissionScreen> commission =
            controllerOf<CommissionScreen>(run.harness.findByName("writeAllButton"));
        QVERIFY(commission);
        // Connected before the run starts, so the reply for an asset is in place when the index
        // moves to it and before its write. Index 0 gets OK, 1 the refusal and 2 OK again.
        connect(commission, &CommissionScreen::progressChanged, this, [&] {
            // A negative index means no asset is current. The reply then stays as it is, so the OK
            // of the last write still holds for the single write later on.
            if (commission->currentIndex() >= 0)
                m_rig->reader->setWriteReply(commission->currentIndex() == 1 ? QStringLiteral("Tag locked")
                                                                             : QStringLiteral("OK"));
        });
        QVERIFY(run.harness.clickText("Write All (3)"));
        // The refusal must not end the run: the third asset is written after it.
        QVERIFY(run.harness.waitForText("2 written, 1 failed", 15000));
        QVERIFY(run.harness.waitForText("PENDING (1)"));
        QVERIFY(run.harness.findByText(QStringLiteral("DONE (%1)").arg(tagged.size() - 1)));
        QVERIFY(run.harness.saveScreenshot("commission-e2e-run.png"));
        // One write per asset, with the refused one counted and not tried again.
        QCOMPARE(m_rig->reader->callCount("writeEpc"), 3);
        // Only the two accepted writes are recorded on the device; the refused asset must leave no
        // row, or the server would receive a tag that was never written.
        QCOMPARE(TagTestData::recordedAssets(),
                 (QStringList{AssetRegister::assetId(pending.at(0)), AssetRegister::assetId(pending.at(2))}));
        QTRY_COMPARE_WITH_TIMEOUT(server->store().uploadedSweeps().size(), 2, 15000);

        // The refused one, assigned on its own.
        QVERIFY(run.harness.clickName("backButton"));
        // Waits until the first page is really destroyed before the other one is opened from the
        // drawer.
        QTRY_VERIFY(!commission);
        QVERIFY(run.harness.clickName("drawerButton"));
        QVERIFY(run.harness.clickName("drawer_tagAssign"));
        QVERIFY(run.harness.waitForText("PENDING (1) — needs tag write", 10000));
        QVERIFY(run.harness.clickName("pendingTile"));
        QVERIFY(run.harness.waitForText("Target EPC"));
        // The code comes from the register row, so this page has to offer the same code that the
        // refused write was meant to put on the tag.
        const QString code = TagCommissioning::codeOf(pending.at(1));
        QVERIFY(run.harness.findByText(code));
        QVERIFY(run.harness.clickName("writeButton"));
        QVERIFY(run.harness.waitForText("Tag written! Ready to stick.", 10000));
        // The text read back from the tag has to equal the code, which shows more than the
        // reader's OK does.
        QCOMPARE(run.harness.findByName("readBackText")->property("text").toString(), code);
        QVERIFY(run.harness.saveScreenshot("tag-assign-e2e-written.png"));
        QVERIFY(run.harness.clickName("confirmButton"));
        QVERIFY(run.harness.waitForText(QStringLiteral("DONE (%1) — tag already assigned").arg(tagged.size()),
                                        10000));
        // Checked after the confirmation, which is what completes the assignment of this asset.
        QCOMPARE(TagTestData::statusOf(refusedId), QString("Active"));

        // Built from the three pending assets in the format of sentTags() and sorted the same way.
        // The refused asset was sent last, so the unsorted lists would differ.
        QStringList expected;
        for (const AssetRow &asset : pending)
            expected << AssetRegister::assetId(asset) + ' ' + TagCommissioning::codeOf(asset);
        expected.sort();
        QTRY_COMPARE_WITH_TIMEOUT(server->store().uploadedSweeps().size(), 3, 15000);
        QCOMPARE(sentTags(server->store().uploadedSweeps()), expected);
        const std::optional<UserRecord> technician = server->store().findUserByLogin("technician@demo.test");
        QVERIFY(technician);
        for (const QJsonObject &record : server->store().uploadedSweeps()) {
            // The records name the user by the server's id and not by the login used to sign in.
            QCOMPARE(record.value("scanned_by").toString(), technician->id);
            // Compared as a JSON value, so a missing key fails; toBool() would turn that into
            // false and pass.
            QCOMPARE(record.value("unassign_tag"), QJsonValue(false));
            // An absent key would be undefined and not null, so the status has to be in the
            // record, explicitly null.
            QVERIFY(record.value("status").isNull());
        }
        // The server stores the batch before its reply reaches the client, which marks the rows then.
        QTRY_COMPARE_WITH_TIMEOUT(AppDatabase::instance()
                                      .queryOne("SELECT COUNT(*) AS n FROM offline_sweeps WHERE synced = 0")
                                      ->value("n")
                                      .toInt(),
                                  0, 15000);
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    // Optional, so that init() can build the rig after the settings and cleanup() can take it down
    // before the sandbox goes.
    std::optional<ReaderRig> m_rig;
};

QTEST_MAIN(TestCommissionEndToEnd)
#include "tst_commission_e2e.moc"
