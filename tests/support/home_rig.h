#pragma once

#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_ui_services.h"
#include "support/test_http_server.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// What every test of the home screen's controller stands on: a fresh sandbox, the fake UI services, a
// scripted loopback server, a settable network (offline until a test says otherwise) and the simulated
// reader. Set up in a test's init(), torn down in its cleanup().
struct HomeRig {
    AppSandbox sandbox;
    std::unique_ptr<FakeUiServices> ui;
    std::unique_ptr<TestHttpServer> server;
    std::shared_ptr<FakeConnectivityMonitor> monitor;
    std::shared_ptr<SimulatedReader> reader;

    void setUp();
    void tearDown();

    // A signed-in user (id "u-1", name "tech", token "tok") on the scripted server, stored and in the
    // shared state; `lastPull` as the stored last-pull time.
    void signIn(std::optional<QString> lastPull = {}, QStringList roles = {QStringLiteral("technician")},
                QString role = QStringLiteral("technician"));
    int requestsTo(const QString &path) const;
    QStringList readerMethods() const;
};
