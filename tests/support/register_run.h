#pragma once

// For the end-to-end tests, which link the reference server.
#include "support/app_run.h"
#include "test_client.h"

#include <QString>
#include <QTest>

// The reference server with a generated register of `assets` demo assets, and the app started and
// signed in to it as `user`, with the whole register stored. False with the reason when a step fails.
inline bool startWithRegister(TestClient::ServerFixture &server, AppRun &run, int assets,
                              const QString &password, QString *error,
                              const QString &user = QStringLiteral("technician@demo.test"))
{
    ServerOptions options = TestClient::demoOptions(password);
    options.assets = assets;
    if (!server.start(options, {}, error)) return false;
    if (!run.startSignedIn(server->baseUrl(), user, password)) {
        *error = QStringLiteral("signing in as %1 failed").arg(user);
        return false;
    }
    if (!QTest::qWaitFor([assets] { return storedAssetCount() == assets; }, 30000)) {
        *error =
            QStringLiteral("%1 of %2 assets stored after the first pull").arg(storedAssetCount()).arg(assets);
        return false;
    }
    return true;
}
