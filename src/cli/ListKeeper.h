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
// while nothing changes nothing runs.
class ListKeeper final : public QObject
{
    Q_OBJECT

public:
    // One run of the list; returns its exit status.
    using Run = std::function<int()>;

    // How long the tree must stay quiet before the list is made again, and
    // the longest a run waits while changes go on without a pause.
    static constexpr int quietMs = 500;
    static constexpr int longestWaitMs = 10000;

    explicit ListKeeper(Run run, QObject *parent = nullptr);

    // Runs every minutes from now on.
    void keepEvery(int minutes);
    // Runs after changes below source; where that cannot be watched, every
    // fallbackMinutes (after watchingStopped). The list file's own writes
    // are no change.
    void keepWatching(const QByteArray &source, FolderWatcher::Scope scope,
                      const QByteArray &listFolder, const QByteArray &listName,
                      int fallbackMinutes);

    // Makes the list now.
    int runNow();

    int lastStatus() const { return m_status; }
    // A change was seen and its list is not made yet.
    bool isPending() const { return m_quiet.isActive(); }
    // How long until the pending list is made; -1 when none is pending.
    int msUntilRun() const
    {
        return m_quiet.isActive() ? std::min(m_quiet.remainingTime(), m_longest.remainingTime())
                                  : -1;
    }
    const FolderWatcher &watcher() const { return m_watcher; }
    const PeriodTimer &period() const { return m_period; }

Q_SIGNALS:
    // Changes were seen and have settled (or went on too long): a run follows.
    void changesSettled();
    void listMade(int status);
    // Changes can no longer be watched: the list is made every minutes.
    void watchingStopped(FolderWatcher::Stop why, const QString &reason, int minutes);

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
