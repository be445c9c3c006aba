#pragma once

#include "support/page_harness.h"
#include "ui/qml_ui_services.h"
#include "velquin_app.h"

#include <QString>
#include <memory>

// One run of the app within the test process: fresh UI services, root view and root rule, started the
// way the host starts it, from what the settings store holds.
class AppRun {
public:
    explicit AppRun(QSize windowSize = QSize(1280, 720));
    ~AppRun();

    bool start();
    // Fills the login form and presses "Sign In".
    bool signIn(const QString &identifier, const QString &password);
    // From the first start: enters the server's address on "Server Setup", connects, then signs in.
    bool connectAndSignIn(const QString &serverUrl, const QString &identifier, const QString &password);
    // start() and connectAndSignIn(), then waits until the pull that signing in starts has ended.
    bool startSignedIn(const QString &serverUrl, const QString &identifier, const QString &password);

    QmlUiServices services;
    PageHarness harness;
    std::unique_ptr<VelquinApp> root;
};

// How many assets the app's database holds, e.g. to wait for a pull to bring the whole register.
int storedAssetCount();
