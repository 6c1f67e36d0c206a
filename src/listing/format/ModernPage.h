// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/names/DiskName.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QDateTime;
struct MainFormState;

// The pieces of the modern page: one self-contained HTML5 file whose
// folders are <details> and whose tracks are list items, so that the page
// is whole with scripts off; its inline script adds search, folding,
// sorting and a player. Its tracks and folders are written by the same
// functions as the classic page's entries, so their links and shown names
// are byte for byte those of the classic page.
namespace ModernPage {

// The inline style and script, exactly as they stand in the page.
QByteArrayView style();
QByteArrayView script();

// The page's Content-Security-Policy: its own style and script by their
// SHA-256 hashes, media from the origin of the links' base (the page's own
// origin for a relative base), nothing else.
QString contentSecurityPolicy(const MainFormState &state);

// Everything up to the first track of the source folder: the head, the
// header (title, header line, link to the playlist when playlistName is
// not empty, the search form), the opening of <main> and the files heading.
QByteArray opening(const MainFormState &state, const QString &title, const QDateTime &moment,
                   const QByteArray &playlistName = QByteArray());

// The folders heading, before the first folder.
QByteArray foldersHeading(const MainFormState &state);

// A folder's <details> and its name; a first-level folder starts unfolded.
void appendFolderStart(QByteArray &out, const MainFormState &state, const DiskName &name,
                       bool unfolded);
void appendFolderEnd(QByteArray &out);
void appendTracksStart(QByteArray &out);
void appendTracksEnd(QByteArray &out);

// A track as the classic page writes its entry (see
// ListFormat::appendFileEntry()), as a list item, then its details.
void appendTrack(QByteArray &out, const MainFormState &state, QByteArrayView baseUrl,
                 QByteArrayView href, const DiskName &fileName, QByteArrayView details);

// After the last folder: the end of the list, the search results, the footer
// with totals (HTML, may be empty), the player with links on, and the script.
QByteArray closing(const MainFormState &state, const QString &totals);

} // namespace ModernPage
