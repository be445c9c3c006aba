#pragma once

#include "core/api_client.h"
#include "core/rfid_service.h"
#include "core/time_util.h"
#include "features/retag/retag_screen.h"
#include "support/home_rig.h"
#include "ui/retag_test_data.h"
#include "ui/row_routes.h"

#include <QPointer>
#include <QTest>
#include <chrono>

// What every test of the re-tag controller stands on: the home rig (sandbox, fake UI services, scripted
// server, simulated reader, connected and holding one blank tag), assets a1 "Office chair" and a2
// "Desk" tagged with oldTag(1) and oldTag(2), and the clock at fixedNow().
struct RetagRig {
    HomeRig home;
    QPointer<RetagScreen> screen;

    static inline const QString kNotConnected = QStringLiteral(
        "RFID reader is not connected or initialized. Please ensure the reader hardware is turned on and "
        "connected.");
    static inline const QString kServerCode = QStringLiteral("000720000005000450000001");

    void setUp()
    {
        using namespace std::chrono_literals;
        RFIDService::initialize();
        home.setUp();
        TestLocations::addLocations();
        RetagTestData::addAssets({RetagTestData::taggedAsset("a1", "Office chair", RetagTestData::oldTag(1)),
                                  RetagTestData::taggedAsset("a2", "Desk", RetagTestData::oldTag(2))});
        TimeUtil::setClock([] { return RetagTestData::fixedNow(); });
        RFIDService::setConnectSettleDelay(0ms);
        home.reader->setConnected(true);
        home.reader->addTag(QStringLiteral("E28011700000020000000001"), -40);
    }

    void tearDown()
    {
        using namespace std::chrono_literals;
        delete screen.data();
        TimeUtil::setClock({});
        RFIDService::setWriteTimeout(5000ms);
        RFIDService::setConnectSettleDelay(300ms);
        ApiClient::resetLimits();
        RowRoutes::registerRoute(RowRoutes::retagAsset, {});
        home.tearDown();
    }

    RetagScreen *open(QVariantMap asset = {}, std::optional<QString> tag = std::nullopt)
    {
        screen = new RetagScreen(asset, tag);
        return screen;
    }

    // Opened for a1's old tag and moved on to the write step; null when that failed.
    RetagScreen *openAtWrite()
    {
        RetagScreen *opened = open(RetagTestData::assetRow("a1"), RetagTestData::oldTag(1));
        if (!runToEnd(opened->generateNewEpc().finished())) return nullptr;
        return opened;
    }
};
