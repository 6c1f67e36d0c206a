// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/kept/KeptTree.h"
#include "listing/read/FolderId.h"
#include "listing/walk/DirList.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// Tells when something that a list shows may have changed below a folder,
// and keeps what the walks read there (KeptTree), so that the next walk
// reads again only the folders where something changed. One inotify watch
// per folder read, added as the walk reads it, read through the event loop,
// so that nothing runs while nothing changes.
//
// Only events that can change a list make a run due: a file that matches
// the list's pattern once it is closed after writing, created as a link,
// renamed or removed; a folder created, renamed, removed or changed in its
// permissions. Names beginning with "." are hidden from the list, and so
// are their events. Every entry created, renamed or removed has its folder
// read again, whether or not a list shows it.
//
// When the source folder goes away, it is looked for again, every few
// seconds and then less often, and watched again once it is back.
class FolderWatcher final : public QObject, private KeptTree::Watches
{
    Q_OBJECT

public:
    // What the list shows: the source folder's files only; the folders below
    // it only; or both.
    enum class Scope { SourceFiles, Folders, FoldersAndFiles };

    // Why watching stopped for good.
    enum class Stop {
        WatchLimit, // the system's limit of watches (or of inotify instances) is reached
        FolderGone, // the watched folder is not there (not raised by stopped())
        SystemError, // any other refusal; the reason says which
    };

    // The looks for a source that went away: the first after this long,
    // each next one twice as late, up to the last.
    static constexpr int firstLookMs = 2000;
    static constexpr int lastLookMs = 60000;

    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    // The list file itself, whose own writes are no change to list again.
    void ignoreFile(const QByteArray &folder, const QByteArray &name);

    // Starts watching folder for a list of scope: its folders are watched as
    // the walks read them (readings()). A folder not there is looked for
    // (sourceLost()). False when it cannot be watched (why, and the system's
    // words): then nothing is watched.
    bool start(const QByteArray &folder, Scope scope, Stop *why, QString *reason);

    // What the walks read, kept between them, for the next walk; null while
    // nothing is watched.
    KeptTree *readings() { return m_fd >= 0 ? &m_tree : nullptr; }
    // After each run: a folder that changed while it was read makes
    // another run due, and a source the run did not find is looked for.
    void runEnded();
    // The next walk reads every folder afresh (where changes may not come).
    void forgetReadings() { m_tree.staleAll(); }

    int watchCount() const { return m_tree.watchCount(); }
    // How long until the source that went away is looked for; -1 when it is not.
    int msUntilLook() const { return m_look.isActive() ? m_look.remainingTime() : -1; }
    bool isWatching() const { return m_fd >= 0; }

Q_SIGNALS:
    // Something changed; a burst of changes raises it many times.
    void changed();
    // The change at path made a run due (raised only where connected).
    void changeSeen(const QByteArray &path);
    // Watching stopped for good after a successful start; nothing is
    // watched any more. For WatchLimit the reason names the system's setting.
    void stopped(FolderWatcher::Stop why, const QString &reason);
    // The source folder went away (the system's words): it is looked for.
    void sourceLost(const QString &reason);
    // It is back, and watched again; the next walk reads it all.
    void sourceBack();

private:
    int watch(const QByteArray &path, int fd) override;
    void unwatch(int watch) override;

    bool watchTop(Stop *why, QString *reason);
    void readEvents();
    bool readBatch();
    void handle(int wd, quint32 mask, const QByteArray &name);
    void keepTreeTrue(int wd, quint32 mask, const QByteArray &name);
    // Whether an event about the entry name of the folder watched as wd
    // changes what a list shows.
    bool showsChange(int wd, quint32 mask, const QByteArray &name) const;
    bool fileShowsChange(int wd, quint32 mask, const QByteArray &name) const;
    bool entryArrived(int wd, quint32 mask, const QByteArray &name) const;
    // Whether a list shows the file name of the folder watched as wd.
    bool listsFile(int wd, const QByteArray &name) const;
    void seen(int wd, const QByteArray &name);
    void closeAll();
    void fail(Stop why, const QString &reason);
    void lose(const QString &reason);
    void look();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    Scope m_scope = Scope::FoldersAndFiles;
    QByteArray m_top;
    KeptTree m_tree {*this};
    FileList m_pattern;
    FolderId m_ignoredFolder;
    QByteArray m_ignoredName;
    bool m_changed = false; // in the batch of events being read
    bool m_failed = false;
    bool m_overflowed = false;
    bool m_lost = false;
    // A watch refused during a walk ends watching once the walk is over.
    bool m_refused = false;
    Stop m_stop = Stop::SystemError;
    QString m_stopReason;
    QTimer m_look;
};
