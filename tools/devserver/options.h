#pragma once

#include "faults.h"

#include <QString>
#include <QStringList>
#include <chrono>

struct ServerOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0; // 0: any free port
    QString dataDir;
    QString seed = QStringLiteral("velquin");
    int assets = 300;          // size of the generated register
    int pageSize = 500;        // assets and work orders per pull page
    QString demoPassword;      // empty: a random one at every start
    bool enableFaults = false; // exposes the test-only control endpoint "/__faults"
    FaultSettings faults;      // faults active from the start
    std::chrono::seconds tokenLifetime = std::chrono::hours(24);
    // A request must arrive in full, and its reply be taken, within this time.
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
};

enum class ParseOutcome { Ok, Help, Error };

// Reads the program's arguments (the first one is the program name). On Help, `message` holds the
// usage text; on Error, the reason.
ParseOutcome parseServerOptions(const QStringList &arguments, ServerOptions *options, QString *message);
