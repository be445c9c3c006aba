/*
 * Tests how a written tag is recorded for an asset and how a tag is read back through a simulated
 * reader. Recording has to leave one queue row and one confirmed id however the calls overlap, and
 * neither a confirmation nor a new status when the row cannot be written. Reading back has to stop
 * its scan whether or not it finds a tag. Each test starts from a reset sandbox holding the test
 * locations and the one asset a1.
 */
#include "core/database.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/tag_commissioning.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/test_locations.h"

#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The code of asset a1's row, and also the code that the tests report as written to its tag.
const QString kCode = QStringLiteral("000120000005000400000001");

// A COUNT query gives one row even when nothing matches, so the result can be dereferenced and an
// asset without rows counts as 0.
int tagRows(const QString &assetId)
{
    return AppDatabase::instance()
        .queryOne("SELECT COUNT(*) AS n FROM offline_sweeps WHERE asset_id = ? AND id LIKE 'tag-%'",
                  {assetId})
        ->value("n")
        .toInt();
}

} // namespace

class TestTagCommissioning : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        TestLocations::addLocations();
        AppDatabase::instance().bulkInsert("assets", {TestLocations::asset("a1", kCode)});
    }

    // Takes away the reader that a scan test installed, so the next test does not find it.
    void cleanup() { ReaderChannel::install(nullptr); }

    // However often a written tag is recorded — at the same time or after its confirmation — the asset
    // has one queued row.
    void anAssetIsQueuedOnce()
    {
        const AssetRow asset = *TagCommissioning::findAsset("a1");
        bool firstDone = false;
        bool secondDone = false;
        // Both calls are made before either is awaited, so the second can meet the first one
        // unfinished.
        auto first = TagCommissioning::recordWritten(asset, kCode, false);
        auto second = TagCommissioning::recordWritten(asset, kCode, true);
        const auto one = awaitTask(std::move(first));
        const auto two = awaitTask(std::move(second));
        firstDone = one.get();
        secondDone = two.get();
        // One call must report true and the other false; which of them wins is left open.
        QCOMPARE(int(firstDone) + int(secondDone), 1);
        QCOMPARE(tagRows("a1"), 1);
        QVERIFY(!awaitTask(TagCommissioning::recordWritten(asset, kCode, true)).get());
        QCOMPARE(tagRows("a1"), 1);
        QCOMPARE(awaitTask(SettingsService::getConfirmedTagIds()).get(), QSet<QString>{"a1"});
    }

    // A failing queue write leaves the asset pending: never confirmed without its row.
    void aFailedRowLeavesTheAssetPending()
    {
        // Without its table the queue insert has to fail, while settings and assets can still be
        // written.
        AppDatabase::instance().execute("DROP TABLE offline_sweeps");
        const AssetRow asset = *TagCommissioning::findAsset("a1");
        QVERIFY(awaitTask(TagCommissioning::recordWritten(asset, kCode, true)).error);
        QVERIFY(awaitTask(SettingsService::getConfirmedTagIds()).get().isEmpty());
        QCOMPARE(
            AppDatabase::instance().queryOne("SELECT status FROM assets WHERE id = 'a1'")->value("status"),
            QVariant("Operational"));
    }

    void readBackEndsItsScan_data()
    {
        QTest::addColumn<bool>("listFails");
        QTest::addColumn<QString>("read");
        QTest::newRow("tag in range") << false << "E28011700000000000000001";
        QTest::newRow("tag list fails") << true << "";
    }

    void readBackEndsItsScan()
    {
        QFETCH(bool, listFails);
        QFETCH(QString, read);
        auto reader = std::make_shared<SimulatedReader>();
        reader->setRoundInterval(5);
        reader->setConnected(true);
        // Added in lower case but expected back in upper case, and ahead of the second tag because
        // -40 is higher than -70.
        reader->addTag("e28011700000000000000001", -40);
        reader->addTag("E28011700000000000000002", -70);
        if (listFails) reader->setFailure("getTagList", PlatformException("READ", "Antenna fault"));
        ReaderChannel::install(reader);
        TagCommissioning::setReadBackWindow(40ms);
        const std::optional<QString> result = awaitTask(TagCommissioning::readBack()).get();
        // A missing result is compared as an empty string, which is what the failing row expects.
        QCOMPARE(result.value_or(QString()), read);
        QVERIFY(!reader->isScanning());
        // The scan must be stopped once, no more, even when fetching the tag list throws.
        QCOMPARE(reader->callCount("stopScan"), 1);
    }

private:
    AppSandbox m_sandbox;
};

QTEST_MAIN(TestTagCommissioning)
#include "tst_tag_commissioning.moc"
