// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/format/DiskPath.h"
#include "listing/format/ListFormat.h"
#include "listing/ListViews.h"
#include "listing/details/TrackFormat.h"
#include "listing/sidecars/TrackSink.h"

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

    // The list gets none of the entries: a sink writes them in a form of
    // its own (the modern page) into the same list.
    void leaveEntriesToSinks() { m_entriesToList = false; }

    // Runs from the Files step to the End step. False when a write failed:
    // the walk stops there (out says why).
    bool run();

    // Folders that could not be entered: listed as empty.
    QStringList unreadFolders() const { return m_unread; }
    // Folders left in the middle: listed up to one of their sub-folders.
    QVector<ListFormat::PartlyRead> partlyReadFolders() const { return m_partlyRead; }
    // Entries of the folders listed that could not be read: not listed.
    QStringList unreadEntries() const { return m_unreadEntries; }
    TrackTotals totals() const { return m_totals; }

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
    bool m_writeFailed = false;
    bool m_entriesToList = true;
    QStringList m_unread;
    QVector<ListFormat::PartlyRead> m_partlyRead;
    QStringList m_unreadEntries;
};
