// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ListKeeper.h"

#include "core/FileSystemKind.h"

ListKeeper::ListKeeper(Run run, QObject *parent)
    : QObject(parent)
    , m_run(std::move(run))
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    m_longest.setSingleShot(true);
    m_longest.setInterval(longestWaitMs);
    connect(&m_period, &PeriodTimer::timeout, this, &ListKeeper::runAfresh);
    connect(&m_quiet, &QTimer::timeout, this, &ListKeeper::runAfterChanges);
    connect(&m_longest, &QTimer::timeout, this, &ListKeeper::runAfterChanges);
    connect(&m_watcher, &FolderWatcher::changed, this, &ListKeeper::onChanged);
    connect(&m_watcher, &FolderWatcher::stopped, this, &ListKeeper::fallBack);
    connect(&m_watcher, &FolderWatcher::sourceLost, this, [this] {
        m_quiet.stop();
        m_longest.stop();
    });
    // Back, and watched afresh: listed at once.
    connect(&m_watcher, &FolderWatcher::sourceBack, this, &ListKeeper::runNow);
}

void ListKeeper::keepEvery(int minutes)
{
    // Widened before multiplying: 40000 minutes are 2,400,000,000 ms, more than an int holds.
    m_period.start(qint64(minutes) * 60000);
}

void ListKeeper::keepWatching(const QByteArray &source, FolderWatcher::Scope scope,
                              const QByteArray &listFolder, const QByteArray &listName,
                              int minutes, bool safetyNet)
{
    // Kept before the start, since fallBack() reads it both when the start fails and when watching
    // stops later.
    m_fallbackMinutes = minutes;
    m_watcher.ignoreFile(listFolder, listName);
    FolderWatcher::Stop why = FolderWatcher::Stop::SystemError;
    QString reason;
    // A failed start raises no stopped(), so the fallback is called here directly.
    if (!m_watcher.start(source, scope, &why, &reason)) {
        fallBack(why, reason);
        return;
    }
    const FileSystemKind kind = FileSystemKind::of(source);
    if (kind.remote)
        Q_EMIT eventsMayNotCome(kind.name, minutes);
    if (kind.remote || safetyNet)
        keepEvery(minutes);
}

int ListKeeper::runNow()
{
    // This run covers the changes seen so far, so their pending run is dropped, whoever asked for
    // this one.
    m_quiet.stop();
    m_longest.stop();
    // Changes made during the run are read after it and make the next one.
    m_status = m_run(m_watcher.readings());
    // Must follow the run: a folder that changed while it was read makes another run due here.
    m_watcher.runEnded();
    Q_EMIT listMade(m_status);
    return m_status;
}

void ListKeeper::runAfterChanges()
{
    Q_EMIT changesSettled();
    runNow();
}

int ListKeeper::runAfresh()
{
    m_watcher.forgetReadings();
    return runNow();
}

void ListKeeper::onChanged()
{
    // Each change restarts the quiet wait but not the longest one. With a change every 50 ms the
    // 100 ms wait never ends, and the run comes 1000 ms after the first change.
    m_quiet.start();
    if (!m_longest.isActive())
        m_longest.start();
}

void ListKeeper::fallBack(FolderWatcher::Stop why, const QString &reason)
{
    m_quiet.stop();
    m_longest.stop();
    // Told before the period starts. No list is made here: the first one comes a whole period
    // later.
    Q_EMIT watchingStopped(why, reason, m_fallbackMinutes);
    keepEvery(m_fallbackMinutes);
}
