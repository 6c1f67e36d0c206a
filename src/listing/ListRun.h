// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/format/ListFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class ListViews;
struct MainFormState;

struct RunOutcome
{
    enum class Status {
        Written, // the list file is complete
        EmptySource, // listing type 0 and no MP3 file: nothing touched
        Declined, // the old list (or a file beside it) was kept at the overwrite question
        Failed, // the list could not be deleted, created or written
    };

    Status status = Status::Written;
    QString listPath; // as read
    QString existingPath; // when Declined: the file of the list's set that exists
    QByteArray nativeListPath; // the bytes that name it
    QString failure; // the message reported, when Failed
    QStringList unreadFolders; // listed as empty, in the order met
    QStringList unreadFolderReasons; // the system's reason for each of unreadFolders
    QVector<ListFormat::PartlyRead> partlyReadFolders; // listed in part, in the order met
    QStringList unreadEntries; // "path: reason", not listed, in the order met
    // With details on: tracks read from their files, and taken from the cache.
    int tracksRead = 0;
    int tracksFromCache = 0;
    QStringList warnings; // troubles that cost time, not the list
    // What the list holds: its tracks and its folder entries.
    qint64 tracksListed = 0;
    qint64 foldersListed = 0;
};

// The one operation that produces a list file: a click on the list button,
// a due tick of the regeneration timer, or one run of quillorn-list.
// With details on, what is read of the tracks is kept in the cache file at
// detailsCachePath (none when empty).
RunOutcome runList(MainFormState &state, ListViews &views,
                   const QString &detailsCachePath = QString());
