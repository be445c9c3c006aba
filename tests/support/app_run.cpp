/*
 * Drives the whole app through its own user interface, from route registration and the start-up
 * task to typing into fields and clicking buttons found by name. The harness loads its root on the
 * same services object that the root is built with, so both see one navigation state. Every step
 * reports failure as false and the steps after it are skipped, so a run goes through start, server
 * setup, sign-in and first pull in that order.
 */
#include "support/app_run.h"

#include "core/database.h"
#include "main.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"

#include <QTest>

AppRun::AppRun(QSize windowSize) : harness(windowSize)
{
    App::registerRoutes(services);
    root = std::make_unique<VelquinApp>(AppState::instance(), services);
}

AppRun::~AppRun() = default;

bool AppRun::start()
{
    if (!runToEnd(App::startUp({}))) return false;
    if (!harness.loadRoot(&services)) return false;
    root->start();
    return true;
}

bool AppRun::signIn(const QString &identifier, const QString &password)
{
    return harness.waitForText(QStringLiteral("Sign In")) &&
           harness.typeText(harness.findByName(QStringLiteral("emailField")), identifier) &&
           harness.typeText(harness.findByName(QStringLiteral("passwordField")), password) &&
           harness.clickName(QStringLiteral("signInButton"));
}

bool AppRun::connectAndSignIn(const QString &serverUrl, const QString &identifier, const QString &password)
{
    if (!harness.waitForText(QStringLiteral("Server Setup")) ||
        !harness.typeText(harness.findByName(QStringLiteral("serverUrlField")), serverUrl) ||
        !harness.clickName(QStringLiteral("connectButton")))
        return false;
    // The click returns before the connection is made; qWaitFor keeps events running for up to 10
    // s until the root route is the login page.
    if (!QTest::qWaitFor([this] { return services.rootRoute() == QLatin1String("/login"); }, 10000))
        return false;
    return signIn(identifier, password);
}

bool AppRun::startSignedIn(const QString &serverUrl, const QString &identifier, const QString &password)
{
    if (!start()) {
        qWarning("The app did not start");
        return false;
    }
    if (!connectAndSignIn(serverUrl, identifier, password)) {
        qWarning("Server setup or sign-in did not go through");
        return false;
    }
    // Not syncing is also true before the pull begins, so lastSync must be set as well. A lastSync
    // left from an earlier run would pass at once, hence the need for a fresh SyncStatus
    // beforehand.
    const auto synced = [] {
        const SyncStatus status = AppState::instance().syncStatus();
        return status.lastSync.has_value() && !status.isSyncing;
    };
    if (!QTest::qWaitFor(synced, 30000)) {
        qWarning("The first pull did not end within 30 s");
        return false;
    }
    return true;
}

int storedAssetCount()
{
    return AppDatabase::instance().queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toInt();
}
