#pragma once

#include "faults.h"
#include "options.h"
#include "router.h"
#include "store.h"

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}
class ConnectionGuard;

// The reference asset server: loads or generates its state, then serves the REST contract on its
// own thread until stopped. Usable in-process by tests and wrapped by the velquin-devserver program.
class DevServer {
public:
    explicit DevServer(ServerOptions options);
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    // Opens the data folder, refreshes the demo logins and starts listening. False with a reason
    // when the folder cannot be used or the address is taken.
    bool start(QString *error);
    void stop(); // waits for requests in progress; keep-alive clients may hold it a few seconds

    int port() const { return m_port; }
    QString baseUrl() const;
    QString demoPassword() const { return m_demoPassword; }
    bool demoPasswordGenerated() const { return m_options.demoPassword.isEmpty(); }
    QList<UserRecord> demoUsers() const { return m_demoUsers; }
    // The lines the program prints once it listens: the address, the demo logins and the password.
    QString banner() const;

    Store &store() { return m_store; }
    Faults &faults() { return m_faults; }
    // Assets and work orders per pull page; may be changed while serving.
    int pageSize() const { return m_pageSize; }
    void setPageSize(int size) { m_pageSize = std::max(1, size); }
    // Where uploaded files are kept.
    QString uploadsDir() const;

private:
    void prepareState();
    void handle(const httplib::Request &request, httplib::Response &response);

    const ServerOptions m_options;
    Store m_store;
    Faults m_faults;
    std::atomic<int> m_pageSize;
    Router m_router;
    std::unique_ptr<ConnectionGuard> m_guard;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    int m_port = 0;
    QString m_demoPassword;
    QList<UserRecord> m_demoUsers;
};
