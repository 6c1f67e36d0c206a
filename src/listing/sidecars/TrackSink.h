// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/names/DiskName.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>

struct TrackInfo;

// One track of the list as the files beside it see it.
struct TrackEntry
{
    DiskName folder; // relative to the source, "" or "Jazz/Live/"
    DiskName fileName;
    // The file name and the name the list shows, in UTF-8: views on the
    // walk's buffers, true for the call they are given to.
    QByteArrayView fileUtf8;
    QByteArrayView visibleUtf8;
    QByteArray link; // with links on, the list's href before HTML escaping, UTF-8
    const TrackInfo *details = nullptr; // with details on
};

// Adds pieces to out one after the other, with one resize: a line of a
// file beside the list is made of a few.
void appendPieces(QByteArray &out, std::initializer_list<QByteArrayView> pieces);

// Makes a track's entry for the files beside the list, in room kept from
// track to track: its link (with links on), and its names in UTF-8, which
// for a name in UTF-8 are its own bytes.
class TrackEntryRoom
{
public:
    // With withLink, the entry's link is baseUrl, then its folder's path
    // and its name encoded; baseUrl is the same for every entry of a room.
    // With links off, the entry has no link.
    TrackEntry make(const DiskName &folder, const DiskName &name, bool withLink,
                    const QString &baseUrl, const TrackInfo *details);

private:
    // The base URL and the folder's part of the links in UTF-8, made once
    // for the tracks of the folder m_linkFolder.
    bool m_linkPrefixMade = false;
    QByteArray m_linkFolder;
    QByteArray m_linkPrefix;
    QByteArray m_link;
    QByteArray m_nameUtf8;
    QByteArray m_visibleUtf8;
};

// Takes the folders and tracks of a list in list order, as the walk meets
// them, for a file written beside the list (playlist, index).
class TrackSink
{
public:
    virtual ~TrackSink() = default;
    // A folder of the list, relative to the source ("" for the source
    // itself).
    virtual void folder(const DiskName &relPath) = 0;
    virtual void track(const TrackEntry &entry) = 0;
    // True where a track's lines depend on its entry alone (no details):
    // the read-ahead's threads then make a folder's lines with its reading.
    virtual bool makesAhead() const { return false; }
    // Adds to out the lines of entry, first of its folder or not, as
    // track() writes them. Safe to call from several threads at once.
    virtual void appendAhead(QByteArray &out, const TrackEntry &entry, bool first) const
    {
        Q_UNUSED(out);
        Q_UNUSED(entry);
        Q_UNUSED(first);
    }
    // A folder's tracks as appendAhead() made them, in place of their
    // track() calls: the bytes are the sink's to take.
    virtual void tracksAhead(QByteArray &&lines) { Q_UNUSED(lines); }
    // Writes what is left and syncs the file to disk, not yet in place: the
    // files beside a list sync on the run's pool while the list does (here
    // without one), and publish() waits for it. A failure shows in publish().
    virtual void sync() = 0;
    // Writes what is left and publishes the file. False, with the system's
    // words in reason, when it could not be written.
    virtual bool publish(QString *reason) = 0;
    // Lets go of the file the published one replaced, once every file of
    // the run is in place.
    virtual void releaseOld() = 0;
    // Where the file is published.
    virtual QString path() const = 0;
};
