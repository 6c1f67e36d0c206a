// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

#include <sys/types.h>

class WorkPool;

// What a path names in the file system, symbolic links followed to the end.
struct PublishTarget
{
    enum class Kind {
        Missing, // nothing there yet: a publish creates it
        File, // a regular file: a publish replaces it
        Folder,
        Device, // a character or block device
        Fifo,
        Socket,
        Unreachable, // its folder cannot be looked up (reason says why)
        // A link on the way that someone else made in a folder others may
        // write to: not followed (linkPath and linkOwner say which).
        PlantedLink,
    };

    Kind kind = Kind::Missing;
    // The file that a publish creates or replaces: the last link's target,
    // in a folder named without links, "." or "..".
    QByteArray nativePath;
    QString path; // the same as text
    QString reason; // the system's words, for Unreachable
    unsigned permissions = 0; // of an existing File: its mode's 0777 bits
    QByteArray linkPath; // for PlantedLink: the link as it was met
    uid_t linkOwner = 0; // and the one who made it
    QString linkOwnerName; // the owner's user name, or empty when it has none

    bool exists() const { return kind == Kind::File; }
    // Anything but a regular file or nothing: never written over, never
    // unlinked.
    bool refused() const
    {
        return kind == Kind::Folder || kind == Kind::Device || kind == Kind::Fifo
            || kind == Kind::Socket || kind == Kind::PlantedLink;
    }
};

// Publishes a file in one step. The bytes go, buffered, into a new file in
// the same folder that no reader sees under the file's name (an unnamed one
// where the file system has them, else a uniquely named hidden one);
// commit() syncs it and puts it in place of the file in one rename. Paths
// are the bytes that name them, so that any folder a walk can read can hold
// a list. A reader sees the old file whole or the new one whole, never a
// part of either.
// Anything but a successful commit (cancel(), a failed write or commit,
// destruction, the process killed) leaves the old file as it was.
//
// The new file keeps the permission bits (and, where the system lets us,
// the group and owner) of the one it replaces; a new one gets what a plain
// creation gives (0666 less the umask). A path that is a symbolic link
// stays one: its target is published. A folder, device, FIFO or socket at
// the path is refused before anything is written; so is a link on the way
// that lies in a folder others may write to (sticky or not, by its group or
// by all) and was made neither by the running user nor by the folder's
// owner: the rule the kernel keeps for sticky world-writable folders, which
// a look-up of our own would otherwise sidestep.
//
// Given a pool, the publisher writes each full buffer there, one at a time
// so that the bytes keep their order, while the next one gathers, and lets
// go of the file it replaced there; without one, it does all of it on the
// caller's thread.
class ListPublisher final
{
public:
    enum class Error {
        None,
        Refused, // the path names no regular file: target().kind says what
        System, // errorString() has the system's words
    };

    // Bytes gathered before they are written to the aside file at once, by
    // the pool while the next ones gather: the aside file on disk lags the
    // bytes given by less than twice this.
    static constexpr qsizetype bufferSize = 256 * 1024;

    ListPublisher();
    // Waits for what it handed to the pool, and drops the aside file.
    ~ListPublisher();
    ListPublisher(const ListPublisher &) = delete;
    ListPublisher &operator=(const ListPublisher &) = delete;

    // The path as the bytes that name it in the file system, or as text.
    static PublishTarget inspect(const QByteArray &nativePath);
    static PublishTarget inspect(const QString &path);

    // Opens the aside file for path. False when path is refused or the
    // file cannot be made; nothing is then written anywhere. pool, when
    // given, writes the full buffers, syncs (see sync()) and lets go of the
    // old file; it outlives the next cancel() or the destructor, which wait
    // for the tasks handed to it.
    bool open(const QByteArray &nativePath, WorkPool *pool = nullptr);
    bool open(const QString &path, WorkPool *pool = nullptr);
    // Adds bytes to the aside file. False once anything failed; the bytes
    // are then lost and a commit fails.
    bool write(QByteArrayView bytes);
    // The same with bytes made for the file alone: they are taken, not
    // copied, and written (and freed) where the buffer is written.
    bool writeTaken(QByteArray &&bytes);
    // What a commit does with the file it replaces, held open while the new
    // one is made (see unloadFrom): lets go of it at once, or keeps it
    // until releaseOld(), so that files published together do not wait, each
    // in the sync of its folder, for the old blocks of those before to be freed.
    enum class OldFile { Release, Keep };
    // Syncs the aside file to disk and renames it over the target. False
    // when anything failed on the way: the old file stays as it was.
    bool commit(OldFile old = OldFile::Release);
    // Lets go of the file replaced, kept by a commit; with a pool, its
    // blocks are freed there. Also done by cancel() and the destructor.
    void releaseOld();
    // Writes what is buffered and syncs the aside file to disk without
    // putting it in place, so that the commit after it only renames: files
    // published together sync at once. With a pool this is handed to it,
    // and the commit waits for it. False when anything failed; the commit
    // then fails.
    bool sync();
    // Drops the aside file; the old file stays as it was. Waits for what
    // was handed to the pool.
    void cancel();

    // Removes the aside files that a run killed between naming its aside
    // file and the rename left beside the file nativePath names (see
    // inspect()). Only while no other run publishes there: the caller holds
    // the destination's lock.
    static void removeLeftAside(const QByteArray &nativePath);

    bool isOpen() const;
    PublishTarget target() const { return m_target; }
    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

private:
    // Bytes taken whole, in order among those copied into the buffer: a
    // taken piece has bytes, a copied one is where it lies in the buffer.
    struct Piece
    {
        QByteArray taken;
        qsizetype from = 0;
        qsizetype size = 0;
    };

    bool flush();
    // The buffer is written or handed on, with error (0 for none): it
    // starts afresh, and a failure is kept with its reason.
    bool bufferWritten(int error);
    bool syncHere();
    // Closes and drops the aside file and the folder, what is buffered too.
    void closeAside();
    // The copied bytes since the last piece, as a piece of their own.
    void endCopiedPiece();
    static constexpr qsizetype takenFrom = 256;
    static int writeAllPieces(int fd, const QByteArray &copied, const std::vector<Piece> &pieces);
    // The bytes of copied and pieces to the aside file, then, with
    // writeBack, started on their way to the disk: 0, or the system's error
    // number.
    int writeOut(const QByteArray &copied, const std::vector<Piece> &pieces, bool writeBack);
    // The buffer is full: written out, by the pool where there is one.
    bool spill();
    // Hands the buffer to a task of the pool, once the one before is done,
    // with a sync of the file after it when andSync. False where a task
    // before failed: the buffer is then dropped.
    bool handOn(bool andSync);
    // The pool's task: writes what was handed on.
    void writeHanded();
    // Waits until no write of the pool's is under way. False where the last
    // one failed (told once).
    bool takeHanded();
    void unloadOld(const QByteArray &nativePath);
    // Waits until none of this publisher's tasks is queued or running.
    void waitForTasks();
    bool failSystem(const QString &reason);

    int m_folder = -1; // the folder of the target, held for the rename
    // The aside file: written to by the tasks too, and opened and closed
    // only while none of them is under way.
    int m_fd = -1;
    QByteArray m_name; // the target's name in its folder
    QByteArray m_asideName; // the aside file's, while it has one
    // From open() until cancel(); read by the tasks, and set only while none
    // of them is queued or running.
    WorkPool *m_pool = nullptr;
    // The bytes handed to the pool, and the bytes written of the file: the
    // task's alone while m_writing is set, the caller's otherwise.
    QByteArray m_handed;
    std::vector<Piece> m_handedPieces;
    bool m_handedSync = false; // the task syncs the file after its bytes
    off_t m_written = 0; // from the file's start, by full buffers
    bool m_writing = false; // a task has the handed bytes; guarded by the pool's mutex
    int m_handedError = 0; // of the last task, not yet told; guarded by the pool's mutex
    bool m_unloading = false; // the old file's pages being dropped; guarded by the pool's mutex
    int m_tasks = 0; // queued or running; guarded by the pool's mutex
    // The last task handed syncs, and nothing was written since; the caller's.
    bool m_syncHanded = false;
    // The old file's pages are dropped from memory from its size on: for a
    // small one the work costs more than it saves.
    static constexpr qint64 unloadFrom = 1024 * 1024;
    // Held open until released: the freeing of its blocks on disk
    // (milliseconds for megabytes) then comes with its last close, once the
    // new file is in place, and not with the rename that replaces it. The
    // caller's: a task is given the number.
    int m_oldFd = -1;
    // Taken pieces and the copied bytes between them, in order; empty
    // while nothing was taken.
    std::vector<Piece> m_pieces;
    qsizetype m_copiedFrom = 0; // where the copied bytes not yet in a piece start
    qsizetype m_takenSize = 0; // the bytes of the taken pieces
    QByteArray m_buffer;
    PublishTarget m_target;
    Error m_error = Error::None;
    QString m_errorString;
    bool m_synced = false; // nothing written since the last sync
};
