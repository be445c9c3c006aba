/*
 * Drives a SweepScreen through its rig and checks what a user would see: which assets are
 * expected, found, unexpected, untagged, verified by hand or missing, and under which headings. A
 * typical test adds assets to the sandbox database, opens the screen, chooses a space, starts the
 * reader, feeds it tags, stops it and compares the list rows with the screen's counters. The
 * counters move at once while the list rows follow later in the event loop, so code that reads the
 * model directly has to flush the pending reads first. Each test gets a new rig, built on one
 * sandbox that the test object owns.
 */
#include "core/rfid_service.h"
#include "features/sweep/sweep_screen.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "ui/sweep_test_data.h"

#include <QtTest>

using namespace SweepTestData;

class TestSweepScreen : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each row of a data-driven one,
    // so rows of reads() never see one another's findings.
    void init() { m_rig = freshSweep(m_sandbox); }

    void cleanup() { m_rig.reset(); }

    void choosingASpaceSortsItsAssets()
    {
        // A null tag and a tag of nothing but spaces both count as untagged. The asset in s2 must
        // not turn up anywhere, as the space chosen below is another one.
        addAssets({asset("a1", tag(1)), asset("a2", QVariant()), asset("a3", "  "),
                   asset("other", tag(9), {{"space_id", "s2"}}), asset("a4", tag(4))});
        SweepScreen *screen = m_rig->open();
        m_rig->choose();
        QVERIFY(screen->sweepView());
        QCOMPARE(screen->locationTitle(), QString("HQ - G - Room 101"));
        // The session holds the tagged assets under their tag; a2 and a3 have no usable key and
        // therefore appear in the list only.
        QCOMPARE(screen->session().expected.keys(), (QStringList{tag(1), tag(4)}));
        QCOMPARE(m_rig->tiles("expected"), (QStringList{"a1", "a4"}));
        QCOMPARE(m_rig->tiles("untagged"), (QStringList{"a2", "a3"}));
        QCOMPARE(m_rig->headings(), (QStringList{"📋 Registered Assets (2)", "⚠️ Untagged Assets (2)"}));
        // With no sweep run and nothing verified by hand there are no findings, so there is
        // nothing to submit yet.
        QVERIFY(!screen->canSubmit());
    }

    // What the tile binds to, per line: "kind tone icon verifiable" (headings as "heading tone").
    void tilesCarryTheirKindsLook()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2)), asset("a3", tag(3)), asset("u1", QVariant())});
        m_rig->open();
        m_rig->choose();
        QCOMPARE(looks(), (QStringList{"heading link", "expected link info verifiable",
                                       "expected link info verifiable", "expected link info verifiable",
                                       "heading warning", "untagged warning label_off verifiable"}));

        // One pass that yields the remaining kinds: a1 is read, E200FF belongs to no asset, and a2
        // and a3 become missing at the stop. Verifying a3 afterwards moves it out of the missing
        // rows. The untagged u1 has no row in the result, unlike after a stop without reads.
        m_rig->startAndWait();
        m_rig->read(tag(1));
        m_rig->read("E200FF");
        m_rig->stopAndWait();
        m_rig->screen->setVerified("a3", true);
        QCOMPARE(looks(), (QStringList{"heading success", "found success check_circle fixed", "heading teal",
                                       "manually_verified teal check_circle verifiable", "heading warning",
                                       "unexpected warning warning fixed", "heading error",
                                       "missing error error verifiable"}));
    }

    // Each row gives the assets, the raw reads in order, and the expected tiles: found lists asset
    // ids, unexpected lists tags in their cleaned form. reads() runs once per row.
    void reads_data()
    {
        QTest::addColumn<QList<QVariantMap>>("assets");
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("unexpected");

        const QList<QVariantMap> two{asset("a1", tag(1)), asset("a2", tag(2))};
        QTest::newRow("repeated read listed once")
            << two << QStringList{tag(1), tag(1), tag(1)} << QStringList{"a1"} << QStringList{};
        // Reading tag(2) takes a2 out of the expected assets, so its second read matches nothing
        // there. It must be recognised as found already and not be listed as unexpected. The found
        // order follows the first reads, a2 before a1.
        QTest::newRow("found tag read again adds no unexpected")
            << two << QStringList{tag(2), "E2009999", tag(2), "E2009999", tag(1)} << QStringList{"a2", "a1"}
            << QStringList{"E2009999"};
        // This row and the next one put the spaces and lower case on opposite sides. Both the
        // stored tag and the read have to be trimmed and upper-cased before they are compared.
        QTest::newRow("stored tag with spaces and lower case")
            << QList<QVariantMap>{asset("a1", "  e200ab12cd \t")} << QStringList{"E200AB12CD"}
            << QStringList{"a1"} << QStringList{};
        QTest::newRow("read with spaces and lower case")
            << QList<QVariantMap>{asset("a1", "E200AB12CD")} << QStringList{" e200ab12cd\n"}
            << QStringList{"a1"} << QStringList{};
        // " ab " and "AB" give the same key, so three reads leave two tiles, and the later repeat
        // does not move AB behind CD.
        QTest::newRow("unknown tags keyed and kept in read order")
            << two << QStringList{" ab ", "CD", "AB"} << QStringList{} << QStringList{"AB", "CD"};
        // The progress marker arrives through the same path as a tag. Were it not filtered out, it
        // would show up as an unexpected tag.
        QTest::newRow("blank reads and progress markers ignored")
            << two << QStringList{"   ", "", "__BATCH_PROGRESS__:12", tag(2)} << QStringList{"a2"}
            << QStringList{};
        // Matching goes by the current tag alone: a read of the value in legacy_rfid_tag is
        // unexpected, and a1 stays among the expected assets.
        QTest::newRow("legacy tag does not match")
            << QList<QVariantMap>{asset("a1", tag(1), {{"legacy_rfid_tag", tag(7)}})} << QStringList{tag(7)}
            << QStringList{} << QStringList{tag(7)};
    }

    void reads()
    {
        QFETCH(QList<QVariantMap>, assets);
        QFETCH(QStringList, reads);
        QFETCH(QStringList, found);
        QFETCH(QStringList, unexpected);
        addAssets(assets);
        SweepScreen *screen = m_rig->openRunning();
        for (const QString &read : reads)
            m_rig->read(read);

        QCOMPARE(m_rig->tiles("found"), found);
        QCOMPARE(m_rig->tiles("unexpected"), unexpected);
        // The counters are compared apart from the tiles because the screen keeps them up to date
        // separately from the list.
        QCOMPARE(screen->foundCount(), found.size());
        QCOMPARE(screen->unexpectedCount(), unexpected.size());
        // During a sweep a tagged asset is either still expected or found, so the two add up to
        // the number of assets. This holds for the table above because its assets all have tags,
        // with no tag used twice in a row's data.
        QCOMPARE(screen->session().expected.size() + screen->foundCount(), assets.size());
        // The space's register is hidden while a sweep runs; the assets not read yet stay in view.
        QVERIFY(!m_rig->headings().join(' ').contains("Registered Assets"));
        QCOMPARE(m_rig->tiles("expected").size(), screen->session().expected.size());
    }

    void stillExpectedShowsWhatIsLeftToFind()
    {
        // u1 has no tag and cannot be found by reading, so it is absent from the running view and
        // from its count of 3.
        addAssets({asset("a1", tag(1)), asset("a2", tag(2)), asset("a3", tag(3)), asset("u1", QVariant())});
        SweepScreen *screen = m_rig->openRunning();
        QCOMPARE(m_rig->lines(), (QStringList{"# ⏳ Still expected (3)", "expected: Asset a1",
                                              "expected: Asset a2", "expected: Asset a3"}));
        m_rig->read(tag(2));
        // Found assets go above those still expected, and the remaining ones keep their order when
        // a2 leaves from between them.
        QCOMPARE(m_rig->lines(),
                 (QStringList{"# ✅ RFID Found (1)", "found: Asset a2", "# ⏳ Still expected (2)",
                              "expected: Asset a1", "expected: Asset a3"}));
        // Verified by hand, it is listed as such rather than as still expected.
        screen->toggleVerified("a3");
        QCOMPARE(m_rig->tiles("expected"), QStringList{"a1"});
        QCOMPARE(m_rig->tiles("manually_verified"), QStringList{"a3"});
        // After the stop what is left is missing.
        m_rig->stopAndWait();
        QCOMPARE(m_rig->tiles("expected"), QStringList{});
        // a3 was verified before the stop and is not turned into a missing asset; a1 alone is left
        // over.
        QCOMPARE(m_rig->tiles("missing"), QStringList{"a1"});
        QVERIFY(!m_rig->headings().join(' ').contains("Still expected"));
    }

    // A synchronisation during the sweep may change a status: the submission writes the current one.
    void reloadRefreshesFoundAndMissingRows()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2)), asset("a3", tag(3))});
        SweepScreen *screen = m_rig->openRunning();
        m_rig->read(tag(1));
        m_rig->stopAndWait();
        // The rows are changed in the database behind the screen's back, after the stop has
        // already sorted a1 and a2 into found and missing.
        AppDatabase::instance().execute(
            "UPDATE assets SET status = 'In Repair', name = 'Chair' WHERE id = 'a1'");
        AppDatabase::instance().execute("UPDATE assets SET status = 'Damaged' WHERE id = 'a2'");
        // Going from syncing to done imitates a finished synchronisation, on which the screen
        // loads its assets again.
        AppState::instance().setSyncStatus(SyncStatus::syncing());
        AppState::instance().setSyncStatus(SyncStatus::done(QDateTime::currentDateTime()));
        // The reload must replace the data of the rows but keep the findings: a1 is still found,
        // now under its new name, and does not fall back to expected.
        QCOMPARE(m_rig->tiles("found"), QStringList{"a1"});
        QCOMPARE(m_rig->tiles("missing"), (QStringList{"a2", "a3"}));
        QVERIFY(m_rig->lines().contains("found: Chair"));

        // Verified by hand, a2 is recorded with its stored status Damaged. The unverified a3 is
        // recorded as Missing whatever its status was.
        screen->toggleVerified("a2");
        // The answer is laid ready before submitting, because the submission waits for its
        // confirmation dialog.
        m_rig->ui->answerNext(true);
        QVERIFY(runToEnd(screen->submitSweep().finished()));
        QStringList written;
        for (const QVariantMap &row : records())
            written.append(row.value("asset_id").toString() + " " + row.value("status").toString());
        QCOMPARE(written, (QStringList{"a1 In Repair", "a2 Damaged", "a3 Missing"}));
        QCOMPARE(statusOf("a1"), QString("In Repair"));
        QCOMPARE(statusOf("a2"), QString("Damaged"));
    }

    void duplicateTagsInOneSpace()
    {
        // The tag of "second" differs from that of "first" only in case and a trailing space, so
        // after cleaning both have the same key and a single entry remains.
        addAssets({asset("first", tag(1)), asset("a2", tag(2)), asset("second", tag(1).toLower() + " ")});
        SweepScreen *screen = m_rig->open();
        m_rig->choose();
        // The later row takes the earlier one's place.
        QCOMPARE(m_rig->tiles("expected"), (QStringList{"second", "a2"}));
        m_rig->startAndWait();
        m_rig->read(tag(1));
        m_rig->stopAndWait();
        QCOMPARE(m_rig->tiles("found"), QStringList{"second"});
        QCOMPARE(m_rig->tiles("missing"), QStringList{"a2"});
        QVERIFY(!m_rig->lines().join('\n').contains("Asset first"));
        // The displaced asset is neither found nor missing. The count is 1 for a2, not 2.
        QCOMPARE(screen->missingCount(), 1);
    }

    void readsOutsideASweepAreIgnored()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2))});
        SweepScreen *screen = m_rig->open();
        m_rig->choose();
        // The space is chosen but no sweep is running, so neither a known tag nor an unknown one
        // may count.
        m_rig->read(tag(1));
        m_rig->read("FFFF");
        QCOMPARE(screen->foundCount(), 0);
        QCOMPARE(screen->unexpectedCount(), 0);

        m_rig->startAndWait();
        m_rig->read(tag(1));
        m_rig->stopAndWait();
        // tag(2) would have matched a2 a moment earlier. After the stop it must leave a2 missing,
        // since the results are settled by then.
        m_rig->read(tag(2));
        m_rig->read("FFFF");
        QCOMPARE(m_rig->tiles("found"), QStringList{"a1"});
        QCOMPARE(m_rig->tiles("missing"), QStringList{"a2"});
        QCOMPARE(screen->unexpectedCount(), 0);
    }

    void stopWithoutReadsMakesEveryTaggedAssetMissing()
    {
        addAssets({asset("a1", tag(1)), asset("u1", QVariant()), asset("a2", tag(2))});
        SweepScreen *screen = m_rig->openRunning();
        QVERIFY(m_rig->reader->isScanning());
        m_rig->stopAndWait();
        QVERIFY(!screen->running());
        QVERIFY(!m_rig->reader->isScanning());
        QCOMPARE(m_rig->tiles("missing"), (QStringList{"a1", "a2"}));
        QCOMPARE(screen->missingCount(), 2);
        // Stopping moves what is left of the expected assets to missing, so no asset is held in
        // both places.
        QVERIFY(screen->session().expected.isEmpty());
        QCOMPARE(m_rig->headings(), (QStringList{"❌ Missing (2)", "⚠️ Untagged Assets (1)"}));
        // A sweep that found nothing is still a result: the missing assets can be submitted.
        QVERIFY(screen->canSubmit());
    }

    void sectionsFollowTheFindings()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2)), asset("a3", tag(3)), asset("u1", QVariant())});
        SweepScreen *screen = m_rig->open();
        m_rig->choose();
        QCOMPARE(m_rig->headings(), (QStringList{"📋 Registered Assets (3)", "⚠️ Untagged Assets (1)"}));

        // Verifying by hand works without the reader, and one verified asset is enough to allow a
        // submission.
        screen->toggleVerified("a2");
        QCOMPARE(m_rig->headings(), (QStringList{"🤝 Manually Verified (1)", "📋 Registered Assets (2)",
                                                 "⚠️ Untagged Assets (1)"}));
        QCOMPARE(screen->manualCount(), 1);
        QVERIFY(screen->canSubmit());

        // Starting drops hand verifications and hides the register; what is left to find shows.
        m_rig->startAndWait();
        QCOMPARE(screen->manualCount(), 0);
        QCOMPARE(m_rig->headings(), QStringList{"⏳ Still expected (3)"});

        m_rig->read(tag(3));
        m_rig->read("E200FFFF");
        m_rig->stopAndWait();
        // One of three was read, which leaves two missing. a2 is among them although it was
        // verified before the start.
        QCOMPARE(m_rig->headings(),
                 (QStringList{"✅ RFID Found (1)", "⚠️ Unexpected (1)", "❌ Missing (2)"}));

        // A missing asset verified by hand moves to the verified section, and back.
        screen->toggleVerified("a1");
        QCOMPARE(m_rig->headings(), (QStringList{"✅ RFID Found (1)", "🤝 Manually Verified (1)",
                                                 "⚠️ Unexpected (1)", "❌ Missing (1)"}));
        QCOMPARE(m_rig->tiles("manually_verified"), QStringList{"a1"});
        QCOMPARE(screen->missingCount(), 1);
        screen->toggleVerified("a1");
        // Taking the mark back returns a1 to its old place ahead of a2 instead of appending it.
        QCOMPARE(m_rig->tiles("missing"), (QStringList{"a1", "a2"}));
        QCOMPARE(screen->missingCount(), 2);
    }

    void emptySpaceSaysSo()
    {
        SweepScreen *screen = m_rig->open();
        m_rig->choose("s3", "Plant Room");
        QCOMPARE(m_rig->lines(), QStringList{"empty: No assets registered in this space."});
        // The asset is added after the space was chosen, so the screen is told to load the space
        // again before the list is checked.
        addAssets({asset("u1", QVariant(), {{"space_id", "s3"}})});
        screen->reloadSpaceAssets();
        QCOMPARE(m_rig->lines(), (QStringList{"# ⚠️ Untagged Assets (1)", "untagged: Asset u1"}));
        // An untagged asset can be verified too. As it was the only one, its old section
        // disappears together with its heading.
        screen->toggleVerified("u1");
        QCOMPARE(m_rig->lines(),
                 (QStringList{"# 🤝 Manually Verified (1)", "manually_verified: Asset u1"}));
    }

    void verifiedExpectedAssetLeavesTheVerifiedListWhenRead()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2))});
        SweepScreen *screen = m_rig->openRunning();
        // Reading the tag outranks the mark made by hand: the asset moves to found and is not
        // shown or counted twice.
        screen->setVerified("a1", true);
        QCOMPARE(m_rig->tiles("manually_verified"), QStringList{"a1"});
        m_rig->read(tag(1));
        QCOMPARE(m_rig->tiles("found"), QStringList{"a1"});
        QCOMPARE(m_rig->tiles("manually_verified"), QStringList{});
        // Its verification writes nothing any more, so it no longer counts.
        QCOMPARE(screen->manualCount(), 0);
    }

    void tileTexts_data()
    {
        QTest::addColumn<QVariant>("storedTag");
        QTest::addColumn<QString>("subtitle");
        // A code of 24 digits is split into groups of 4, 4, 4, 4 and 8; another code is shown as
        // it is stored. Null and empty tags share one text.
        QTest::newRow("24-digit code")
            << QVariant("000120010005000400000123") << "0001-2001-0005-0004-00000123";
        QTest::newRow("hex tag unchanged") << QVariant("E2003412ABCD") << "E2003412ABCD";
        QTest::newRow("null") << QVariant() << "No RFID Tag";
        QTest::newRow("empty") << QVariant("") << "No RFID Tag";
    }

    void tileTexts()
    {
        QFETCH(QVariant, storedTag);
        QFETCH(QString, subtitle);
        QCOMPARE(SweepResultsModel::tagSubtitle(storedTag), subtitle);
    }

    void unexpectedTileTexts_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("subtitle");
        // The property is made from the first four digits, taken as a decimal number and written
        // as four hex digits: 0012 is 12, which gives 000C, and 9999 gives 270F.
        QTest::newRow("property twelve is hex C") << "001220000005000400000001"
                                                  << "0012-2000-0005-0004-00000001"
                                                  << "Property: 000C"
                                                  << "Hex: 001220000005000400000001";
        QTest::newRow("property 9999") << "999920000005000400000001"
                                       << "9999-2000-0005-0004-00000001"
                                       << "Property: 270F"
                                       << "Hex: 999920000005000400000001";
        // A read that is not a 24-digit code has no groups and no property. Its title is the
        // trimmed, upper-cased read itself.
        QTest::newRow("hex read") << " e200ab "
                                  << "E200AB"
                                  << ""
                                  << "Hex: E200AB";
    }

    void unexpectedTileTexts()
    {
        QFETCH(QString, read);
        QFETCH(QString, title);
        QFETCH(QString, property);
        QFETCH(QString, subtitle);
        m_rig->openRunning();
        m_rig->read(read);
        // The model is queried directly below, so the waiting read has to be put into the list
        // first; otherwise the tile might not be there yet.
        m_rig->screen->flushPendingReads();
        const auto *model = m_rig->screen->results();
        // No assets were added, so the list consists of the heading for unexpected tags in row 0
        // and the tile in row 1.
        const QModelIndex tile = model->index(1);
        QCOMPARE(tile.data(SweepResultsModel::KindRole).value<SweepResultsModel::Kind>(),
                 SweepResultsModel::Kind::Unexpected);
        QCOMPARE(tile.data(SweepResultsModel::TitleRole).toString(), title);
        QCOMPARE(tile.data(SweepResultsModel::PropertyRole).toString(), property);
        QCOMPARE(tile.data(SweepResultsModel::SubtitleRole).toString(), subtitle);
        QVERIFY(!tile.data(SweepResultsModel::VerifiedRole).toBool());
    }

    void readsOfOneTurnReachTheListTogether()
    {
        QList<QVariantMap> assets;
        for (int n = 0; n < 40; ++n)
            assets.append(asset(QString("a%1").arg(n), tag(n)));
        addAssets(assets);
        SweepScreen *screen = m_rig->openRunning();
        // The spies are attached once the sweep is running, so that the rows and counts set up by
        // opening it are not included.
        QSignalSpy inserted(screen->results(), &QAbstractItemModel::rowsInserted);
        QSignalSpy counts(screen, &SweepScreen::countsChanged);
        // 120 reads in one turn: 40 different asset tags, ten unknown codes repeated four times
        // each, and tag(0) over and over.
        for (int n = 0; n < 40; ++n) {
            m_rig->read(tag(n));
            m_rig->read(QString("FF%1").arg(n % 10));
            m_rig->read(tag(0));
        }
        // The findings count at once; the list follows within the same turn of the event loop.
        QCOMPARE(screen->foundCount(), 40);
        QCOMPARE(screen->unexpectedCount(), 10);
        QCOMPARE(inserted.size(), 0);
        // The whole burst may cost two row insertions and one change signal. Updating the list per
        // read would give many more of both.
        QTRY_COMPARE(inserted.size(), 2);
        QCOMPARE(counts.size(), 1);
        QCOMPARE(m_rig->headings(), (QStringList{"✅ RFID Found (40)", "⚠️ Unexpected (10)"}));
    }

    void manyReadsKeepTheListConsistent()
    {
        QList<QVariantMap> assets;
        for (int n = 0; n < 300; ++n)
            assets.append(asset(QString("a%1").arg(n), tag(n)));
        addAssets(assets);
        SweepScreen *screen = m_rig->openRunning();
        // Counts down through the odd numbers from 299 to 1, which finds 150 assets in the reverse
        // of their list order.
        for (int n = 299; n >= 0; n -= 2)
            m_rig->read(tag(n));
        for (int n = 0; n < 50; ++n)
            m_rig->read(QString("FF%1").arg(n));
        // n % 7 runs through 0 to 6. Tags 1, 3 and 5 are found already, so four new assets join
        // and the total becomes 154 of 300.
        for (int n = 0; n < 300; ++n)
            m_rig->read(tag(n % 7));
        m_rig->stopAndWait();
        // The odd ones, then 0, 2, 4 and 6.
        QCOMPARE(screen->foundCount(), 154);
        QCOMPARE(screen->missingCount(), 146);
        // Three headings, then 154 found, 50 unexpected and 146 missing tiles.
        QCOMPARE(m_rig->lines().size(), 3 + 154 + 50 + 146);
        QCOMPARE(m_rig->tiles("found").first(), QString("a299"));
        QCOMPARE(m_rig->tiles("found").last(), QString("a6"));
        // 0, 2, 4 and 6 were read last, which leaves 8 as the lowest number without a read.
        QCOMPARE(m_rig->tiles("missing").first(), QString("a8"));
    }

private:
    QStringList looks() const
    {
        // Brings the list up to date, as the roles are read straight from the model and not
        // through the rig.
        m_rig->screen->flushPendingReads();
        QStringList result;
        const auto *model = m_rig->screen->results();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            QStringList parts{SweepRig::kindOf(index), index.data(SweepResultsModel::ToneRole).toString()};
            // Headings stop after kind and tone; icon and verifiable are added for tiles alone, so
            // a heading line has two words.
            if (parts.first() != "heading") {
                parts.append(index.data(SweepResultsModel::IconRole).toString());
                parts.append(index.data(SweepResultsModel::VerifiableRole).toBool() ? "verifiable" : "fixed");
            }
            result.append(parts.join(' '));
        }
        return result;
    }

    // Declared before the rig and therefore destroyed after it, so the rig never outlives the
    // sandbox it was built on.
    AppSandbox m_sandbox;
    std::unique_ptr<SweepRig> m_rig;
};

// Supplies main(). The class with Q_OBJECT is declared in this source file, so the moc output has
// to be included here for the test to link.
QTEST_MAIN(TestSweepScreen)
#include "tst_sweep_screen.moc"
