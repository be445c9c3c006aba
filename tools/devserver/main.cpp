/*
 * Runs the server as a command-line process: it parses the options, starts the server and parks
 * the main thread until SIGINT or SIGTERM asks for a stop. The exit status is 0 after a stop or
 * the help text, 2 for bad arguments and 1 when the server cannot start.
 */
#include "options.h"
#include "server.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char *argv[])
{
    // Blocked before any thread starts, so every server thread inherits the mask and the main thread
    // alone receives the stop request.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    ServerOptions options;
    QString message;
    switch (parseServerOptions(QCoreApplication::arguments(), &options, &message)) {
    case ParseOutcome::Help:
        std::fputs(qPrintable(message), stdout);
        return 0;
    case ParseOutcome::Error:
        std::fprintf(stderr, "velquin-devserver: %s\n", qPrintable(message));
        return 2;
    case ParseOutcome::Ok:
        break;
    }
    if (options.host != QLatin1String("127.0.0.1") && options.host != QLatin1String("::1") &&
        options.host != QLatin1String("localhost"))
        std::fprintf(stderr,
                     "velquin-devserver: warning: listening on %s exposes the demo logins beyond this "
                     "machine\n",
                     qPrintable(options.host));

    DevServer server(options);
    if (!server.start(&message)) {
        std::fprintf(stderr, "velquin-devserver: %s\n", qPrintable(message));
        return 1;
    }
    std::fputs(qPrintable(server.banner()), stdout);
    // Main blocks next, so a banner still buffered for a pipe would not reach its reader.
    std::fflush(stdout);

    int signal = 0;
    // Takes the blocked signal synchronously, so stop() runs as ordinary code and not inside a
    // signal handler.
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
