// What the asset page shows of a record: the net book value, the texts with their fallbacks, the decoded
// tag and where the photo comes from.
#include "ui/asset_detail_rig.h"

#include <QtTest>

using TestLocations::asset;

namespace {

// Elapsed months are counted from this moment, so the expected captions hold on whatever day the
// tests run.
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 11, 12, 130), Qt::LocalTime);
const QString kTag = QStringLiteral("000120000005000400000001");

} // namespace

// Two ways of making a page are used: building the screen directly from a row, for values the
// database need not hold, and storing an asset and opening it through the rig. The data-driven
// tests pair each _data() method with the test of the same name.
class TestAssetDetailRecord : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    // The clock and the locations are in place before the rig and its pages exist, so nothing is
    // worked out from the real date.
    void init()
    {
        m_sandbox.reset();
        TimeUtil::setClock([] { return kNow; });
        TestLocations::addLocations();
        m_rig = std::make_unique<AssetDetailRig>();
    }

    // The rig goes first, while the clock is still fixed. The empty function then takes the fixed
    // clock away again.
    void cleanup()
    {
        m_rig.reset();
        TimeUtil::setClock({});
    }

    // Straight-line depreciation: cost - (cost - salvage) * elapsed / life. The first row gives
    // 1200 - 1200 * 24 / 60 = 720. Months are counted from year and month alone: 28 March 2024 to
    // 4 March 2026 counts as 24, although the last month isn't complete.
    void netBookValue_data()
    {
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("amount");
        const QVariant null;
        // Today is 2026-03-04; bought 2024-03-xx is 24 months ago.
        QTest::newRow("part way") << QVariantMap{{"acquisition_cost", 1200.0},
                                                 {"salvage_value", 0.0},
                                                 {"useful_life_months", 60},
                                                 {"acquisition_date", "2024-03-28"}}
                                  << true << "SL · 24 of 60 mos elapsed"
                                  << "PHP 720.00";
        // Only the part above salvage wears off: 1200 - (1200 - 200) * 24 / 40 = 600.
        QTest::newRow("with salvage and currency") << QVariantMap{{"acquisition_cost", 1200.0},
                                                                  {"salvage_value", 200.0},
                                                                  {"useful_life_months", 40},
                                                                  {"acquisition_date", "2024-03-01"},
                                                                  {"currency_base", "USD"}}
                                                   << true << "SL · 24 of 40 mos elapsed"
                                                   << "USD 600.00";
        // 74 months have passed on a life of 12, so the value stops at the salvage amount and does
        // not fall below it.
        QTest::newRow("fully depreciated") << QVariantMap{{"acquisition_cost", 1200.0},
                                                          {"salvage_value", 100.0},
                                                          {"useful_life_months", 12},
                                                          {"acquisition_date", "2020-01-01"}}
                                           << true << "Fully Depreciated (Salvage)"
                                           << "PHP 100.00";
        // A life of zero must not be divided by. January 2020 to March 2026 is 6 * 12 + 2 = 74
        // months, and the value stays at cost.
        QTest::newRow("life of 0: stays at cost") << QVariantMap{{"acquisition_cost", 500.0},
                                                                 {"useful_life_months", 0},
                                                                 {"acquisition_date", "2020-01-01"}}
                                                  << true << "SL · 74 of 0 mos elapsed"
                                                  << "PHP 500.00";
        // A future purchase shows -1 month but isn't valued above its cost. The row gives no life,
        // and the page counts with 60.
        QTest::newRow("bought next month")
            << QVariantMap{{"acquisition_cost", 500.0}, {"acquisition_date", "2026-04-10"}} << true
            << "SL · -1 of 60 mos elapsed"
            << "PHP 500.00";
        // This case wins over full depreciation: 74 months exceed the life of 60 as well, yet the
        // caption names the salvage and the amount is the cost.
        QTest::newRow("salvage exceeds cost") << QVariantMap{{"acquisition_cost", 100.0},
                                                             {"salvage_value", 250.0},
                                                             {"acquisition_date", "2020-01-01"}}
                                              << true << "Salvage value exceeds cost"
                                              << "PHP 100.00";
        // Bought this month, so nothing has worn off, and the amount shows the grouping and the
        // two decimals.
        QTest::newRow("thousands") << QVariantMap{{"acquisition_cost", 1234567.5},
                                                  {"acquisition_date", "2026-03-01"}}
                                   << true << "SL · 0 of 60 mos elapsed"
                                   << "PHP 1,234,567.50";
        // The explicit null replaces any date the base asset brings. This row and the next two
        // hide the value altogether.
        QTest::newRow("no date") << QVariantMap{{"acquisition_date", null}} << false << ""
                                 << "";
        QTest::newRow("cost 0") << QVariantMap{{"acquisition_cost", 0.0}} << false << ""
                                << "";
        QTest::newRow("date not a date") << QVariantMap{{"acquisition_date", "someday"}} << false << ""
                                         << "";
    }

    void netBookValue()
    {
        QFETCH(QVariantMap, columns);
        QFETCH(bool, shown);
        QFETCH(QString, caption);
        QFETCH(QString, amount);
        // Rows the register could not hold (no date, no cost) come from callers as they read them.
        m_rig->screen = new AssetDetailScreen(asset("not-stored", kTag, columns));
        const QVariantMap nbv = m_rig->screen->netBookValue();
        QCOMPARE(nbv.value("shown").toBool(), shown);
        // A hidden value has no caption or amount worth comparing.
        if (!shown) return;
        QCOMPARE(nbv.value("caption").toString(), caption);
        QCOMPARE(nbv.value("amount").toString(), amount);
    }

    // Each row names one key of the display map and the exact text expected under it, mostly for
    // columns left out or null.
    void recordAsShown_data()
    {
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QVariant null;
        QTest::newRow("cost with currency")
            << QVariantMap{{"acquisition_cost", 99.5}, {"currency_base", "EUR"}} << "cost"
            << "EUR 99.50";
        // A missing cost is shown as zero, while the net book value is hidden for a cost of 0.
        QTest::newRow("no cost") << QVariantMap{{"acquisition_cost", null}} << "cost"
                                 << "PHP 0.00";
        QTest::newRow("no warranty") << QVariantMap{} << "warranty"
                                     << "None";
        // This fallback is a plain hyphen, while the PO number's below is a long dash; the
        // comparison tells them apart.
        QTest::newRow("no template") << QVariantMap{} << "template"
                                     << "-";
        QTest::newRow("no PO number") << QVariantMap{} << "poNumber"
                                      << "—";
        // The text comes from the locations added in init(), not from a column in this row.
        QTest::newRow("location") << QVariantMap{} << "location"
                                  << "Head Office — Ground — Room 101";
        QTest::newRow("class") << QVariantMap{{"capex_opex", "OPEX"}} << "capexOpex"
                               << "OPEX";
    }

    void recordAsShown()
    {
        QFETCH(QVariantMap, columns);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        m_rig->screen = new AssetDetailScreen(asset("not-stored", kTag, columns));
        QCOMPARE(m_rig->screen->display().value(key).toString(), expected);
    }

    // Three kinds of tag: one that decodes, one that is present but can't be decoded, and an empty
    // string, which counts as no tag.
    void tagDecodesOnlyWhenItIsAnEpc()
    {
        AssetDetailRig::addAsset(asset("a1", kTag));
        AssetDetailRig::addAsset(asset("a2", "LEGACY-77"));
        AssetDetailRig::addAsset(asset("a3", "", {{"status", "Lost"}}));
        QVariantMap epc = m_rig->open("a1")->epc();
        // The floor keeps its code and gains a letter, while space and category stay bare
        // four-digit groups.
        QCOMPARE(epc.value("floor").toString(), QString("2000 (G)"));
        QCOMPARE(epc.value("space").toString(), QString("0005"));
        QCOMPARE(epc.value("category").toString(), QString("0004"));
        QCOMPARE(epc.value("hyphenated").toString(), QString("0001-2000-0005-0004-00000001"));
        AssetDetailScreen *legacy = m_rig->open("a2");
        // Having a tag and having a decoded one are separate: a legacy tag still counts as a tag,
        // but its decoded map is empty.
        QVERIFY(legacy->hasTag());
        QVERIFY(legacy->epc().isEmpty());
        AssetDetailScreen *blank = m_rig->open("a3");
        QVERIFY(!blank->hasTag());
        QVERIFY(!blank->canLocate());
        QCOMPARE(blank->statusTone(), QString("grey"));
    }

    // A relative path is joined to the server's address and an absolute one is left alone. Text
    // that isn't JSON, JSON that isn't an object and an empty value all give no photo.
    void photoUrlResolves_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("url");
        QTest::newRow("relative: appended as is") << R"({"image_url": "/uploads/assets/p.jpg"})"
                                                  << "http://10.0.0.5:8742/uploads/assets/p.jpg";
        QTest::newRow("absolute") << R"({"image_url": "https://cdn.test/p.jpg", "x": 1})"
                                  << "https://cdn.test/p.jpg";
        QTest::newRow("not JSON") << "{image"
                                  << "";
        QTest::newRow("not an object") << R"(["/uploads/p.jpg"])"
                                       << "";
        QTest::newRow("empty url") << R"({"image_url": ""})"
                                   << "";
    }

    void photoUrlResolves()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, url);
        // Set before the page opens, since relative photo paths are resolved against it.
        QVERIFY(runToEnd(SettingsService::setServerUrl("http://10.0.0.5:8742")));
        AssetDetailRig::addAsset(asset("a1", kTag, {{"custom_attributes", attributes}}));
        AssetDetailScreen *screen = m_rig->open("a1");
        QTRY_COMPARE(screen->photoUrl(), url);
        // The image source is empty exactly when there is no photo address.
        QCOMPARE(screen->photoSource().isEmpty(), url.isEmpty());
        // Without a photo there is nothing to refresh, so these rows end here.
        if (url.isEmpty()) return;
        const QString before = screen->photoSource();
        // Runs the refresh to its end, so the version and the source are compared only after it
        // has finished.
        QVERIFY(runToEnd(screen->refresh().finished()));
        QCOMPARE(screen->photoVersion(), 1);
        QVERIFY(screen->photoSource() != before); // a refresh fetches the photo again
    }

private:
    AppSandbox m_sandbox;
    // A pointer, so that init() can build a new rig for each row and cleanup() can destroy it at a
    // chosen moment.
    std::unique_ptr<AssetDetailRig> m_rig;
};

QTEST_MAIN(TestAssetDetailRecord)
#include "tst_asset_detail_record.moc"
