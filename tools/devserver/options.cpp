/*
 * Turns the command line into a ServerOptions, checking each value before the server sees it. The
 * defaults come from the struct passed in: some are shown in the help text, and numeric options
 * that are not given leave their fields alone. The first problem found ends the parsing with a
 * message, and by then some fields may already be filled, so the options are meant for use only
 * after Ok.
 */
#include "options.h"

#include <QCommandLineParser>

namespace {

// Stores the option's value in `out` only when it is given and lies within minimum and maximum,
// both included. Text that is no integer, or one too large for int, fails the same way as a value
// out of range: "--port 70000" yields "--port must be an integer from 0 to 65535".
bool readInt(const QCommandLineParser &parser, const QString &name, int minimum, int maximum, int *out,
             QString *message)
{
    // An absent option counts as success and keeps the caller's default; the default text
    // registered with the parser is not read here.
    if (!parser.isSet(name)) return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < minimum || value > maximum) {
        *message =
            QStringLiteral("--%1 must be an integer from %2 to %3").arg(name).arg(minimum).arg(maximum);
        return false;
    }
    *out = value;
    return true;
}

} // namespace

ParseOutcome parseServerOptions(const QStringList &arguments, ServerOptions *options, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reference asset server with generated demo data, for demos and tests."));
    const auto help = parser.addHelpOption();
    parser.addOptions({
        {"port", "Port to listen on; 0 picks a free one.", "N", "0"},
        {"data", "Folder that keeps the server's state (created if missing).", "DIR"},
        {"host", "Address to listen on.", "HOST", options->host},
        {"seed", "Seed of the generated demo data.", "S", options->seed},
        {"assets",
         QStringLiteral("Number of assets to generate (default %1); the register is generated again when "
                        "this or the seed changes.")
             .arg(options->assets),
         "N", QString::number(options->assets)},
        {"page-size",
         QStringLiteral("Assets and work orders per page of a pull (default %1).").arg(options->pageSize),
         "N", QString::number(options->pageSize)},
        {"demo-password", "Password of every demo login; random when absent.", "P"},
        {"enable-faults", "Enable the test-only control endpoint POST /__faults."},
        {"latency-ms", "Delay every request by this many milliseconds.", "N"},
        {"fail-next", "Fail the next N requests.", "N"},
        {"fail-status", "HTTP status of failed requests (default 500).", "S"},
        {"drop-next", "Close the connection of the next N requests without a reply.", "N"},
        {"malformed-next", "Send a truncated JSON body to the next N requests.", "N"},
        {"refuse", "Refuse with 422 every request carrying a record of this asset id or QR code.", "ID"},
        {"refuse-message", "The message of those refusals.", "TEXT"},
        {"token-hours", "Hours a login token stays valid (default 24).", "N"},
        {"request-seconds",
         "Seconds a client has to send a whole request, and to take its reply (default 30); a slower "
         "request is answered 408.",
         "N"},
    });
    // parse() only reports problems, whereas process() would print and exit by itself; this leaves
    // output and exit status to the caller. An unknown option is therefore an error even next to
    // --help.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return ParseOutcome::Error;
    }
    // Tested before the required options, so that --help works without --data.
    if (parser.isSet(help)) {
        *message = parser.helpText();
        return ParseOutcome::Help;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
        return ParseOutcome::Error;
    }
    options->dataDir = parser.value("data");
    if (options->dataDir.isEmpty()) {
        *message = QStringLiteral("--data DIR is required");
        return ParseOutcome::Error;
    }
    options->host = parser.value("host");
    options->seed = parser.value("seed");
    // Only an explicit empty value gets here when the struct's own seed is not empty, since that
    // seed is the parser's default.
    if (options->seed.isEmpty()) {
        *message = QStringLiteral("--seed must not be empty");
        return ParseOutcome::Error;
    }
    // The password is touched only when given: an empty field means a random one, so an empty
    // argument is refused instead of silently choosing that.
    if (parser.isSet("demo-password")) {
        options->demoPassword = parser.value("demo-password");
        if (options->demoPassword.isEmpty()) {
            *message = QStringLiteral("--demo-password must not be empty");
            return ParseOutcome::Error;
        }
    }
    options->enableFaults = parser.isSet("enable-faults");
    FaultSettings &faults = options->faults;
    // Without the option this is an empty string, which switches the refusal rule off.
    faults.refuseMatch = parser.value("refuse");
    faults.refuseMessage = parser.value("refuse-message");
    // The chain stops at the first failure, so `message` describes the first bad option in this
    // order.
    if (!readInt(parser, "port", 0, 65535, &options->port, message) ||
        !readInt(parser, "assets", 0, 1000000, &options->assets, message) ||
        !readInt(parser, "page-size", 1, 10000, &options->pageSize, message) ||
        !readInt(parser, "latency-ms", 0, 600000, &faults.latencyMs, message) ||
        !readInt(parser, "fail-next", 0, 1000000, &faults.failNext, message) ||
        !readInt(parser, "fail-status", 400, 599, &faults.failStatus, message) ||
        !readInt(parser, "drop-next", 0, 1000000, &faults.dropNext, message) ||
        !readInt(parser, "malformed-next", 0, 1000000, &faults.malformedNext, message))
        return ParseOutcome::Error;
    // Read as plain integers first, because readInt() cannot write to chrono durations. The
    // defaults here replace whatever durations the struct held. The upper limit for tokens is 24 *
    // 366 = 8784 hours.
    int tokenHours = 24;
    int requestSeconds = 30;
    if (!readInt(parser, "token-hours", 1, 24 * 366, &tokenHours, message) ||
        !readInt(parser, "request-seconds", 1, 3600, &requestSeconds, message))
        return ParseOutcome::Error;
    options->tokenLifetime = std::chrono::hours(tokenHours);
    options->requestTimeout = std::chrono::seconds(requestSeconds);
    return ParseOutcome::Ok;
}
