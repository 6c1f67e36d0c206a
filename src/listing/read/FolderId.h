// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHashFunctions>
#include <QtGlobal>

// Identity of a folder on disk, so that a walk can tell a link back to a
// folder it is already inside. An invalid id (both zero) is never equal.
struct FolderId
{
    quint64 device = 0;
    quint64 inode = 0;

    bool isValid() const { return device != 0 || inode != 0; }
    friend bool operator==(const FolderId &a, const FolderId &b)
    {
        return a.isValid() && a.device == b.device && a.inode == b.inode;
    }
};

inline size_t qHash(const FolderId &id, size_t seed = 0)
{
    return qHashMulti(seed, id.device, id.inode);
}
