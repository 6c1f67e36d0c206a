// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Settings stores as a hand edit, a crash or a disk error leave them, kept
// once for every program that meets them: quillorn-list and the window.
namespace DamagedStores {

enum class Damage {
    Contents, // the file holds the bytes given
    Unreadable, // the bytes given, but nobody may read them
    ReadOnly, // the bytes given, read-only in a read-only folder
    Immutable, // the bytes given, immutable (chattr +i)
    Folder, // a folder stands where the file should be
    FolderIsFile, // the folder of the file is a file, holding the bytes given
};

struct Row
{
    const char *name;
    Damage damage;
    QByteArray contents;
    // AutoUpdate is stored on, with a period that must read as 60: the one
    // setting of these rows that is sound.
    bool regenerating = false;
};

// Stores from which a program takes nothing but the defaults (AutoUpdate
// aside where regenerating is set), each for a _data() table.
QList<Row> defaultsRows();

// "[QUOR]" and size bytes of noise, the same for every run.
QByteArray junk(int size);

// The damage made at the store file's path, and undone when this goes, so
// that the temporary folder can be removed.
class DamagedStore final
{
public:
    DamagedStore(const QString &store, Damage damage, const QByteArray &contents);
    ~DamagedStore();
    DamagedStore(const DamagedStore &) = delete;
    DamagedStore &operator=(const DamagedStore &) = delete;

    // Empty when the damage is made, else why it cannot be here (the row
    // is then skipped).
    QString unavailable() const { return m_unavailable; }
    QString path() const { return m_store; }

private:
    QString m_store;
    QString m_unavailable;
    QStringList m_locked; // given back their permissions
    bool m_immutable = false;
};

} // namespace DamagedStores
