#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the desktop host was asked to do on its command line. Everything it does not recognise is
// handed on to the app entry untouched.
struct HostOptions {
    enum class Reader { None, Simulated };

    Reader reader = Reader::None;
    QStringList simulatedTags;       // EPCs the simulated reader holds in range at start
    bool simulatorPanel = false;     // a window beside the app that moves the simulated reader around
    bool selfTest = false;           // load every page once and exit; non-zero on any QML warning
    QString screenshotFile;          // grab the window to this PNG once the first screen has settled
    QString route;                   // show this route instead of the first screen (with a screenshot)
    QString databaseFile;            // use this database file instead of the app data folder's
    QStringList appArguments;        // the rest

    static std::optional<HostOptions> parse(const QStringList &arguments, QString *error);
    static QString usage();
};
