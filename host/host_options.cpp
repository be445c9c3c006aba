/*
 * Turns the command line into a HostOptions, or into an error text and no value. parse() reads the
 * arguments in one pass and checks combinations only afterwards, so the order of the options does
 * not matter. When an option is repeated, the last one wins.
 */
#include "host_options.h"

// The error must point to a string; it is written only when the result is empty.
std::optional<HostOptions> HostOptions::parse(const QStringList &arguments, QString *error)
{
    HostOptions options;
    for (const QString &argument : arguments.mid(1)) {
        // Takes everything after the first equals sign and keeps later ones, so --route=/a?x=1
        // gives /a?x=1. Without an equals sign it is empty.
        const QString value = argument.section(QLatin1Char('='), 1);
        // The exact forms must come before the prefix test further down, which would reject them
        // as unknown readers.
        if (argument == QLatin1String("--reader=simulated")) {
            options.reader = Reader::Simulated;
        } else if (argument == QLatin1String("--reader=none")) {
            options.reader = Reader::None;
        } else if (argument.startsWith(QLatin1String("--reader="))) {
            *error = QStringLiteral("Unknown reader \"%1\"; use simulated or none").arg(value);
            return std::nullopt;
        } else if (argument.startsWith(QLatin1String("--sim-tags="))) {
            // Empty parts are dropped, so "A,,B" gives two tags. An empty value leaves the list
            // empty and so passes the reader check below.
            options.simulatedTags = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (argument == QLatin1String("--simulator-panel")) {
            options.simulatorPanel = true;
        } else if (argument == QLatin1String("--self-test")) {
            options.selfTest = true;
        } else if (argument.startsWith(QLatin1String("--screenshot="))) {
            options.screenshotFile = value;
        } else if (argument.startsWith(QLatin1String("--route="))) {
            options.route = value;
        } else if (argument.startsWith(QLatin1String("--database="))) {
            options.databaseFile = value;
        } else {
            options.appArguments << argument;
        }
    }
    if (!options.simulatedTags.isEmpty() && options.reader != Reader::Simulated) {
        *error = QStringLiteral("--sim-tags needs --reader=simulated");
        return std::nullopt;
    }
    if (options.simulatorPanel && options.reader != Reader::Simulated) {
        *error = QStringLiteral("--simulator-panel needs --reader=simulated");
        return std::nullopt;
    }
    return options;
}

// This text is separate from parse(), so a new option has to be added in both places.
QString HostOptions::usage()
{
    return QStringLiteral(
        "Usage: velquin_mobile [options]\n"
        "  --reader=simulated      use the simulated handheld reader (default: no reader)\n"
        "  --sim-tags=EPC,EPC,...  tags the simulated reader holds in range\n"
        "  --simulator-panel       with --reader=simulated: a window that moves the reader between rooms,\n"
        "                          takes tags out of range, adds foreign ones and presses the trigger\n"
        "  --database=FILE         database file (default: velquin_mobile.db in the app data folder)\n"
        "  --self-test             load every page once and exit; non-zero on any QML warning\n"
        "  --screenshot=FILE.png   save the window to FILE.png once the first screen has settled, then exit\n"
        "  --route=/path           with --screenshot: show this route instead of the first screen\n");
}
