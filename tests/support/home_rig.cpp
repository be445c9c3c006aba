/*
 * Builds and removes the fakes a home screen test runs against, and signs a user in on them.
 * setUp() comes first, since signIn() needs the server's address and the lookups read the server
 * and reader. The user goes both into stored settings and into AppState.
 */
#include "support/home_rig.h"

#include "core/settings_service.h"
#include "platform/reader_channel.h"
#include "providers/app_state.h"
#include "support/await_task.h"

#include <QTest>

void HomeRig::setUp()
{
    sandbox.reset();
    ui = std::make_unique<FakeUiServices>();
    server = std::make_unique<TestHttpServer>();
    monitor = AppSandbox::installNetwork({ConnectionType::None});
    reader = std::make_shared<SimulatedReader>();
    ReaderChannel::install(reader);
    AppState::instance().setSyncStatus(SyncStatus{});
}

void HomeRig::tearDown()
{
    ReaderChannel::install(nullptr);
    server.reset();
    ui.reset();
}

void HomeRig::signIn(std::optional<QString> lastPull, QStringList roles, QString role)
{
    // A failed QVERIFY leaves only signIn(): AppState stays as it was and the calling test runs
    // on.
    QVERIFY(runToEnd(SettingsService::setServerUrl(server->baseUrl())));
    QVERIFY(runToEnd(SettingsService::setToken(QStringLiteral("tok"))));
    QVERIFY(runToEnd(SettingsService::saveUser(QStringLiteral("u-1"), QStringLiteral("tech"), role, roles)));
    // Without a value the stored sync time is left as the sandbox has it.
    if (lastPull) QVERIFY(runToEnd(SettingsService::setLastSync(*lastPull)));
    AppState::instance().setServerUrl(server->baseUrl());
    AppState::instance().setAuthState(AuthState::authenticated(QStringLiteral("tok"), QStringLiteral("u-1"),
                                                               QStringLiteral("tech"), role, roles));
}

int HomeRig::requestsTo(const QString &path) const
{
    int count = 0;
    for (const RecordedRequest &request : server->requests())
        if (request.path == path) ++count;
    return count;
}

QStringList HomeRig::readerMethods() const
{
    QStringList methods;
    for (const auto &call : reader->calls())
        methods << call.method;
    return methods;
}
