/*
 * Gives each test its own set of files by numbering them per round inside one temporary folder,
 * and points the process-wide singletons at them. The round counter must go up before any path is
 * built, since the file names, including databasePath(), derive from it. The task helpers at the
 * end share one coroutine that swallows exceptions and reports the outcome through pointers.
 */
#include "support/app_sandbox.h"

#include "core/connectivity_service.h"
#include "core/database.h"
#include "core/settings_service.h"
#include "core/time_util.h"
#include "platform/file_secure_storage.h"
#include "providers/app_state.h"

#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

AppSandbox::AppSandbox() = default;

AppSandbox::~AppSandbox()
{
    // Reads handed to worker threads finish against this round's files, not the next one's.
    QThreadPool::globalInstance()->waitForDone();
    // This body runs before m_dir is destroyed, so the database instance is dropped while its
    // folder still exists.
    AppDatabase::resetInstanceForTesting();
    SettingsService::setPreferencesFileForTesting({});
}

void AppSandbox::reset()
{
    QStandardPaths::setTestModeEnabled(true);
    QThreadPool::globalInstance()->waitForDone();
    // The first reset yields prefs-1.ini, secure-1.json and db-1.db, the second the same names
    // with 2, so nothing carries over.
    ++m_round;
    SettingsService::setPreferencesFileForTesting(filePath(QStringLiteral("prefs-%1.ini").arg(m_round)));
    SecureStorage::install(
        std::make_shared<FileSecureStorage>(filePath(QStringLiteral("secure-%1.json").arg(m_round))));
    AppDatabase::resetInstanceForTesting();
    AppDatabase::setPath(databasePath());
    TimeUtil::resetQueueIdsForTesting();
    AppState::instance().setAuthState(AuthState());
    AppState::instance().setServerUrl(std::nullopt);
    AppState::instance().setSyncStatus(SyncStatus());
}

QString AppSandbox::databasePath() const
{
    return filePath(QStringLiteral("db-%1.db").arg(m_round));
}

std::shared_ptr<FakeConnectivityMonitor> AppSandbox::installNetwork(QList<ConnectionType> types)
{
    auto monitor = std::make_shared<FakeConnectivityMonitor>(std::move(types));
    ConnectivityMonitor::install(monitor);
    ConnectivityService::resetForTesting();
    return monitor;
}

void AppSandbox::breakDatabase()
{
    AppDatabase::resetInstanceForTesting();
    AppDatabase::setPath(m_dir.path());
}

namespace {

// The task is taken by value so that it lives in this coroutine's frame across suspensions. The
// flags are plain pointers and must outlive it; either may be null.
QCoro::Task<> settle(QCoro::Task<> task, bool *threw, bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (threw) *threw = true;
    }
    if (done) *done = true;
}

} // namespace

bool runToEnd(QCoro::Task<> task)
{
    bool threw = false;
    QCoro::waitFor(settle(std::move(task), &threw, nullptr));
    return !threw;
}

void startAndFlag(QCoro::Task<> task, bool *done)
{
    // The returned task is dropped on purpose: QCoro tasks start at once and run on without their
    // handle. A task that never suspends has set *done before this returns.
    settle(std::move(task), nullptr, done);
}

namespace QTest {
template <> char *toString(const std::optional<QString> &value)
{
    // QTest releases the text with delete[], so the literal is copied with qstrdup.
    return value ? QTest::toString(*value) : qstrdup("(absent)");
}

template <> char *toString(const AuthState &state)
{
    const QString text =
        QStringLiteral("AuthState(%1, token=%2, id=%3, user=%4, role=%5, roles=[%6])")
            .arg(state.isAuthenticated)
            .arg(state.token.value_or("-"), state.userId.value_or("-"), state.username.value_or("-"),
                 state.role.value_or("-"), state.roles.join(QLatin1Char(',')));
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest
