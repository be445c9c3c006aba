/*
 * Stores one campaign with its assets and assignments and runs the sweep screen of a single room
 * on it. freshAudit() is the way in: it prepares the RFID service and the sandbox, writes the data
 * and then builds the rig. A test goes on with open() or openScanning(), sends tags through
 * read(), and compares decisions() of a list or the rows from assignmentRow(). open() reads the
 * campaign back from the database, so the data has to be stored first.
 */
#pragma once

#include "core/database.h"
#include "core/rfid_service.h"
#include "features/campaigns/campaign_sweep_screen.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "support/test_locations.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QTest>
#include <memory>

// A campaign over the shared test locations. Room s1 "Room 101" expects a1, a2 and a3 (a3 through its
// asset's own room, its assignment naming none) and holds c1, which the campaign does not list; room
// s2 "Room 102" expects b1 and holds b2, also unlisted. a4 is an asset of s1 without a tag.
namespace CampaignTestData {

inline const QString kCampaign = QStringLiteral("camp-1");

inline QString tagOf(const QString &assetId)
{
    // The id is upper-cased and padded on the left to four characters, so "a1" ends the tag with
    // "00A1". A longer id is not cut and makes a longer tag, and ids that differ only in case
    // share one.
    return QStringLiteral("E2000000000000000000") + assetId.toUpper().rightJustified(4, QLatin1Char('0'));
}

inline QVariantMap assignment(const QString &id, const QString &assetId, const QVariant &expectedSpace,
                              const QVariantMap &overrides = {})
{
    // An invalid QVariant as expectedSpace leaves the assignment without a room of its own.
    // Overrides are applied last and can replace any of these columns, even the id.
    QVariantMap row{{"id", id},
                    {"campaign_id", kCampaign},
                    {"asset_id", assetId},
                    {"expected_space", expectedSpace},
                    {"synced", 1}};
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

inline void addCampaign()
{
    using TestLocations::asset;
    AppDatabase &db = AppDatabase::instance();
    // The locations come first because the asset rows below refer to rooms s1 and s2 by id.
    TestLocations::addLocations();
    db.bulkInsert("assets",
                  {asset("a1", tagOf("a1"), {{"name", "Desk"}}),
                   asset("a2", tagOf("a2"), {{"name", "Chair"}}),
                   asset("a3", tagOf("a3"), {{"name", "Lamp"}}), asset("a4", QVariant(), {{"name", "Rug"}}),
                   asset("c1", tagOf("c1"), {{"name", "Whiteboard"}}),
                   asset("b1", tagOf("b1"), {{"name", "Printer"}, {"space_id", "s2"}}),
                   asset("b2", tagOf("b2"), {{"name", "Projector"}, {"space_id", "s2"}})});
    // The campaign row precedes the assignments, which point to it through campaign_id and to the
    // assets through asset_id.
    db.bulkInsert("inventory_campaigns", {{{"id", kCampaign},
                                           {"name", "Annual Count"},
                                           {"year", 2025},
                                           {"start_date", "2025-01-06T00:00:00.000Z"},
                                           {"end_date", "2025-12-19T00:00:00.000Z"},
                                           {"status", "Active"},
                                           {"created_at", "2025-01-02"},
                                           {"created_by", "u-admin"}}});
    db.bulkInsert("inventory_assignments",
                  {assignment("as-a1", "a1", "s1"), assignment("as-a2", "a2", "s1"),
                   assignment("as-a3", "a3", QVariant()), assignment("as-a4", "a4", "s1"),
                   assignment("as-b1", "b1", "s2")});
}

inline QVariantMap campaignRow()
{
    // The optional is dereferenced unchecked, so addCampaign() must have run before this call.
    // assignmentRow() differs here: an unknown id gives an empty map.
    return *AppDatabase::instance().queryOne("SELECT * FROM inventory_campaigns WHERE id = ?", {kCampaign});
}

inline QVariantMap assignmentRow(const QString &id)
{
    return AppDatabase::instance()
        .queryOne("SELECT * FROM inventory_assignments WHERE id = ?", {id})
        .value_or(QVariantMap());
}

// The room audit of s1 (or another room) with fake UI services and the simulated reader; both lists are
// checked by model testers for the whole test.
struct AuditRig {
    std::unique_ptr<FakeUiServices> ui = std::make_unique<FakeUiServices>();
    std::shared_ptr<SimulatedReader> reader = std::make_shared<SimulatedReader>();
    QPointer<CampaignSweepScreen> screen;
    std::unique_ptr<QAbstractItemModelTester> expectedTester;
    std::unique_ptr<QAbstractItemModelTester> misplacedTester;

    AuditRig() { ReaderChannel::install(reader); }
    ~AuditRig()
    {
        // The testers watch models that belong to the screen's lists, so they are dropped before
        // the screen is deleted. The reader channel and the UI services follow once no screen can
        // use them.
        expectedTester.reset();
        misplacedTester.reset();
        delete screen.data();
        ReaderChannel::install(nullptr);
        ui.reset();
    }

    CampaignSweepScreen *open(const QString &spaceId = "s1", const QString &name = "Room 101",
                              bool waitForReader = true)
    {
        screen = new CampaignSweepScreen(campaignRow(), spaceId, name);
        using Mode = QAbstractItemModelTester::FailureReportingMode;
        // The testers are attached before the wait for the reader, so list changes during
        // connecting are checked as well. In QtTest mode a broken model rule is reported as a
        // failure of the running test.
        expectedTester = std::make_unique<QAbstractItemModelTester>(screen->expected(), Mode::QtTest);
        misplacedTester = std::make_unique<QAbstractItemModelTester>(screen->misplaced(), Mode::QtTest);
        // The void lambda takes the plain return that QTRY_VERIFY does on failure, which open()
        // itself could not. Passing false for waitForReader hands over the screen while the link
        // may still be pending.
        if (waitForReader) [this] { QTRY_VERIFY(screen->connected()); }();
        return screen;
    }

    CampaignSweepScreen *openScanning()
    {
        // open() waits for the connection here, since its default asks for that, and run() waits
        // for the start to finish, so reads sent afterwards do not race with either.
        open();
        run(screen->startSweep());
        return screen;
    }

    static void run(const ScreenAction &action)
    {
        bool done = false;
        startAndFlag(action.finished(), &done);
        // QTRY_VERIFY processes events while it waits, which gives an asynchronous action the
        // chance to finish and set the flag.
        [&done] { QTRY_VERIFY(done); }();
    }

    // The signal is emitted directly, so a tag can be read without adding it to the simulated
    // reader first.
    void read(const QString &tag) { emit reader->tagRead(tag); }

    // "asset-id variance" of each item of a list, in order.
    static QStringList decisions(const AuditItemsModel *model)
    {
        QStringList lines;
        // An item without a variance gives its id followed by a single space, which an expected
        // list has to include.
        for (const AuditItem &item : model->items())
            lines << item.assetId + ' ' + item.variance;
        return lines;
    }
};

inline std::unique_ptr<AuditRig> freshAudit(AppSandbox &sandbox)
{
    RFIDService::initialize();
    // The reset has to precede addCampaign(), whose fixed ids must not be in the database yet.
    sandbox.reset();
    addCampaign();
    return std::make_unique<AuditRig>();
}

} // namespace CampaignTestData
