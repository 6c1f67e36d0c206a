// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/walk/DirList.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Tells when something that a list shows may have changed below a folder:
// one inotify watch per folder, added and dropped as folders come and go,
// read through the event loop, so that nothing runs while nothing changes.
//
// Only events that can change a list count: a file that matches the list's
// pattern once it is closed after writing, created as a link, renamed or
// removed; a folder created, renamed, removed or changed in its permissions.
// Names beginning with "." are hidden from the list, and so are their events.
class FolderWatcher final : public QObject
{
    Q_OBJECT

public:
    // What the list shows: the source folder's files only; the folders below
    // it only; or both.
    enum class Scope { SourceFiles, Folders, FoldersAndFiles };

    // Why watching stopped for good.
    enum class Stop {
        WatchLimit, // the system's limit of watches (or of inotify instances) is reached
        FolderGone, // the watched folder itself was removed or moved
        SystemError, // any other refusal; the reason says which
    };

    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    // The list file itself, whose own writes are no change to list again.
    void ignoreFile(const QByteArray &folder, const QByteArray &name);

    // Starts watching folder (and, by scope, every visible folder below it,
    // links followed). False when it cannot be watched whole (why, and the
    // system's words for a SystemError): then nothing is watched.
    bool start(const QByteArray &folder, Scope scope, Stop *why, QString *reason);

    int watchCount() const { return int(m_folders.size()); }

Q_SIGNALS:
    // Something changed; a burst of changes raises it many times.
    void changed();
    // Watching stopped for good after a successful start; nothing is
    // watched any more. For WatchLimit the reason names the system's setting.
    void stopped(FolderWatcher::Stop why, const QString &reason);

private:
    struct Folder
    {
        int parent = -1; // watch descriptor of the folder above, -1 for the top
        QByteArray name;
        FolderId id;
        QHash<QByteArray, int> children; // name -> watch descriptor
    };

    bool watchTop(Stop *why, QString *reason);
    void readEvents();
    void handle(int wd, quint32 mask, quint32 cookie, const QByteArray &name);
    // An event of handle() about a folder in folder (watched as wd), or
    // about a file or a link there.
    void folderEvent(int wd, Folder &folder, quint32 mask, quint32 cookie, const QByteArray &name);
    void fileEvent(int wd, const Folder &folder, quint32 mask, const QByteArray &name);
    // A file or link created or moved into the folder watched as wd.
    void entryArrived(int wd, quint32 mask, const QByteArray &name);
    bool addTree(int parentWd, const QByteArray &name, int fd);
    bool addFolder(int parentWd, const QByteArray &name, int fd, int *wd);
    void addBelow(int parentWd, const QByteArray &name);
    void drop(int wd, bool watched);
    int openWatched(int wd) const;
    QByteArray pathOf(int wd) const;
    bool listsFile(const QByteArray &name) const;
    void closeAll();
    void fail(Stop why, const QString &reason);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    Scope m_scope = Scope::FoldersAndFiles;
    QByteArray m_top;
    int m_topWd = -1;
    QHash<int, Folder> m_folders;
    // Folders moved away, by the cookie that pairs a rename's two halves:
    // one moved within the tree keeps its watches.
    QHash<quint32, int> m_movedAway;
    FileList m_pattern;
    FolderId m_ignoredFolder;
    QByteArray m_ignoredName;
    bool m_changed = false; // in the batch of events being read
    bool m_failed = false;
    bool m_overflowed = false;
    Stop m_stop = Stop::SystemError; // why the last addition failed
    QString m_stopReason;
};
