// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QProcessEnvironment;
class QTextStream;

// The log of the long-running modes (--every, --watch): one plain line on
// stderr for each thing an administrator asks about (the start, each run,
// a reload, the stop, the watch's decisions), to be read with grep or
// journalctl. Under systemd's journal each line starts with its priority
// ("<3>" an error, "<6>" information) and carries no time of its own, since
// the journal stamps it; elsewhere each line starts with the local time.
class ServiceLog final : public QObject
{
    Q_OBJECT

public:
    // How much is said: -q only what went wrong, by default also the start,
    // each run and the stop, with -v also what made each run.
    enum class Level { Failures, Runs, Decisions };
    // The journal's numbers (syslog's levels).
    enum class Priority { Error = 3, Warning = 4, Info = 6, Debug = 7 };

    ServiceLog(QTextStream &err, Level level, bool journal, QObject *parent = nullptr);

    // Whether the descriptor is the stream systemd named in JOURNAL_STREAM
    // ("device:inode"): a child whose stderr goes elsewhere inherits the
    // variable too.
    static bool isJournal(const QProcessEnvironment &environment, int fd);

    // The language of the lines to come.
    void setFrench(bool french) { m_french = french; }

    // One line of the given priority, dropped when the level says less.
    void write(Priority priority, const QString &text);

public Q_SLOTS:
    void startedWatching(const QString &source, const QString &list);
    void startedEvery(const QString &source, const QString &list, int minutes);
    void listed(qint64 tracks, qint64 folders, qint64 elapsedMs, const QString &list);
    // The watch's decisions.
    void changeSeen(const QString &path);
    // Changes below the source settled: the list is made again.
    void changesSettled();
    void sourceLost(const QString &reason);
    void sourceBack();
    void reloaded();
    void notReloaded(const QString &why);
    void stoppedBySignal(const QString &signalName);
    void stoppedAfterFailures(int failures);

private:
    bool shows(Priority priority) const;

    QTextStream &m_err;
    const Level m_level;
    const bool m_journal;
    bool m_french = false;
};
