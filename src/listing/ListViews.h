// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/names/DiskName.h"
#include "listing/read/FolderId.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class FileEntries;
struct FolderEntries;
class NamePattern;
class QDateTime;
class WorkPool;

// The source folder list (Dir1) as the walk uses it.
class FolderView
{
public:
    virtual ~FolderView() = default;

    // Full path of the folder shown; no trailing "/" except at the root.
    virtual QString path() const = 0;
    // Shows that folder, read afresh; "/music/" names the same folder as
    // "/music". On failure nothing changes and reason says why.
    virtual bool setPath(const QString &path, QString *reason = nullptr) = 0;
    // Sub-folders of the folder shown, each as its full path.
    virtual int listCount() const = 0;
    virtual QString list(int index) const = 0;
    // Reads the folder shown afresh, as it is now; the file list follows.
    // On failure nothing changes and reason says why.
    virtual bool reread(QString *reason = nullptr) { return setNativePath(nativePath(), reason); }
    // Lets go of whatever is held open on the disk, so that a removable disk
    // can be unmounted between runs; what was read stays shown.
    virtual void release() {}

    // The same paths as the bytes the system gives: what the walk opens,
    // compares and links. A view that holds text alone gives its bytes.
    virtual QByteArray nativePath() const { return DiskNames::fromText(path()); }
    virtual bool setNativePath(const QByteArray &path, QString *reason = nullptr)
    {
        return setPath(DiskNames::toText(path), reason);
    }
    virtual QByteArray nativeList(int index) const { return DiskNames::fromText(list(index)); }
    // Whether path is that of the sub-folder index.
    virtual bool nativeListIs(int index, const QByteArray &path) const
    {
        return nativeList(index) == path;
    }
    // The last name of a sub-folder's path, as bytes and as text.
    virtual QByteArray nativeListName(int index) const
    {
        const QByteArray path = nativeList(index);
        return path.mid(path.lastIndexOf('/', -2) + 1);
    }
    virtual QString listName(int index) const { return DiskNames::toText(nativeListName(index)); }

    virtual FolderId id() const { return {}; }
    virtual FolderId listId(int) const { return {}; }

    // Around a walk: the folders below the one shown may be read ahead in
    // pool (none with one job) while it goes on. What the walk reads stays the same. With entries,
    // the walk may ask for each folder's file entries made as one piece
    // (fileEntries()), and each folder read ahead has them made there.
    virtual void startReadingAhead(WorkPool *pool, std::shared_ptr<const FileEntries> entries = {})
    {
        Q_UNUSED(pool);
        Q_UNUSED(entries);
    }
    virtual void stopReadingAhead() {}
    // Takes the file entries of the folder shown into out, made from its
    // reading by the entries given to startReadingAhead(): ahead with the
    // reading, or now. relPath is the folder's path below the one the walk
    // started from, as its bytes ("Jazz/Live/"; empty for that folder).
    // False without entries, or where the folder has too many files for
    // one piece.
    virtual bool takeFileEntries(const QByteArray &relPath, FolderEntries &out)
    {
        Q_UNUSED(relPath);
        Q_UNUSED(out);
        return false;
    }
    // The threads a walk of this view may keep busy, its own included
    // (reading ahead, reading track details): 1 is the walk's thread alone.
    virtual int jobs() const { return 1; }
    // Entries of the folder shown that could not be read, neither folder
    // nor file as far as anyone can tell: "full path: the system's reason".
    virtual QStringList unreadEntries() const { return {}; }
};

// The source file list (File1): names without their folder.
class FileView
{
public:
    virtual ~FileView() = default;
    virtual int listCount() const = 0;
    virtual QString list(int index) const = 0;
    // The i-th name as the bytes read from the folder.
    virtual QByteArray nativeList(int index) const { return DiskNames::fromText(list(index)); }
    // Where the list follows a folder list's readings, the pattern that
    // picks its names from each (in the reading's order); null otherwise.
    virtual const NamePattern *followedPattern() const { return nullptr; }
};

// The hidden list box (List1) that serves the walk as its stack.
class StackList
{
public:
    void clear() { m_items.clear(); }
    void addItem(const QString &text) { m_items.append(text); }
    void removeItem(int index) { m_items.removeAt(index); }
    int listCount() const { return int(m_items.size()); }
    QString list(int index) const { return m_items.at(index); }
    void setList(int index, const QString &text) { m_items[index] = text; }
    const QStringList &items() const { return m_items; }

private:
    QStringList m_items;
};

enum class ListMessage {
    EmptySource, // OK, exclamation
    Completed, // OK, information
    Failure, // OK, exclamation: the list could not be made
    UnreadFolders, // OK, exclamation: folders listed as empty or in part
};

// Everything the list run and the walk read from and write to their window.
// The main window implements it with its controls, quillorn-list headless.
class ListViews
{
public:
    virtual ~ListViews() = default;

    virtual FolderView &sourceFolders() = 0; // Dir1
    virtual const FileView &sourceFiles() const = 0; // File1, follows Dir1
    virtual StackList &stack() = 0; // List1

    virtual QString destinationFolder() const = 0; // Dir2.Path
    virtual QString listName() const = 0; // Text4
    // The same as the bytes of the path: a folder shown keeps its own bytes,
    // a typed name is encoded.
    virtual QByteArray nativeDestinationFolder() const
    {
        return DiskNames::fromText(destinationFolder());
    }
    virtual QByteArray nativeListName() const { return DiskNames::fromText(listName()); }
    // The options dialog's title box; reading it may create the dialog.
    virtual QString pageTitle() = 0;

    virtual void setNameBoxEnabled(bool enabled) = 0; // Text4
    virtual void setListButtonEnabled(bool enabled) = 0; // Command1
    virtual void setTimerEnabled(bool enabled) = 0; // Timer1
    virtual void setStatusText(const QString &text) = 0; // StatusBar1
    // Whether the file entry being written now would be seen in the status
    // text: a window redraws its status only now and then, a quiet run shows
    // none. The walk makes the text of those entries only; the others it
    // writes as bytes alone.
    virtual bool showsEntryNow() const { return true; }

    virtual void showMessage(ListMessage kind, const QString &text) = 0;
    // The overwrite question; true for Yes (the default button).
    virtual bool askOverwrite(const QString &text) = 0;

    virtual QDateTime now() const = 0;
    // Opens the finished list in the desktop's text editor, without waiting.
    virtual void openInEditor(const QString &listPath) = 0;
};
