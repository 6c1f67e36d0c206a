// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// quillorn-list's own messages, in one place. The messages of a run follow
// --lang (or the stored language); those about the command line itself are
// in English, since they may come before any language is known. The list's
// words and the run's shared messages are in listing/Texts.h; the help text
// stands beside the options it describes (CliOptions.cpp).
namespace CliTexts {

// Put before every message on stderr.
QString prefix();
// After a usage error.
QString tryHelp();

// The messages of a run.
struct RunTexts
{
    QString unreadableSource; // before the folder and the system's reason
    QString noWorkingFolder; // before the system's reason, for relative paths
    QString unreadFolder; // before a folder listed as empty
    QString partlyReadFolder; // before a folder listed in part; %1 the last sub-folder listed
    QString unreadEntry; // before an entry not listed and the system's reason
    QString typeHint; // when SOURCE has no MP3 file but has folders
    QString exists; // after the list's path, when --force is missing
    // Why --watch gave way to a period: %1 the system's reason. The period
    // follows, %1 its minutes.
    QString watchLimit;
    QString cannotWatch;
    QString madeAgainEvery;
    // --watch where changes may not be told: %1 the file system. The
    // period follows.
    QString eventsMayNotCome;
    QString warning; // before a trouble that cost time, not the list
    QString noMp3; // before the folder, with type 0 and no MP3 file in it
    QString noCache; // neither HOME nor XDG_CACHE_HOME: the details are read afresh

    // The service's log of --every and --watch. %1 the source, %2 the list.
    QString startedWatching;
    QString startedEvery; // %3 the minutes
    QString listed; // %1 tracks, %2 folders, %3 seconds, %4 the list
    QString changeSeen; // %1 the path that changed
    QString changesSettled; // a run follows
    QString sourceLost; // %1 the system's reason
    QString sourceBack;
    QString reloaded;
    QString notReloaded; // %1 why: the old options stay
    QString stoppedBySignal; // %1 the signal's name
    QString stoppedAfterFailures; // %1 the count
};
RunTexts run(bool french);

// Usage errors.
QString badSourceDateEpoch(const QString &text);
QString invalidListingType(const QString &text);
QString invalidLanguage(const QString &text);
QString invalidPeriod(const QString &text, int longestMinutes);
QString invalidFailureCount(const QString &text);
QString unknownOption(const QString &typed, const QString &nearest);
QString standardOutputOnce();
QString sidecarsNeedAFile();
QString unreadableSettings(const QString &file, const QString &reason);
QString cannotMakeTemporaryFolder(const QString &reason);
QString missingSourceAndDest();
QString missingDest();
QString unexpectedArgument(const QString &argument);
QString emptyArguments();

} // namespace CliTexts
