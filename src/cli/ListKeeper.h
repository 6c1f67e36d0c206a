// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/FolderWatcher.h"
#include "cli/PeriodTimer.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

// Keeps a list fresh: made again every few minutes, or soon after the
// folders below its source change. A burst of changes makes one run, and
// while nothing changes nothing runs. A watched run reads only the folders
// that changed, and takes the rest from what the runs before it read.
class ListKeeper final : public QObject
{
    Q_OBJECT

public:
    // One run of the list, its walk keeping its readings in kept (null when
    // nothing is watched); returns its exit status.
    using Run = std::function<int(KeptTree *kept)>;

    // How long the tree must stay quiet before the list is made again, and
    // the longest a run waits while changes go on without a pause: enough
    // to gather a burst (a copy, an unpacked album) into one run.
    static constexpr int quietMs = 100;
    static constexpr int longestWaitMs = 1000;

    explicit ListKeeper(Run run, QObject *parent = nullptr);

    // Runs every minutes from now on, each reading every folder afresh.
    void keepEvery(int minutes);
    // Runs after changes below source; where that cannot be watched, every
    // minutes (after watchingStopped). Where the file system may not tell
    // of every change (a network's, FUSE), or with safetyNet whatever it
    // is, every minutes too (after eventsMayNotCome). The list file's own
    // writes are no change.
    void keepWatching(const QByteArray &source, FolderWatcher::Scope scope,
                      const QByteArray &listFolder, const QByteArray &listName, int minutes,
                      bool safetyNet = false);
    // The period of the runs, in ms from now on, for tests that cannot
    // wait minutes.
    void setPeriodMs(int ms) { m_period.start(ms); }

    // Makes the list now.
    int runNow();
    // The same, reading every folder afresh.
    int runAfresh();

    int lastStatus() const { return m_status; }
    // A change was seen and its list is not made yet.
    bool isPending() const { return m_quiet.isActive(); }
    // How long until the pending list is made; -1 when none is pending.
    int msUntilRun() const
    {
        return m_quiet.isActive() ? std::min(m_quiet.remainingTime(), m_longest.remainingTime())
                                  : -1;
    }
    // How long until the next run of the period; -1 when none is kept.
    qint64 msUntilPeriod() const { return m_period.remainingMs(); }
    const FolderWatcher &watcher() const { return m_watcher; }
    const PeriodTimer &period() const { return m_period; }
    FolderWatcher &watcher() { return m_watcher; }

Q_SIGNALS:
    // Changes were seen and have settled (or went on too long): a run follows.
    void changesSettled();
    void listMade(int status);
    // Changes can no longer be watched: the list is made every minutes.
    void watchingStopped(FolderWatcher::Stop why, const QString &reason, int minutes);
    // SOURCE is on a file system (its name) that may not tell of the
    // changes made through other machines, or a server: the list is also
    // made every minutes.
    void eventsMayNotCome(const QString &fileSystem, int minutes);

private:
    void onChanged();
    void runAfterChanges();
    void fallBack(FolderWatcher::Stop why, const QString &reason);

    const Run m_run;
    FolderWatcher m_watcher;
    PeriodTimer m_period;
    QTimer m_quiet;
    QTimer m_longest;
    int m_fallbackMinutes = 10;
    int m_status = 0;
};
