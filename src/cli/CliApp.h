// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/FolderWatcher.h"

#include <QProcessEnvironment>
#include <QStringList>

class QTextStream;
class SettingsStore;
struct CliOptions;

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

    int run(const QStringList &arguments);

    // Whether --every was stopped by a hangup: stderr's terminal may be gone.
    bool hungUp() const { return m_hungUp; }

    // The defaults that the stored settings give.
    static CliOptions storedDefaults(const SettingsStore &store);

    // One run with these options: the list made once, every word reported.
    // With kept, its walk takes the readings held there and keeps its own.
    int listOnce(const CliOptions &options, KeptTree *kept = nullptr);

private:
    // --every and --watch: the first run now, the next ones until SIGINT or SIGTERM.
    int keepListing(const CliOptions &options);
    QString watchStoppedMessage(FolderWatcher::Stop why, const QString &reason, int minutes) const;
    void message(const QString &text);

    QTextStream &m_out;
    QTextStream &m_err;
    const SettingsStore &m_store;
    const QProcessEnvironment m_environment;
    bool m_errIsTerminal = false;
    bool m_french = false;
    bool m_hungUp = false;
};
