/*
 * Builds inspection JSON and runs the checkout sweep screen on it. Objects from item() go into
 * inspection(), and its result goes to CheckoutRig::open(). Where a test talks to the scripted
 * server, signIn() stores its address and the login beforehand, and statuses() turns an inspection
 * into one line that is easy to compare.
 */
#pragma once

#include "core/api_client.h"
#include "core/settings_service.h"
#include "features/checkout/checkout_sweep_screen.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <memory>

// Inspections as the server lists them, and a rig of fake UI services, the simulated reader and a
// scripted server for the checkout screens.
namespace CheckoutTestData {

inline QJsonObject item(const QString &assetId, const QJsonValue &tag,
                        const QJsonValue &status = QJsonValue::Null,
                        const QJsonValue &notes = QJsonValue::Null)
{
    // Status and notes default to JSON null, so the keys are present even when nothing was given.
    // Passing null as the tag describes an asset without one.
    return {{"asset", QJsonObject{{"id", assetId}, {"name", "Asset " + assetId}, {"rfid_tag", tag}}},
            {"status", status},
            {"notes", notes}};
}

inline QJsonObject inspection(const QJsonArray &items, const QJsonValue &notes = QJsonValue::Null)
{
    // The id is fixed, so two inspections built in one test count as the same "chk-1" and differ
    // just in items and notes.
    return {{"id", "chk-1"},
            {"notes", notes},
            {"space", QJsonObject{{"name", "Room 101"},
                                  {"floor", QJsonObject{{"name", "Ground"},
                                                        {"property", QJsonObject{{"name", "HQ"}}}}}}},
            {"items", items}};
}

inline QString statuses(const CheckoutInspection &inspection)
{
    QStringList parts;
    // Assets X and Y with statuses S and T give "X=S Y=T", in the order of assetIds(), so a
    // changed order shows up as a difference too.
    for (const QString &id : inspection.assetIds())
        parts.append(id + "=" + inspection.status(id));
    return parts.join(' ');
}

struct CheckoutRig {
    std::unique_ptr<FakeUiServices> ui = std::make_unique<FakeUiServices>();
    std::shared_ptr<SimulatedReader> reader = std::make_shared<SimulatedReader>();
    TestHttpServer server;
    QPointer<CheckoutSweepScreen> screen;

    CheckoutRig() { ReaderChannel::install(reader); }
    ~CheckoutRig()
    {
        // The screen is deleted before the reader channel, the UI services and the server, so it
        // never outlives what it works with.
        delete screen.data();
        ReaderChannel::install(nullptr);
        ui.reset();
        server.stop();
    }

    // The stored login the screens build their client from.
    static void signIn(const QString &serverUrl, const QString &userId = "user-1")
    {
        // Each QVERIFY returns at the first failed save, which leaves the later settings
        // unwritten.
        QVERIFY(runToEnd(SettingsService::setServerUrl(serverUrl)));
        const QString token = "token-1";
        QVERIFY(runToEnd(SettingsService::setToken(token)));
        QVERIFY(runToEnd(SettingsService::saveUser(userId, "tech", "technician", {"technician"})));
    }

    // The sweep page of the inspection, its reader link settled.
    CheckoutSweepScreen *open(const QJsonObject &json)
    {
        screen = new CheckoutSweepScreen(json);
        // An error message also ends the wait, so open() serves tests in which the reader fails to
        // connect.
        [this] { QTRY_VERIFY(screen->connected() || !screen->errorMessage().isEmpty()); }();
        return screen;
    }

    static void await(ScreenAction action) { QVERIFY(runToEnd(action.finished())); }

    void read(const QString &tag) { emit reader->tagRead(tag); }
};

} // namespace CheckoutTestData
