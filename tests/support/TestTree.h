// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Trees on disk that the tests make themselves, inside a QTemporaryDir, and
// what the tests read back from them.
namespace TestTree {

// The folder of the worked example: two files at the top, a nested folder,
// a folder with one file and an empty folder.
QStringList musicTree();

// Creates every entry under root: a name ending in "/" is a folder, any other
// a file holding its own name (so that a file overwritten or cut short shows
// in a snapshot); missing parents are made. False when anything fails.
bool make(const QString &root, const QStringList &entries);

// artists × albums folders of empty tracks, with names as people give them
// (accents, "&", "#", "%", apostrophes) and a cover.jpg in every album.
bool makeLibrary(const QString &root, int artists, int albums, int tracks);

// A symbolic link at linkPath whose target is stored exactly as given.
bool symlink(const QString &target, const QString &linkPath);

// A Unix socket bound at path, and closed: a node that is neither a file
// nor a folder.
bool socket(const QString &path);

QByteArray read(const QString &path);
bool write(const QString &path, const QByteArray &bytes);

// Removes a tree that Qt cannot: deeper than a path, or with names that are
// not UTF-8. rm works one level at a time, on the bytes.
void removeTree(const QString &root);

// Every path under root with its permissions and, for a file, its contents'
// checksum, for a link its target: what a failed run must leave as it was.
QStringList snapshot(const QString &root);

// Waits on the file system's notifications, not a clock, until the file at
// path holds at least size bytes. False at the deadline.
bool waitForSize(const QString &path, qint64 size, int timeoutMs = 60000);

} // namespace TestTree
