#pragma once

#include "features/space_inventory/space_inventory_screen.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/fake_haptics.h"
#include "support/fake_ui_services.h"
#include "ui/space_inventory_test_data.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QTest>
#include <memory>

// The space inventory of room s1 with fake UI services, a recording vibrator and the simulated
// reader; both of its lists are checked by model testers for the whole test.
struct SpaceInventoryRig {
    std::unique_ptr<FakeUiServices> ui = std::make_unique<FakeUiServices>();
    std::shared_ptr<SimulatedReader> reader = std::make_shared<SimulatedReader>();
    HapticsScope haptics;
    QPointer<SpaceInventoryScreen> screen;
    std::unique_ptr<QAbstractItemModelTester> roomTester;
    std::unique_ptr<QAbstractItemModelTester> dashboardTester;

    SpaceInventoryRig() { ReaderChannel::install(reader); }
    ~SpaceInventoryRig()
    {
        roomTester.reset();
        dashboardTester.reset();
        delete screen.data();
        ReaderChannel::install(nullptr);
        ui.reset();
    }

    // A new screen for the room, its first load done.
    SpaceInventoryScreen *open(const QString &spaceId = "s1")
    {
        screen = new SpaceInventoryScreen(spaceId);
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        roomTester = std::make_unique<QAbstractItemModelTester>(screen->roomAssets(), mode);
        dashboardTester = std::make_unique<QAbstractItemModelTester>(screen->dashboard(), mode);
        [this] { QTRY_VERIFY(!screen->loading()); }();
        return screen;
    }

    void read(const QString &tag) { emit reader->tagRead(tag); }

    // Runs an action of the screen to its end (dialogs must have their answers queued).
    bool finish(const ScreenAction &action)
    {
        bool done = false;
        startAndFlag(action.finished(), &done);
        return QTest::qWaitFor([&done] { return done; }, 10000);
    }

    // "title" per row of a list, headings as "# text".
    static QStringList lines(const SpaceAssetListModel *model)
    {
        QStringList result;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            const auto kind = index.data(SpaceAssetListModel::KindRole).value<SpaceAssetListModel::Kind>();
            const QString title = index.data(SpaceAssetListModel::TitleRole).toString();
            result.append(kind == SpaceAssetListModel::Kind::Heading ? "# " + title : title);
        }
        return result;
    }
};
