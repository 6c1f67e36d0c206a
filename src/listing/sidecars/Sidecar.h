// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/publish/ListPublisher.h"

#include <QByteArray>
#include <QString>

struct MainFormState;
class WorkPool;

// A file beside the list, published as the list is: written aside, then put
// in place in one rename, so that a reader sees the old file or the new one,
// never a part; a folder, device, FIFO or socket in its place is refused.
// Its bytes are written, and its file synced, by the run's pool where it has
// one (pool outlives the sidecar), else on the caller's thread.
class Sidecar final
{
public:
    Sidecar(const MainFormState &state, const QByteArray &nativePath, WorkPool *pool);
    Sidecar(const Sidecar &) = delete;
    Sidecar &operator=(const Sidecar &) = delete;

    QString path() const { return m_path; }
    // Buffered; the first failure is kept and reported by publish().
    void write(QByteArrayView bytes);
    // The same with bytes made for the file alone, taken whole.
    void writeTaken(QByteArray &&bytes) { m_publisher.writeTaken(std::move(bytes)); }
    // False, with the reason in the list's language, when the file could
    // not be written; the old file then stays as it was. The file replaced
    // is kept until releaseOld().
    bool publish(QString *reason);
    void releaseOld() { m_publisher.releaseOld(); }
    // On disk before it is published, the failure kept for publish(): by
    // the pool where there is one, publish() waiting for it.
    void sync() { m_publisher.sync(); }

    // "<list name without its extension>.<extension>" beside the list.
    static QString besideList(const QString &listPath, const QString &extension);
    static QByteArray besideList(const QByteArray &nativeListPath, const QByteArray &extension);

    // A folder as a file URL, "file:///music/caf%E9/": its bytes
    // percent-encoded as the list's links are, so that a player finds the
    // names that are no UTF-8 and those holding "#", "%" or a line end.
    // A relative folder is taken from the current one.
    static QByteArray folderFileUrl(const QByteArray &nativeFolder);
    // The relative URL from the folder from to the folder to, "../Music/"
    // (empty where they are one): their bytes as the list's links encode
    // them, each path cleaned of "." and ".." first.
    static QByteArray relativeUrl(const QByteArray &nativeFrom, const QByteArray &nativeTo);
    // The folder of a file's path, "." where it has none.
    static QByteArray folderOf(const QByteArray &nativePath);

private:
    const MainFormState &m_state;
    QString m_path;
    ListPublisher m_publisher;
};
