// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
    bool quiet = false;
    int jobs = 0; // threads reading folders ahead; 0: the default, 1: none
    // As the parser got them: the bytes of a path are kept (see ArgumentText).
    QString source;
    QString destination;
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

QString usageText();
