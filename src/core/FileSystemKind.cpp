// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FileSystemKind.h"

#include <sys/vfs.h>

namespace {

// Tells whether a path lies on a network or FUSE file system: statfs() gives a type number, which
// is then looked up in the table below. A number found there means remote; one that is not still
// counts as known, but local.
struct Remote
{
    qint64 magic;
    const char *name;
};

// The magics of linux/magic.h and of the file systems' own sources, for
// those whose changes may come from elsewhere than this kernel.
constexpr Remote remoteKinds[] = {
    { 0x6969, "nfs" },
    { 0x517B, "smb" },
    { 0xFF534D42, "cifs" },
    { 0xFE534D42, "smb2" },
    { 0x65735546, "fuse" },
    { 0x01021997, "9p" },
    { 0x00C36400, "ceph" },
    { 0x5346414F, "afs" },
    { 0x6B414653, "kafs" },
    { 0x73757245, "coda" },
    { 0x564C, "ncp" },
    { 0x7461636F, "ocfs2" },
    { 0x01161970, "gfs2" },
    { 0x0BD00BD0, "lustre" },
    { 0x47504653, "gpfs" },
    { 0x786F4256, "vboxsf" },
    { 0x19830326, "fhgfs" },
};

} // namespace

FileSystemKind FileSystemKind::ofMagic(qint64 magic)
{
    FileSystemKind kind;
    kind.known = true;
    for (const Remote &r : remoteKinds) {
        if (r.magic == magic) {
            kind.remote = true;
            kind.name = QString::fromLatin1(r.name);
            return kind;
        }
    }
    // Printed from the low 32 bits, so a negative number shows no run of leading f digits: 0xEF53
    // becomes "0xef53".
    kind.name = QStringLiteral("0x%1").arg(quint64(magic) & 0xFFFFFFFFu, 0, 16);
    return kind;
}

FileSystemKind FileSystemKind::of(const QByteArray &path)
{
    // A failed statfs() leaves known false, which DefaultJobs::choose() treats like a local disk.
    struct statfs fs;
    if (::statfs(path.constData(), &fs) != 0)
        return FileSystemKind();
    return ofMagic(qint64(fs.f_type));
}
