#pragma once

#include "core/database.h"
#include "core/rfid_service.h"
#include "core/time_util.h"
#include "features/sweep/sweep_screen.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "support/test_locations.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTest>
#include <QVariantMap>
#include <memory>

// A small register for the sweep's tests: the shared locations (property "HQ" with floors and rooms) and
// assets placed in them with the columns the register requires.
namespace SweepTestData {

using TestLocations::addLocations;
using TestLocations::asset;

inline void addAssets(const QList<QVariantMap> &rows)
{
    AppDatabase::instance().bulkInsert("assets", rows);
}

// A 24-digit tag of room s1 numbered n.
inline QString tag(int n)
{
    return QStringLiteral("0001200000050004%1").arg(n, 8, 10, QLatin1Char('0'));
}

inline QList<QVariantMap> records()
{
    return AppDatabase::instance().query("SELECT * FROM offline_sweeps ORDER BY rowid");
}

inline QString statusOf(const QString &assetId)
{
    const auto row = AppDatabase::instance().queryOne("SELECT status FROM assets WHERE id = ?", {assetId});
    return row ? row->value("status").toString() : QString();
}

// Clicks the verification toggle on the result tile showing this title.
inline bool clickToggleOf(PageHarness &harness, const QString &title)
{
    for (QQuickItem *item = harness.findByText(title); item; item = item->parentItem()) {
        if (item->objectName() != "resultTile") continue;
        const QList<QQuickItem *> children = item->findChildren<QQuickItem *>("verifyToggle");
        return !children.isEmpty() && harness.click(children.first());
    }
    return false;
}

// The sweep tab with fake UI services and the simulated reader; its result list is checked by a model
// tester for the whole test.
struct SweepRig {
    std::unique_ptr<FakeUiServices> ui = std::make_unique<FakeUiServices>();
    std::shared_ptr<SimulatedReader> reader = std::make_shared<SimulatedReader>();
    QPointer<SweepScreen> screen;
    std::unique_ptr<QAbstractItemModelTester> tester;

    bool restoresClock = false; // the real clock comes back with the rig's end

    SweepRig() { ReaderChannel::install(reader); }
    ~SweepRig()
    {
        tester.reset();
        delete screen.data();
        ReaderChannel::install(nullptr);
        ui.reset();
        if (restoresClock) TimeUtil::setClock({});
    }

    // A new tab, its reader link settled.
    SweepScreen *open()
    {
        screen = new SweepScreen;
        tester = std::make_unique<QAbstractItemModelTester>(
            screen->results(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        [this] { QTRY_VERIFY(!screen->connecting()); }();
        return screen;
    }

    void choose(const QString &spaceId = "s1", const QString &name = "Room 101")
    {
        screen->onSpaceSelected(spaceId, "HQ", 2000, name);
    }

    // The tab opened on room s1 with a sweep running.
    SweepScreen *openRunning()
    {
        open();
        choose();
        startAndWait();
        return screen;
    }

    void startAndWait()
    {
        bool done = false;
        startAndFlag(screen->startSweep().finished(), &done);
        [&done] { QTRY_VERIFY(done); }();
    }

    void stopAndWait()
    {
        bool done = false;
        startAndFlag(screen->stopSweep().finished(), &done);
        [&done] { QTRY_VERIFY(done); }();
    }

    void read(const QString &tag) { emit reader->tagRead(tag); }

    static QString kindOf(const QModelIndex &index)
    {
        return SweepResultsModel::kindName(
            index.data(SweepResultsModel::KindRole).value<SweepResultsModel::Kind>());
    }

    // What the result list shows once the reads so far have reached it, one "kind: title" per row (headings
    // as "# text").
    QStringList lines() const
    {
        screen->flushPendingReads();
        QStringList result;
        const auto *model = screen->results();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            const QString kind = kindOf(index);
            const QString title = index.data(SweepResultsModel::TitleRole).toString();
            result.append(kind == "heading" ? "# " + title : kind + ": " + title);
        }
        return result;
    }

    QStringList headings() const
    {
        QStringList result;
        for (const QString &line : lines())
            if (line.startsWith("# ")) result.append(line.mid(2));
        return result;
    }

    // Asset ids (or tag keys for unexpected tags) of the tiles of one kind, in list order.
    QStringList tiles(const QString &kind) const
    {
        screen->flushPendingReads();
        QStringList result;
        const auto *model = screen->results();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            if (kindOf(index) != kind) continue;
            result.append(kind == "unexpected" ? index.data(SweepResultsModel::TagRole).toString()
                                               : index.data(SweepResultsModel::AssetIdRole).toString());
        }
        return result;
    }
};

// Every sweep test starts here: a fresh app with the tag handler installed and the small location
// register, the clock fixed at `now` when given (the rig puts it back), and a new rig, its tab not open.
inline std::unique_ptr<SweepRig> freshSweep(AppSandbox &sandbox, const QDateTime &now = {})
{
    RFIDService::initialize();
    sandbox.reset();
    addLocations();
    if (now.isValid()) TimeUtil::setClock([now] { return now; });
    auto rig = std::make_unique<SweepRig>();
    rig->restoresClock = now.isValid();
    return rig;
}

} // namespace SweepTestData
