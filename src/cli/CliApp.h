// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/FolderWatcher.h"
#include "cli/ServiceLog.h"

#include <QDateTime>
#include <QProcessEnvironment>
#include <QStringList>

class ListKeeper;
class QTextStream;
class SettingsStore;
struct CliOptions;
struct ParsedCommandLine;
struct RunOutcome;

// quillorn-list as a function: arguments in, exit status out, every word
// through the given streams, so that tests run it in-process.
class CliApp final
{
public:
    enum Exit { Written = 0, NothingWritten = 1, UsageError = 2, WriteFailed = 3 };

    CliApp(QTextStream &out, QTextStream &err, const SettingsStore &store,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    // Whether stderr is a terminal (progress is shown only there).
    void setErrorIsTerminal(bool terminal) { m_errIsTerminal = terminal; }
    // Whether stderr is systemd's journal (see ServiceLog::isJournal()).
    void setErrorIsJournal(bool journal) { m_errIsJournal = journal; }

    int run(const QStringList &arguments);

    // Whether --every or --watch saw a hangup: stderr's terminal may be gone.
    bool hungUp() const { return m_hungUp; }

    // The defaults that the stored settings give.
    static CliOptions storedDefaults(const SettingsStore &store);

    // One run with these options: the list made once, every word reported
    // (and what was made in outcome, when given). With kept, its walk takes
    // the readings held there and keeps its own.
    int listOnce(const CliOptions &options, KeptTree *kept = nullptr,
                 RunOutcome *outcome = nullptr);

private:
    // The command line over the stored settings: the user's, or the file
    // of --settings, read as it is now.
    ParsedCommandLine parse(const QStringList &arguments) const;
    // SOURCE_DATE_EPOCH into m_fixedMoment; false when it is not valid.
    bool takeFixedMoment();
    // --every and --watch: the first run now, the next ones until SIGINT or
    // SIGTERM, or --max-failures failed runs in a row.
    int keepListing(const CliOptions &first, const QStringList &arguments);
    // One run of keepListing(), logged.
    int loggedRun(const CliOptions &options, KeptTree *kept);
    void startLine(const CliOptions &options);
    // Watches SOURCE for changes by options' listing type.
    void watch(ListKeeper &keeper, const CliOptions &options);
    // SIGHUP: a reload, or on a terminal a stop.
    void onHangup(ListKeeper &keeper, const QStringList &arguments, CliOptions *options);
    // The settings read again, the flags over them.
    bool reload(const QStringList &arguments, CliOptions *options);
    int listToStandardOutput(const CliOptions &options);
    QString detailsCachePath();
    QString watchStoppedMessage(FolderWatcher::Stop why, const QString &reason, int minutes) const;
    void message(const QString &text, ServiceLog::Priority priority = ServiceLog::Priority::Error);

    QTextStream &m_out;
    QTextStream &m_err;
    const SettingsStore &m_store;
    const QProcessEnvironment m_environment;
    bool m_errIsTerminal = false;
    bool m_errIsJournal = false;
    bool m_french = false;
    bool m_hungUp = false;
    bool m_noCacheWarned = false;
    QDateTime m_fixedMoment; // SOURCE_DATE_EPOCH, else invalid: the clock
    ServiceLog *m_log = nullptr; // while --every or --watch runs
};
