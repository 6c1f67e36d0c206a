// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/walk/FileEntriesBroker.h"
#include "listing/read/FolderReader.h"
#include "listing/walk/FoldersAbove.h"
#include "listing/ListViews.h"
#include "listing/names/NamePattern.h"
#include "listing/read/ReadAhead.h"
#include "listing/read/ReadingStore.h"
#include "listing/walk/WalkReadAhead.h"

#include <QObject>
#include <QVector>

// A folder list as data: the folder shown and its sub-folders, read at every
// write of the path. Widgets show it through a model; a walk moves it
// thousands of times without creating any item.
//
// A move into a sub-folder opens it relative to the folder shown, so depth is
// bounded by no path length, and the folders above are kept for the way
// back up (FoldersAbove). During a walk it owns the read-ahead
// (WalkReadAhead) and hands out the folders' file entries (FileEntriesBroker).
class DirList final : public QObject, public FolderView
{
    Q_OBJECT

public:
    explicit DirList(QObject *parent = nullptr);
    ~DirList() override;

    QString path() const override { return text(); }
    bool setPath(const QString &path, QString *reason = nullptr) override;
    int listCount() const override { return int(m_contents.folders.size()); }
    QString list(int index) const override;
    QByteArray nativePath() const override { return m_path; }
    bool setNativePath(const QByteArray &path, QString *reason = nullptr) override;
    QByteArray nativeList(int index) const override;
    // The names as read: neither a path made nor a name decoded again.
    QByteArray nativeListName(int index) const override { return m_contents.folders.at(index).name.bytes; }
    bool nativeListIs(int index, const QByteArray &path) const override;
    QString listName(int index) const override { return m_contents.folders.at(index).name.text; }
    bool reread(QString *reason = nullptr) override;
    void release() override;
    // Whether a folder is held open now.
    bool isHeld() const { return m_fd >= 0; }
    FolderId id() const override { return m_contents.id; }
    QStringList unreadEntries() const override;
    FolderId listId(int index) const override { return m_contents.folders.at(index).id; }

    // With more than one job, a walk's moves down take readings made ahead
    // in the run's pool (see ReadAhead); one job reads each folder as it is
    // entered. chosenJobs leaves the number to the file system of the
    // folder shown when the walk starts, and the cores (DefaultJobs).
    static constexpr int chosenJobs = 0;
    void setJobs(int jobs) { m_jobs = jobs; }
    int jobs() const override;
    // Readings kept from walk to walk (none by default): a folder held
    // there is shown without reading the disk, and every folder read is
    // handed to it. The store outlives the list, or is set back to null.
    void setReadingStore(ReadingStore *store) { m_store = store; }
    void startReadingAhead(WorkPool *pool, std::shared_ptr<const FileEntries> entries = {}) override;
    void stopReadingAhead() override;
    bool takeFileEntries(const QByteArray &relPath, FolderEntries &out) override;
    // Waits until the folders below have been read as far ahead as they may
    // be for now (for tests).
    void waitForReadingAhead() { m_readAhead.waitUntilAhead(); }
    // How many readings made ahead the walks through this list have taken.
    int readingsTakenAhead() const { return m_readAhead.readingsTaken(); }

    // The sub-folders, their names without their folder.
    const QVector<SubFolder> &subFolders() const { return m_contents.folders; }
    // Their names alone, as text and as bytes, made when asked.
    QStringList names() const;
    QVector<QByteArray> nativeNames() const;
    // The whole reading of the folder shown, files included.
    const FolderContents &contents() const { return m_contents; }
    // How many times changed() was raised: a list that follows this one
    // without a slot tells by it that it is behind.
    quint64 changes() const { return m_changes; }

Q_SIGNALS:
    // Raised before setPath() returns, when the folder shown has changed,
    // and before reread() returns.
    void changed();

private:
    bool down(const QByteArray &target, QString *reason);
    bool up(const QByteArray &target, QString *reason);
    bool jump(const QByteArray &target, QString *reason);
    void show(const QByteArray &target, int fd, FolderContents &&contents);
    // show() for a reading just made, which the store keeps too.
    void showRead(const QByteArray &target, int fd, FolderContents &&contents);
    // Shows the store's reading of target, where it holds one.
    bool showHeld(const QByteArray &target);
    void announceChange();
    // Keeps the folder shown as the one above, for a move down.
    void moveDown(ReadAhead::Node node);
    // Lets go of the folders above: the one shown was not reached by moves down.
    void forgetAbove();

    QByteArray m_path;
    quint64 m_changes = 0;
    // m_path as read, made when first asked for: a walk moves by the bytes.
    const QString &text() const;
    mutable QString m_text;
    mutable bool m_textMade = true;
    int m_fd = -1; // the folder shown, kept open until released
    // False while the folder shown was reached by a move down without
    // being opened (it holds no sub-folder): m_fd is -1, yet the way back
    // up is known.
    bool m_shownOpen = true;
    FolderContents m_contents;
    FoldersAbove m_above; // when the folder shown was reached by moves down
    int m_jobs = 1;
    ReadingStore *m_store = nullptr;
    WalkReadAhead m_readAhead;
    FileEntriesBroker m_entries; // those asked for by the walk going on
};

// A file list as data: the files of a folder whose names match the pattern
// ("*.mp3" by default, letter case ignored; several patterns split by ";").
class FileList final : public FileView
{
public:
    FileList();

    QString path() const { return DiskNames::toText(nativePath()); }
    QByteArray nativePath() const
    {
        catchUp();
        return m_path;
    }
    bool setPath(const QString &path, QString *reason = nullptr);
    bool setNativePath(const QByteArray &path, QString *reason = nullptr);
    // Takes the reading of this folder list when it shows the same folder,
    // instead of reading the disk a second time.
    void follow(const DirList *folders) { m_folders = folders; }
    // The same, and shows each folder the folder list comes to, taken
    // when first asked for: a walk's moves need no call for each, and it
    // asks nothing of most folders, whose file entries are made whole.
    void keepUpWith(const DirList *folders)
    {
        m_folders = folders;
        m_keepsUp = true;
    }
    QString pattern() const { return m_pattern.text(); }
    void setPattern(const QString &pattern);
    // While it follows a folder list, its names are those of the folder
    // list's reading that the pattern picks, in their order.
    const NamePattern *followedPattern() const override { return m_folders ? &m_pattern : nullptr; }

    int listCount() const override { return int(matched().size()); }
    QString list(int index) const override { return m_all.at(matched().at(index)).text; }
    QByteArray nativeList(int index) const override { return m_all.at(matched().at(index)).bytes; }
    const QStringList &names() const;

    bool matches(const QString &name) const { return m_pattern.matches(name); }

private:
    // Where the names that match are among the folder's files, sorted out
    // when first asked for: a walk moves through many folders whose files
    // it never looks at (each one it comes back up to). Positions, not
    // copies: the names stay untouched until they are read.
    const QVector<int> &matched() const;
    // Takes the folder list's folder, where it keeps up with one that has
    // moved since.
    void catchUp() const;

    // Mutable for catchUp(): what the list shows is the folder list's.
    mutable QByteArray m_path;
    NamePattern m_pattern;
    // The folder's files, all of them, until matched() sorts them out:
    // shared with the reading they come from, so keeping them costs nothing.
    mutable QVector<DiskName> m_all; // every file of the folder, matched or not
    bool m_keepsUp = false;
    mutable quint64 m_caughtUp = 0; // the folder list's changes() when last taken
    mutable bool m_matched = true;
    mutable QVector<int> m_matches;
    mutable QStringList m_names; // made by names() only
    const DirList *m_folders = nullptr;
};
