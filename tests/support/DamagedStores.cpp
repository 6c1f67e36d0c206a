// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DamagedStores.h"

#include "support/FaultSupport.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace DamagedStores {

// Puts a settings file on disk in a damaged state and takes the locks off again afterwards. A row
// of defaultsRows() names the kind of damage and its bytes, some of them made by junk(), and a
// DamagedStore takes both with a path. Its constructor makes the folders, writes the bytes and
// only then locks the result, noting what the destructor has to unlock. A step that fails leaves
// its reason in unavailable() and throws nothing.
QList<Row> defaultsRows()
{
    // A period of 70000 cut to 16 bits would read as 4464, so that row tells a range check from a
    // truncation.
    return {
        {"empty file", Damage::Contents, {}},
        {"empty numbers", Damage::Contents, "[QUOR]\nListingType=\nLangue=\n"},
        {"out of range", Damage::Contents, "[QUOR]\nListingType=3\nLangue=2\n"},
        {"negative", Damage::Contents, "[QUOR]\nListingType=-1\nLangue=-1\n"},
        // Cut to 16 bits these would read as 2 and 1.
        {"beyond 16 bits", Damage::Contents, "[QUOR]\nListingType=65538\nLangue=-65535\n"},
        {"not numbers", Damage::Contents,
         "[QUOR]\nListingType=two\nLangue=0x1\nHTML=1\nDownAllow=true\nAutoUpdate=yes\n"
         "TitleHTML=T\nBaseUrl=u\n"},
        {"numbers in other forms", Damage::Contents,
         "[QUOR]\nListingType=2e0\nLangue=\xef\xbc\x91\n"},
        {"period not a number", Damage::Contents, "[QUOR]\nAutoUpdate=Oui\nAutoUpdateTime=soon\n",
         true},
        {"period beyond 16 bits", Damage::Contents,
         "[QUOR]\nAutoUpdate=Oui\nAutoUpdateTime=70000\n", true},
        {"Qt's typed values", Damage::Contents,
         "[QUOR]\nListingType=@Variant(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xf0)\n"
         "Langue=@ByteArray(\\xff)\nHTML=@Rect(1 2 3 4)\nDownAllow=@Invalid()\n"
         "TitleHTML=@Variant(\\0\\0\\0\\n\\0\\x7f\\xff\\xff\\xf0)\nAutoUpdateTime=@Size(1 2)\n"},
        {"lines without keys", Damage::Contents,
         "[QUOR\nListingType\n=2\n[QUOR]]\n\\\n\"ListingType=2\n"},
        {"binary junk", Damage::Contents, junk(4096)},
        {"unreadable", Damage::Unreadable, "[QUOR]\nListingType=2\nLangue=1\n"},
        {"read-only junk", Damage::ReadOnly, junk(512)},
        {"immutable junk", Damage::Immutable, junk(512)},
        {"store is a folder", Damage::Folder, {}},
        {"its folder is a file", Damage::FolderIsFile, "[QUOR]\nListingType=2\nLangue=1\n"},
    };
}

QByteArray junk(int size)
{
    QByteArray out("[QUOR]\n");
    quint32 x = 12345;
    for (int i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which keeps the sequence fixed: the first step
        // gives 3554416254.
        x = x * 1103515245 + 12345;
        // The low bits of such a generator repeat after few steps, so the top byte is taken:
        // 3554416254 >> 24 is 211.
        out.append(char(x >> 24));
    }
    return out;
}

DamagedStore::DamagedStore(const QString &store, Damage damage, const QByteArray &contents)
    : m_store(store)
{
    const QString folder = QFileInfo(store).path();
    const auto failed = [this](const QString &why) {
        m_unavailable = why;
    };
    // For a store at /t/a/b this makes /t and writes the bytes to a file /t/a, so no b can exist
    // below it.
    if (damage == Damage::FolderIsFile) {
        if (!QDir().mkpath(QFileInfo(folder).path()) || !TestTree::write(folder, contents))
            failed(u"cannot write "_s + folder);
        return;
    }
    if (!QDir().mkpath(damage == Damage::Folder ? store : folder)) {
        failed(u"cannot make "_s + store);
        return;
    }
    if (damage == Damage::Folder)
        return;
    if (!TestTree::write(store, contents)) {
        failed(u"cannot write "_s + store);
        return;
    }
    // Locking waits until the bytes are written, as a locked file or folder could refuse them.
    switch (damage) {
    case Damage::Unreadable:
        m_locked.append(store);
        if (::chmod(QFile::encodeName(store).constData(), 0) != 0)
            failed(u"cannot chmod "_s + store);
        break;
    case Damage::ReadOnly:
        // Noted before either chmod, so that the destructor reopens both paths even if only the
        // first call succeeds.
        m_locked += QStringList {folder, store};
        if (::chmod(QFile::encodeName(store).constData(), 0444) != 0
            || ::chmod(QFile::encodeName(folder).constData(), 0555) != 0)
            failed(u"cannot chmod "_s + store);
        break;
    case Damage::Immutable:
        m_immutable = Faults::setImmutable(store, true);
        if (!m_immutable)
            failed(
                u"cannot make a file immutable here (needs root and a file system with chattr +i)"_s);
        break;
    default:
        break;
    }
}

DamagedStore::~DamagedStore()
{
    // While the flag is set the file can be neither changed nor deleted, even by root.
    if (m_immutable)
        Faults::setImmutable(m_store, false);
    for (const QString &locked : std::as_const(m_locked))
        Faults::openToAll(locked, true);
}

} // namespace DamagedStores
