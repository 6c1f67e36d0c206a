// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// quillorn-list as a server runs it: a real process, as the user it is given,
// with a store of its own, on trees that the tests make themselves.
namespace Faults {

struct Finished
{
    int exitCode = -1;
    bool crashed = false; // ended by a signal, or still running at the deadline
    QByteArray err;

    QString errText() const { return QString::fromUtf8(err); }
};

class ListCommand final
{
public:
    // The per-user store of this command is home/.config/OSK.conf.
    explicit ListCommand(const QString &home);

    // As an unprivileged user: the tests' own when they are not root, else
    // nobody (unprivilegedUnavailable() tells whether that is possible).
    void setUnprivileged(bool on) { m_unprivileged = on; }
    void setWorkingDirectory(const QString &folder) { m_workingDirectory = folder; }

    void start(QProcess &process, const QStringList &arguments) const;
    Finished run(const QStringList &arguments, int timeoutMs = 120000) const;
    // With arguments that are any bytes, where QProcess would pass text
    // (lossy for bytes that are not UTF-8): a shell gets them escaped, makes
    // them bytes again and runs the command, after the shell commands of
    // before ("cd x && ") when given. Not as another user.
    Finished runBytes(const QByteArrayList &arguments, const QByteArray &before = {}) const;

private:
    QProcessEnvironment m_environment;
    QString m_workingDirectory;
    bool m_unprivileged = false;
};

// Waits for a started process to end.
Finished finish(QProcess &process, int timeoutMs = 120000);

// Stops a running process and returns once it has stopped; false when it
// ended first. resume() lets it go on.
bool pause(const QProcess &process);
void resume(const QProcess &process);

// Empty when a program can be run without privileges, else why not.
QString unprivilegedUnavailable();
bool runningAsRoot();

// Lets every user enter and read path (and write into it when writable).
bool openToAll(const QString &path, bool writable = false);

// A tmpfs of the given mount options (e.g. "size=64k") on folder; empty
// when mounted, else why not (it needs root).
QString mountTmpfs(const QString &folder, const QByteArray &options);
// Makes a mount read-only; false when it cannot.
bool remountReadOnly(const QString &folder);
void unmount(const QString &folder);

// Sets or clears the immutable attribute (chattr +i); false where the file
// system or the privileges do not allow it.
bool setImmutable(const QString &path, bool on);

// While it lives, file permissions bind the calling thread even as root:
// root's overrides (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave the
// thread's effective set, and come back at the end. For code that runs
// in the test's own process, where no other user can be taken.
class PermissionsBinding final
{
public:
    PermissionsBinding();
    ~PermissionsBinding();
    PermissionsBinding(const PermissionsBinding &) = delete;
    PermissionsBinding &operator=(const PermissionsBinding &) = delete;

    // Empty when permissions bind, else why not.
    QString unavailable() const { return m_unavailable; }

private:
    QString m_unavailable;
    bool m_dropped = false;
    quint32 m_effective[2] = {};
};

// The size of the regular file that a running process (or a process below
// it) holds open in folder: the file a list is written into before it is
// published, named or not. -1 when it holds none.
qint64 asideSize(const QProcess &process, const QString &folder);
// Waits until that file holds at least size bytes (0: until it is open).
// False at the deadline or when the process has ended.
bool waitForAside(const QProcess &process, const QString &folder, qint64 size,
                  int timeoutMs = 60000);

// The entry lines of a text list: what follows the files banner up to the
// footer, without the folders banner and the empty lines.
QByteArrayList entries(const QByteArray &textList);

// What makes playlist more than its header and two lines a track (the
// track's #EXTINF line, then its entry): empty when it is just that. A
// name or a tag that broke a line would add one, or a directive.
QString playlistLinesFault(const QByteArray &playlist, int tracks);

} // namespace Faults
