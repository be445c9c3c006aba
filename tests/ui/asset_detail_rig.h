/*
 * Puts an asset page on top of the simulated reader and the app database, and lets a test open it,
 * wait for its tag dialog and read back stored rows. The constructor installs the reader before
 * open() can create the screen, and the destructor takes things down in the opposite direction.
 * addAsset(), signIn(), queued() and stored() are static because they work on application-wide
 * state, so rows and login have to be in place before open() if the page should start with them.
 */
#pragma once

#include "core/api_client.h"
#include "core/database.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/time_util.h"
#include "features/asset_detail/asset_detail_screen.h"
#include "features/asset_detail/asset_tag_dialog.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "support/test_locations.h"

#include <QPointer>
#include <QTest>
#include <memory>

// The asset page's controller with fake UI services, the simulated reader (connected, a blank tag in
// range) and a fresh database holding the test locations.
struct AssetDetailRig {
    std::unique_ptr<FakeUiServices> ui = std::make_unique<FakeUiServices>();
    std::shared_ptr<SimulatedReader> reader = std::make_shared<SimulatedReader>();
    // A QPointer becomes null by itself when the screen is deleted elsewhere, so the delete in the
    // destructor cannot hit the same screen twice.
    QPointer<AssetDetailScreen> screen;

    AssetDetailRig()
    {
        ReaderChannel::install(reader);
        reader->setConnected(true);
        reader->addTag("BLANK0000000000000000000", -45);
    }
    ~AssetDetailRig()
    {
        // The screen goes first, while the reader channel and the UI services it was given are
        // still there.
        delete screen.data();
        ReaderChannel::install(nullptr);
        ui.reset();
    }

    static void addAsset(const QVariantMap &row) { AppDatabase::instance().bulkInsert("assets", {row}); }

    AssetDetailScreen *open(const QString &assetId)
    {
        const auto row = AppDatabase::instance().queryOne("SELECT * FROM assets WHERE id = ?", {assetId});
        // Without a stored row the page opens on a map holding just the id, which lets a test show
        // an asset the database does not know.
        screen = new AssetDetailScreen(row.value_or(QVariantMap{{"id", assetId}}));
        // On failure QTRY_VERIFY does a plain return, which would not compile in a function that
        // returns a pointer, so it sits in a void lambda. A timeout marks the test as failed, but
        // open() still returns the screen. With a disconnected reader the wait ends at once.
        [this] { QTRY_VERIFY(screen->readerConnected() || !reader->isConnected()); }();
        return screen;
    }

    // The open dialog of the asset page asking about its tag, once it shows.
    AssetTagDialogScreen *tagDialog(int timeoutMs = 5000)
    {
        AssetTagDialogScreen *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The loop does not stop at a match, so the last tag dialog in the list wins. On
                // timeout found is still null, and that is what the caller gets.
                for (Screen *open : ui->openScreens("dialog"))
                    if (auto *dialog = qobject_cast<AssetTagDialogScreen *>(open)) found = dialog;
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }

    static void signIn(const QString &serverUrl)
    {
        const QString token = "tok", id = "user-7", name = "jo", role = "technician";
        const QStringList roles{role};
        // QVERIFY returns from signIn() on failure, so AppState is updated only after the three
        // saves have succeeded, and both then hold the same login.
        QVERIFY(runToEnd(SettingsService::setServerUrl(serverUrl)));
        QVERIFY(runToEnd(SettingsService::setToken(token)));
        QVERIFY(runToEnd(SettingsService::saveUser(id, name, role, roles)));
        AppState::instance().setServerUrl(serverUrl);
        AppState::instance().setAuthState(AuthState::authenticated(token, id, name, role, roles));
    }

    static QList<QVariantMap> queued()
    {
        return AppDatabase::instance().query("SELECT * FROM offline_sweeps ORDER BY rowid");
    }
    static QVariantMap stored(const QString &assetId)
    {
        return AppDatabase::instance()
            .queryOne("SELECT * FROM assets WHERE id = ?", {assetId})
            .value_or(QVariantMap());
    }
};
