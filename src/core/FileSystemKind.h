// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// What kind of file system holds a path, as far as the program's choices go:
// whether reading there waits on a network (or on a user-space server), and
// whether inotify sees every change. On NFS, SMB, FUSE, 9p and their kin the
// kernel only hears of the changes made through this machine, and each read
// is a round trip.
struct FileSystemKind
{
    bool known = false; // statfs() answered
    bool remote = false; // a network or FUSE file system
    QString name; // the file system's usual name ("nfs", "fuse"...), or its magic in hex

    static FileSystemKind of(const QByteArray &path);
    static FileSystemKind ofMagic(qint64 magic);
};
