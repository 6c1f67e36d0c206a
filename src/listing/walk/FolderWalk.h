// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/ListViews.h"
#include "listing/details/TrackFormat.h"
#include "listing/format/DiskPath.h"
#include "listing/format/ListFormat.h"
#include "listing/sidecars/TrackSink.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class FileEntries;
class ListPublisher;
class DetailsOutput;
class DetailsReader;
struct MainFormState;
class WorkPool;

// Writes the entries of a list: depth-first through the source folder list,
// which it moves down and up while the file list follows it, keeping its
// place as decimal texts on the hidden list box.
class FolderWalk final
{
public:
    // The entries go to out, which is open. With details, each track's entry
    // is followed by its details, read through details, and the walk adds
    // them up. Every folder and track listed also goes to each of sinks, in
    // list order.
    // The folders below are read ahead in pool, where there is one.
    FolderWalk(MainFormState &state, ListViews &views, ListPublisher &out,
               DetailsReader *details = nullptr, const QVector<TrackSink *> &sinks = {},
               WorkPool *pool = nullptr);

    // A folder reached by several paths (links to it) is listed in full at
    // most this many times; where it is reached again, its entry is written
    // and its contents are not. Links that fan out to the same folders at
    // every level would otherwise list it twice as often at each, a list
    // growing as 2 to the power of the depth. A library seldom reaches one
    // folder by more than a few ways (by artist, by genre, a favourites
    // folder), each listed in full.
    static constexpr int fullListings = 8;

    // The list gets none of the entries: a sink writes them in a form of
    // its own (the modern page) into the same list.
    void leaveEntriesToSinks() { m_entriesToList = false; }

    // Runs from the Files step to the End step. False when a write failed:
    // the walk stops there (out says why).
    bool run();

    // Folders that could not be entered: listed as empty.
    QStringList unreadFolders() const { return m_unread; }
    // The system's reason for each of unreadFolders(), in the same order.
    QStringList unreadFolderReasons() const { return m_unreadReasons; }
    // Folders left in the middle: listed up to one of their sub-folders.
    QVector<ListFormat::PartlyRead> partlyReadFolders() const { return m_partlyRead; }
    // Entries of the folders listed that could not be read: not listed.
    QStringList unreadEntries() const { return m_unreadEntries; }
    TrackTotals totals() const { return m_totals; }
    // What the list holds: the tracks and the folder entries written.
    qint64 tracksListed() const { return m_tracksListed; }
    qint64 foldersListed() const { return m_foldersListed; }
    // Paths to folders already listed fullListings times, and the first.
    int cutPaths() const { return m_cutPaths; }
    QString firstCutPath() const { return m_firstCutPath; }

private:
    enum class Step { Files, NextFolder, Pop, Up, Down, Write, End };

    Step filesStep();
    Step filesDone(); // after the folder's last file
    std::shared_ptr<const FileEntries> fileEntriesAhead() const;
    Step nextFolderStep();
    Step popStep();
    Step upStep();
    Step downStep();
    Step writeStep();
    // An entry for the sub-folder name of the folder shown that is not
    // entered: written as an empty folder, the walk staying where it is.
    Step notEntered(const QByteArray &name);
    void resumeAfter(const QByteArray &left);

    bool append(const QString &piece);
    bool appendBytes(QByteArrayView bytes);
    // The same with bytes made for the list alone, taken whole.
    bool appendTaken(QByteArray &&bytes);
    void expectDetails();
    double top() const;

    MainFormState &m_state;
    ListViews &m_views;
    FolderView &m_dir;
    const FileView &m_files;
    StackList &m_stack;
    ListPublisher &m_out;

    int m_fileIndex = 0;
    // The path below the source folder: its bytes name the folder's file
    // entries, its link form is in their links, its text goes to the files
    // beside the list.
    DiskPath m_relPath;
    QByteArray m_baseUrlBytes;
    QByteArray m_sepBytes;
    QByteArray m_folderLeadBytes;
    bool m_entryShown = true; // the entry at hand has its text made
    DiskName m_folderName; // the folder entry's name at hand
    bool m_intDirPending = true;
    QString m_entry;
    std::shared_ptr<const FileEntries> m_entriesAhead; // for the walk's run
    DetailsReader *m_details;
    WorkPool *const m_pool;
    DetailsOutput *m_detailsOutput = nullptr; // while run() goes, when details follow their entries
    const QVector<TrackSink *> m_sinks;
    TrackEntryRoom m_trackRoom; // the tracks' entries for the files beside the list
    void toSinks(const DiskPath &folder);
    TrackTotals m_totals;
    QByteArray m_piece;
    bool m_entered = true; // the last folder entry was entered, not refused
    // Identities of the open folders, bottom to top: a link back to any of
    // them is not entered, so a cycle of links cannot make the walk endless.
    QVector<FolderId> m_open;
    QHash<FolderId, int> m_listings; // how many times each folder was entered
    int m_cutPaths = 0;
    QString m_firstCutPath;
    bool m_writeFailed = false;
    bool m_entriesToList = true;
    QStringList m_unread;
    QStringList m_unreadReasons;
    qint64 m_tracksListed = 0;
    qint64 m_foldersListed = 0;
    QVector<ListFormat::PartlyRead> m_partlyRead;
    QStringList m_unreadEntries;
};
