#pragma once

#include "providers/auth_state.h"
#include "support/fake_connectivity_monitor.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

// A fresh app for every test case: preferences, secure storage (an owner-only file) and the database
// in a temporary folder, and the shared state logged out without a server address. Tests of the
// database alone use it the same way and find the file at databasePath().
//
//   AppSandbox m_sandbox;          // member of the test class
//   void init() { m_sandbox.reset(); }
class AppSandbox {
public:
    AppSandbox();
    ~AppSandbox();

    // New, empty files for the next test; QStandardPaths test mode is on from then on.
    void reset();
    // Points the database at a folder, so that opening it fails.
    void breakDatabase();
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }
    // The database file of the current round; not created until the database is first opened.
    QString databasePath() const;
    // A settable network for the connectivity service, which starts over on it.
    static std::shared_ptr<FakeConnectivityMonitor> installNetwork(QList<ConnectionType> types);

private:
    QTemporaryDir m_dir;
    int m_round = 0;
};

// Runs a task that returns nothing to its end. False when it threw (QCoro::waitFor alone would hang).
[[nodiscard]] bool runToEnd(QCoro::Task<> task);

// Starts the task and sets *done once it has ended, however it ended.
void startAndFlag(QCoro::Task<> task, bool *done);

namespace QTest {
template <> char *toString(const std::optional<QString> &value);
template <> char *toString(const AuthState &state);
} // namespace QTest
