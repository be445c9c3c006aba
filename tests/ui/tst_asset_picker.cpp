// The asset picker: which assets it offers (tagged only or all, at most 500 by name) and how the
// search narrows them.
#include "core/database.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "support/test_locations.h"
#include "ui/asset_picker.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// The name is inserted last and so wins over a "name" in the overrides.
QVariantMap asset(const QString &id, const QString &name, const QVariant &tag,
                  const QVariantMap &overrides = {})
{
    QVariantMap row = TestLocations::asset(id, tag, overrides);
    row.insert("name", name);
    return row;
}

// Reads the rows as a view would, in model order, so comparing the result checks the order as well
// as the selection.
QStringList names(const AssetPickerModel *model)
{
    QStringList result;
    for (int row = 0; row < model->rowCount(); ++row)
        result << model->index(row).data(AssetPickerModel::NameRole).toString();
    return result;
}

} // namespace

// All tests start from the six assets that init() stores, four with a tag and two without;
// loadsAtMost500() replaces them with its own.
class TestAssetPicker : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        TestLocations::addLocations();
        // The rows differ on purpose: tags in upper and lower case, one asset in another property,
        // one in another room, and both forms of "no tag", null and an empty string. The expected
        // lists below depend on these details, so a change here affects several tests.
        AppDatabase::instance().bulkInsert(
            "assets", {asset("a1", "Office Chair", "E2801170000000000000AB01"),
                       asset("a2", "desk lamp", "e2801170000000000000ab02"),
                       asset("a3", "Pallet jack", "E2801170000000000000CD03",
                             {{"property_code", "WH"}, {"space_name", "Store"}, {"space_id", "s4"}}),
                       asset("a4", "Whiteboard", "000720000005000400000004", {{"space_name", "Room 102"}}),
                       asset("u1", "Untagged chair", QVariant()), asset("u2", "Blank-tag shelf", "")});
    }

    // "desk lamp" comes after "Whiteboard" because the order by name is case-sensitive, with
    // capitals before small letters. The search, in contrast, ignores case.
    void offersTaggedAssetsUnlessAllAreAsked_data()
    {
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("tagged only") << false
                                     << QStringList{"Office Chair", "Pallet jack", "Whiteboard", "desk lamp"};
        QTest::newRow("all") << true << QStringList{"Blank-tag shelf", "Office Chair", "Pallet jack",
                                                    "Untagged chair",  "Whiteboard",   "desk lamp"};
    }

    void offersTaggedAssetsUnlessAllAreAsked()
    {
        QFETCH(bool, showAll);
        QFETCH(QStringList, names);
        SearchableAssetPicker picker(showAll);
        // The assets are there as soon as the constructor returns, without a turn of the event
        // loop.
        QVERIFY(!picker.loading());
        // The fetched list hides the helper of the same name, hence the leading colons.
        QCOMPARE(::names(picker.assets()), names);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("nothing typed") << "" << QStringList{"Blank-tag shelf", "Office Chair", "Pallet jack",
                                                            "Untagged chair",  "Whiteboard",   "desk lamp"};
        QTest::newRow("name in another case") << "CHAIR" << QStringList{"Office Chair", "Untagged chair"};
        // A match in one field is enough: "wh" finds the pallet jack through its property code WH
        // and the whiteboard through its name.
        QTest::newRow("property code") << "wh" << QStringList{"Pallet jack", "Whiteboard"};
        QTest::newRow("space name") << "room 102" << QStringList{"Whiteboard"};
        // Found in ...0000AB01 and ...0000ab02, which are stored in different cases.
        QTest::newRow("tag part, either case") << "0000ab0" << QStringList{"Office Chair", "desk lamp"};
        QTest::newRow("tag digits") << "00040000" << QStringList{"Whiteboard"};
        QTest::newRow("blanks count") << " chair" << QStringList{"Office Chair", "Untagged chair"};
        QTest::newRow("no match") << "forklift" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        SearchableAssetPicker picker(true);
        // Checks the model's signals and indexes during each change below and reports a violation
        // as a failure of this test.
        QAbstractItemModelTester tester(picker.assets(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Filtering must go through row insertions and removals; a model reset would make an
        // attached view lose its selection and scroll position.
        QSignalSpy resets(picker.assets(), &QAbstractItemModel::modelReset);
        // Typed letter by letter, then corrected, the list follows every change without being rebuilt.
        for (int length = 1; length <= query.size(); ++length)
            picker.setQuery(query.left(length));
        // No asset contains the text with "zz" added, so the list empties completely and must
        // refill in the right order. For "wh" the queries run "w", "wh", "whzz", "wh"; for an
        // empty query the loop above does nothing.
        picker.setQuery(query + "zz");
        picker.setQuery(query);
        QCOMPARE(::names(picker.assets()), names);
        QCOMPARE(resets.count(), 0);
        picker.setQuery({});
        QCOMPARE(picker.assets()->rowCount(), 6);
    }

    // The subtitle is the property code and the space name, followed by the tag as stored, without
    // a change of case. A null tag and a blank one both drop the RFID part. The expected order is
    // that of the names, from "Blank-tag shelf" to "desk lamp".
    void subtitleNamesThePlaceAndTheTag()
    {
        SearchableAssetPicker picker(true);
        QStringList subtitles;
        for (int row = 0; row < picker.assets()->rowCount(); ++row)
            subtitles << picker.assets()->index(row).data(AssetPickerModel::SubtitleRole).toString();
        QCOMPARE(subtitles, (QStringList{"HQ — Room 101", "HQ — Room 101 (RFID: E2801170000000000000AB01)",
                                         "WH — Store (RFID: E2801170000000000000CD03)", "HQ — Room 101",
                                         "HQ — Room 102 (RFID: 000720000005000400000004)",
                                         "HQ — Room 101 (RFID: e2801170000000000000ab02)"}));
    }

    // At most 500 assets by name are loaded, and the search covers only those.
    void loadsAtMost500()
    {
        AppDatabase::instance().clearTable("assets");
        QList<QVariantMap> rows;
        // Padding the numbers to three digits makes name order equal number order; unpadded, "Bin
        // 10" would sort before "Bin 2". The 20 assets from "Bin 500" to "Bin 519" therefore fall
        // outside the limit.
        for (int i = 0; i < 520; ++i)
            rows << asset(QString("b%1").arg(i), QString("Bin %1").arg(i, 3, 10, QChar('0')),
                          QString("E28011700000000000%1").arg(i, 6, 10, QChar('0')));
        AppDatabase::instance().bulkInsert("assets", rows);
        SearchableAssetPicker picker(false);
        QCOMPARE(picker.assets()->rowCount(), 500);
        QCOMPARE(picker.assets()->index(0).data(AssetPickerModel::NameRole).toString(), QString("Bin 000"));
        QCOMPARE(picker.assets()->index(499).data(AssetPickerModel::NameRole).toString(), QString("Bin 499"));
        // Only "Bin 510" to "Bin 519" would match, and none of them was loaded. The next query
        // matches the last ten that were, "Bin 490" to "Bin 499".
        picker.setQuery("bin 51");
        QCOMPARE(picker.assets()->rowCount(), 0);
        picker.setQuery("bin 49");
        QCOMPARE(picker.assets()->rowCount(), 10);
    }

    // A tap of -1 stands for closing the sheet without a choice, and an empty id for the missing
    // result that follows.
    void showResolvesWithTheChosenRow_data()
    {
        QTest::addColumn<int>("tap");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("tapped") << 1 << "a3";
        QTest::newRow("dismissed") << -1 << "";
    }

    // Whoever awaits show() gets the complete row of the tapped asset, or an empty optional when
    // the sheet is dismissed.
    void showResolvesWithTheChosenRow()
    {
        QFETCH(int, tap);
        QFETCH(QString, chosen);
        FakeUiServices ui;
        std::optional<QVariantMap> result;
        bool done = false;
        // The target is passed as a parameter because parameters are copied into the coroutine's
        // frame, while captures live in the lambda object and do not extend its life.
        auto watch = [](std::optional<QVariantMap> *out) -> QCoro::Task<> {
            *out = co_await SearchableAssetPicker::show(false);
        };
        startAndFlag(watch(&result), &done);
        auto *picker = ui.lastShownAs<SearchableAssetPicker>();
        QVERIFY(picker);
        QCOMPARE(ui.shown().constLast().kind, QString("sheet"));
        // All four tagged assets have an "a" in their name and stay listed, so row 1 is "Pallet
        // jack", asset a3.
        picker->setQuery("a");
        if (tap >= 0)
            picker->choose(tap);
        else
            ui.complete(picker);
        QTRY_VERIFY(done);
        QCOMPARE(result.has_value(), !chosen.isEmpty());
        if (result) {
            QCOMPARE(result->value("id").toString(), chosen);
            QCOMPARE(result->value("rfid_tag").toString(), QString("E2801170000000000000CD03"));
        }
    }

private:
    AppSandbox m_sandbox;
};

QTEST_MAIN(TestAssetPicker)
#include "tst_asset_picker.moc"
