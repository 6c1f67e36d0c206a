// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayList>

// A small tree of names that are not UTF-8, as a library copied from an
// old FAT disk holds them: Latin-1 bytes, a byte that never starts a
// character, a lone continuation byte, three folders whose names all read
// "d\uFFFD" (one of them a real U+FFFD), and a link inside such a folder.
// Every file holds the path by which the walk reaches it, below the source,
// so that a download shows which file a link reached.
namespace OddNames {

// The files, as the walk reaches them (the link's files under the link).
QByteArrayList files();

// Makes root/<source> and, beside it, root/elsewhere (the link's target).
// Returns root/<source>, or an empty path when anything failed.
QByteArray make(const QByteArray &root, const QByteArray &source = "source");

// The entries of a type-2 text list of the tree without links, in order:
// each folder (after a TAB) directly followed by its own files.
QByteArrayList textEntries();

// Track names a link, a playlist or a list line could trip on: URL marks
// ("#", "%", "?", "&", "'", a literal "%41", a leading "word:"), a line end
// and a tab, control characters (U+0001, ESC, DEL), bytes that are not
// UTF-8, accents in NFD, CJK and an emoji; some in a folder that is itself
// named so.
QByteArrayList hostileTracks();
// Writes contents to every hostile track below source; false on failure.
bool makeHostile(const QByteArray &source, const QByteArray &contents);

// The bytes of the file at a path that need not be UTF-8; null when it
// cannot be read.
QByteArray read(const QByteArray &path);

// The hrefs of a list, HTML entities undone: the links as a browser follows
// them.
QByteArrayList hrefs(const QByteArray &list);

} // namespace OddNames
