// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The options of one quillorn-list invocation, after the stored settings
// gave their defaults and the flags overrode them.
struct CliOptions
{
    qint16 listingType = 0;
    bool html = false;
    QString title;
    bool links = false;
    QString baseUrl;
    bool french = false;
    bool showTime = true;
    bool details = false;
    bool playlist = false;
    bool json = false;
    bool modernPage = false; // with html, the page with search and a player
    bool force = false;
    int everyMinutes = 0; // 0: one run; with watch, the period where folders cannot be watched
    bool watch = false; // made again after every change below SOURCE
    int maxFailures = 0; // a long-running mode ends after so many failed runs in a row; 0: never
    bool quiet = false; // no progress, and of the service's log only what went wrong
    bool verbose = false; // the service's log also says what made each run
    QString settingsFile; // the stored settings read from this file instead of the user's own
    int jobs = 0; // threads reading folders ahead; 0: the default, 1: none
    // As the parser got them: the bytes of a path are kept (see ArgumentText).
    QString source;
    QString destination;

    // The longest period of --every: a year of minutes.
    static constexpr int longestEveryMinutes = 366 * 24 * 60;

    bool keepsListing() const { return everyMinutes > 0 || watch; }
    // DEST "-": the list goes to standard output.
    bool listsToStandardOutput() const { return destination == QLatin1String("-"); }
};

struct ParsedCommandLine
{
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    CliOptions options;
    QString error; // for UsageError
};

// Parses the arguments (without the program name) over the given defaults.
// Arguments from the system come through ArgumentText::fromBytes().
// Pure: reads no file and no environment, so it can be fuzzed.
ParsedCommandLine parseCommandLine(const QStringList &arguments, const CliOptions &defaults);

// The file given to --settings, if any, found before the defaults it gives
// are known; empty when there is none or the command line is not valid.
QString settingsFileOf(const QStringList &arguments);

// The usage error of a list named listName that would be its own playlist
// or JSON index with these options; empty where it is not.
QString ownSidecarError(const CliOptions &options, const QByteArray &listName);

QString usageText();
