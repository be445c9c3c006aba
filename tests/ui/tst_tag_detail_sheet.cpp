// The sheet of one read tag: what it shows for each kind of tag, and linking an unregistered tag.
#include "core/settings_service.h"
#include "core/time_util.h"
#include "features/scan/tag_detail_sheet.h"
#include "support/await_task.h"
#include "ui/asset_picker.h"
#include "ui/placeholder_screen.h"
#include "ui/row_routes.h"
#include "ui/scan_test_data.h"

#include <QtTest>

using namespace ScanTestData;

namespace {

// "label: value" of every row, "~" marking small ones.
QStringList rowTexts(const TagDetailSheet &sheet)
{
    QStringList texts;
    for (const QVariant &row : sheet.rows()) {
        const QVariantMap map = row.toMap();
        texts.append((map.value("small").toBool() ? "~" : "") + map.value("label").toString() + ": " +
                     map.value("value").toString());
    }
    return texts;
}

// Rows come back in the order of their rowid, so a test can read the queue as a sequence.
QList<QVariantMap> queued()
{
    return AppDatabase::instance().query("SELECT * FROM offline_sweeps ORDER BY rowid");
}

} // namespace

// The first tests build a sheet and compare what it shows. The later ones act on it and follow the
// effects through the fake UI's log of shown screens, dialogs and pops, and through the database.
// Where an action waits for the user, the test plays that part by choosing in the picker or
// answering the dialog, and then runs the action to its end.
class TestTagDetailSheet : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rig = freshScan(m_sandbox); }

    // Routes and clock are shared by the whole process, so they are cleared here even when a test
    // fails halfway. The route factories of detailsAndRetagOpenTheirScreens hold a reference to a
    // local variable of that test and must not stay registered once it has returned.
    void cleanup()
    {
        RowRoutes::registerRoute(RowRoutes::assetDetail, {});
        RowRoutes::registerRoute(RowRoutes::retagAsset, {});
        TimeUtil::setClock({});
        m_rig.reset();
    }

    // Each row gives a tag, the asset registered for it if there is one, and the full list of rows
    // in display order, so an extra or missing row fails as well.
    void rows_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QVariantMap>("asset"); // empty: none registered
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("unencoded");

        // The code's digits are read as decimal numbers and its parts are shown in hexadecimal:
        // 0012 becomes 000C, 2000 becomes 07D0 and 00000255 becomes 000000FF. The location row
        // keeps the digits as they are, grouped 4-4-4-4-8.
        const QString hexTag = "001220000005000400000255";
        QTest::newRow("code without an asset, in hexadecimal")
            << hexTag << QVariantMap()
            << QStringList{"Location: 0012-2000-0005-0004-00000255",
                           "Property: 000C",
                           "Floor: 07D0",
                           "Space: 0005",
                           "Category: 0004",
                           "Asset #: 000000FF",
                           "~Raw Hex: " + hexTag}
            << false;
        // With an asset, its names follow the hexadecimal parts after " - ". The asset number has
        // no name and stays bare.
        QTest::newRow("code with its asset's names") << tag(1) << asset("a1", tag(1))
                                                     << QStringList{"Location: " + hyphenated(1),
                                                                    "Property: 0001 - Head Office",
                                                                    "Floor: 07D0 - Ground",
                                                                    "Space: 0005 - Room 101",
                                                                    "Category: 0004 - Furniture",
                                                                    "Asset #: 00000001",
                                                                    "QR Code: QR-a1",
                                                                    "~Raw Hex: " + tag(1)}
                                                     << false;
        // A null name drops the " - " as well, so the floor reads just "07D0". The empty QR code
        // removes its row altogether.
        QTest::newRow("null columns leave the code alone, empty QR code no row")
            << tag(2)
            << asset("a2", tag(2), {{"floor_name", QVariant()}, {"category", QVariant()}, {"qr_code", ""}})
            << QStringList{"Location: " + hyphenated(2),
                           "Property: 0001 - Head Office",
                           "Floor: 07D0",
                           "Space: 0005 - Room 101",
                           "Category: 0004",
                           "Asset #: 00000002",
                           "~Raw Hex: " + tag(2)}
            << false;
        // Eight digits are too short for a location code, so nothing but the raw value is listed.
        // The asset registered for the tag doesn't change that or the unencoded flag.
        QTest::newRow("unencoded tag with an asset")
            << "E2801160" << asset("u1", "E2801160") << QStringList{"~Raw Hex: E2801160"} << true;
        // A foreign tag has no location parts, but it does decode as GS1, so it isn't reported as
        // unencoded.
        QTest::newRow("foreign GS1 tag")
            << kForeignTag << QVariantMap()
            << QStringList{"GS1: " + kForeignLabel, "EPC URI: urn:epc:id:sgtin:0614141.812345.6789",
                           "~Raw Hex: " + kForeignTag}
            << false;
    }

    void rows()
    {
        QFETCH(QString, tag);
        QFETCH(QVariantMap, asset);
        QFETCH(QStringList, rows);
        QFETCH(bool, unencoded);
        // An empty map in the table stands for no asset and is passed as nullopt. The local
        // variable hides the asset() helper within this function.
        const TagDetailSheet sheet(tag, asset.isEmpty() ? std::nullopt : std::optional<QVariantMap>(asset));
        QCOMPARE(rowTexts(sheet), rows);
        QCOMPARE(sheet.unencoded(), unencoded);
        QCOMPARE(sheet.hasAsset(), !asset.isEmpty());
        // For the rows without an asset the lookup in the empty map yields an empty string, so the
        // sheet's name must be empty too.
        QCOMPARE(sheet.assetName(), asset.value("name").toString());
    }

    // Two statuses share green and two share orange, while Disposed is red. The last two rows
    // cover the fallback: an unlisted status is grey and keeps its text, and a null one is grey
    // and shows "-".
    void statusColours_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("text");
        QTest::newRow("operational") << QVariant("Operational") << "green"
                                     << "Operational";
        QTest::newRow("active") << QVariant("Active") << "green"
                                << "Active";
        QTest::newRow("out of order") << QVariant("Out-of-Order") << "orange"
                                      << "Out-of-Order";
        QTest::newRow("in repair") << QVariant("In Repair") << "orange"
                                   << "In Repair";
        QTest::newRow("disposed") << QVariant("Disposed") << "red"
                                  << "Disposed";
        QTest::newRow("other") << QVariant("In Storage") << "grey"
                               << "In Storage";
        QTest::newRow("none") << QVariant() << "grey"
                              << "-";
    }

    void statusColours()
    {
        QFETCH(QVariant, status);
        QFETCH(QString, colour);
        QFETCH(QString, text);
        const TagDetailSheet sheet(tag(1), asset("a1", tag(1), {{"status", status}}));
        QCOMPARE(sheet.statusColor(), colour);
        QCOMPARE(sheet.statusText(), text);
    }

    // Picked, confirmed: the asset takes the tag, is activated and confirmed, and one "tag" row waits.
    // A second tap meanwhile links nothing more.
    void assignLinksTheTagOnce()
    {
        // Fixed before anything is written, because both the asset's updated_at and the id of the
        // queued row are checked against this time.
        TimeUtil::setClock([] { return QDateTime(QDate(2026, 12, 15), QTime(9, 30)); });
        // Ladder starts without a tag, in storage and in s2, so that the new tag, the change to
        // Active and the queued space can each be told from the starting state. The second asset
        // already has a tag and must be offered all the same.
        addAssets(
            {asset("abc", QVariant(), {{"name", "Ladder"}, {"status", "In Storage"}, {"space_id", "s2"}}),
             asset("a2", tag(2))});
        QVERIFY(runToEnd(SettingsService::saveUser("u-7", "tech", "technician", {"technician"})));
        auto *sheet = new TagDetailSheet(tag(5), std::nullopt);
        m_rig->ui->showSheet(sheet);

        const ScreenAction first = sheet->assignToAsset();
        const ScreenAction second = sheet->assignToAsset();
        // The second call has to finish while the first is still waiting for a choice in the
        // picker. Waiting for the first one here would time out, as nothing has been picked yet.
        QVERIFY(runToEnd(second.finished()));
        QCOMPARE(pickers(), 1);
        auto *picker = m_rig->ui->lastShownAs<SearchableAssetPicker>();
        QTRY_COMPARE(picker->assets()->rowCount(), 2); // every asset, tagged or not
        // The order of the two rows isn't taken for granted: if Ladder isn't in row 0, it is in
        // row 1.
        const int ladder =
            picker->assets()->index(0).data(AssetPickerModel::NameRole).toString() == "Ladder" ? 0 : 1;
        picker->choose(ladder);
        // The question appears some time after the choice, so the test waits for it before reading
        // its texts and answering.
        QTRY_COMPARE(m_rig->ui->pendingDialogCount(), 1);
        const FakeUiServices::DialogCall &question = m_rig->ui->dialogs().last();
        QCOMPARE(question.args.value("title").toString(), QString("Assign RFID Tag"));
        QCOMPARE(question.args.value("text").toString(),
                 QString("Do you want to assign this tag to \"Ladder\"? This will update the asset record."));
        QCOMPARE(question.args.value("confirmLabel").toString(), QString("Confirm"));
        QCOMPARE(question.args.value("cancelLabel").toString(), QString("Cancel"));
        QVERIFY(m_rig->ui->answerPending(true));
        QVERIFY(runToEnd(first.finished()));

        // The sheet closes with the result true, which tells whoever opened it that a tag was
        // assigned.
        QCOMPARE(m_rig->ui->pops().last(), qMakePair(QString("TagDetailSheet"), QVariant(true)));
        QCOMPARE(m_rig->ui->lastMessage().text, QString("Tag assigned to \"Ladder\" successfully!"));
        const auto row = AppDatabase::instance().queryOne("SELECT * FROM assets WHERE id = 'abc'");
        QCOMPARE(row->value("rfid_tag").toString(), tag(5));
        QCOMPARE(row->value("status").toString(), QString("Active"));
        QCOMPARE(row->value("updated_at").toString(), QString("2026-12-15T09:30:00.000"));
        const QList<QVariantMap> rows = queued();
        QCOMPARE(rows.size(), 1);
        // The clock's time is local, so its value in milliseconds depends on the machine's time
        // zone. It is therefore computed here and not written out as a number.
        const qint64 ms = QDateTime(QDate(2026, 12, 15), QTime(9, 30)).toMSecsSinceEpoch();
        QCOMPARE(rows.first().value("id").toString(), QString("tag-%1-abc").arg(ms));
        QCOMPARE(rows.first().value("rfid_tag").toString(), tag(5));
        QCOMPARE(rows.first().value("space_id").toString(), QString("s2"));
        QCOMPARE(rows.first().value("scanned_by").toString(), QString("u-7"));
        // The row is still marked as not synced, so it waits in the queue for the next upload.
        QCOMPARE(rows.first().value("synced").toInt(), 0);
        QVERIFY(awaitTask(SettingsService::getConfirmedTagIds()).get().contains("abc"));
    }

    // The two rows stop the assignment at its two waiting points: the picker, and the question
    // after a pick.
    void noPickOrNoConfirmChangesNothing_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("picker dismissed") << false;
        QTest::newRow("question cancelled") << true;
    }

    void noPickOrNoConfirmChangesNothing()
    {
        QFETCH(bool, pick);
        addAssets({asset("abc", QVariant())});
        TagDetailSheet sheet(tag(5), std::nullopt);
        const ScreenAction action = sheet.assignToAsset();
        // The sheet counts as busy as soon as the action has started, and must be free again once
        // the user backs out.
        QVERIFY(sheet.busy());
        auto *picker = m_rig->ui->lastShownAs<SearchableAssetPicker>();
        if (pick) {
            // The refusal is set up before the choice, so it is ready when the question comes up.
            m_rig->ui->answerNext(false);
            QTRY_COMPARE(picker->assets()->rowCount(), 1);
            picker->choose(0);
        } else {
            // Completing the picker without a value stands for the user closing it with nothing
            // chosen.
            m_rig->ui->complete(picker);
        }
        QVERIFY(runToEnd(action.finished()));
        QVERIFY(!sheet.busy());
        // Backing out leaves the sheet open, with nothing queued and the asset's tag still null,
        // so the user can try again.
        QVERIFY(!sheet.isClosed());
        QVERIFY(queued().isEmpty());
        QVERIFY(AppDatabase::instance().queryOne("SELECT rfid_tag FROM assets")->value("rfid_tag").isNull());
    }

    void detailsAndRetagOpenTheirScreens()
    {
        QVariantMap lastRow;
        // Builds a route factory that notes the row it was given and returns a screen recognisable
        // by its title. The title is captured by value, since the parameter is gone by the time
        // the route is used.
        const auto placeholder = [&lastRow](const QString &title) {
            return [&lastRow, title](const QVariantMap &row) -> Screen * {
                lastRow = row;
                return new PlaceholderScreen(title);
            };
        };
        RowRoutes::registerRoute(RowRoutes::assetDetail, placeholder("AssetDetailScreen"));
        RowRoutes::registerRoute(RowRoutes::retagAsset, placeholder("RetagScreen"));
        const QVariantMap registered = asset("a1", tag(1));

        auto *details = new TagDetailSheet(tag(1), registered);
        m_rig->ui->showSheet(details);
        details->viewFullDetails();
        QCOMPARE(m_rig->ui->lastShownAs<PlaceholderScreen>()->title(), QString("AssetDetailScreen"));
        QCOMPARE(lastRow.value("id").toString(), QString("a1"));
        QVERIFY(details->isClosed());

        auto *retag = new TagDetailSheet(tag(1), registered);
        m_rig->ui->showSheet(retag);
        retag->retag();
        QCOMPARE(m_rig->ui->lastShownAs<PlaceholderScreen>()->title(), QString("RetagScreen"));
        QCOMPARE(lastRow.value("id").toString(), QString("a1"));
        // The retag route gets the current tag under old_tag along with the asset's own columns.
        QCOMPARE(lastRow.value("old_tag").toString(), tag(1));
        QVERIFY(retag->isClosed());
    }

private:
    // Counts by class name in the fake UI's log. Looking up the last picker alone wouldn't reveal
    // that a second tap had opened another.
    int pickers() const
    {
        int count = 0;
        for (const FakeUiServices::Shown &shown : m_rig->ui->shown())
            if (shown.className == "SearchableAssetPicker") ++count;
        return count;
    }

    AppSandbox m_sandbox;
    // Declared after the sandbox and therefore destroyed before it.
    std::unique_ptr<ScanRig> m_rig;
};

QTEST_MAIN(TestTagDetailSheet)
#include "tst_tag_detail_sheet.moc"
