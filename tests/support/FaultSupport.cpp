// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultSupport.h"

#include "support/TestJobs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace Faults {

namespace {

// 2 June 1998, 14:05:09 UTC: every run of a test writes the same header.
const QString fixedMoment = u"896796309"_s;

// The sanitizers' settings, which a run as another user must be given too.
const QStringList sanitizerOptions {u"ASAN_OPTIONS"_s, u"LSAN_OPTIONS"_s, u"UBSAN_OPTIONS"_s,
                                    u"TSAN_OPTIONS"_s};

// The jobs asked of the tests go first, so that the command's own --jobs,
// where it gives one, still has the last word.
QStringList withJobs(const QStringList &arguments)
{
    if (!TestJobs::asked())
        return arguments;
    return QStringList {u"--jobs"_s, QString::number(TestJobs::many(1))} + arguments;
}

// What an unprivileged run needs and root may have where nobody cannot look
// (a build under /root): a copy of the program and of the sanitizers'
// suppression files, in a folder that every user can read.
struct Unprivileged
{
    // Empty means prefix, binary and environment are ready. When it is set, the rest may be half
    // filled, with prefix possibly empty. start() takes prefix.first() without looking here, so a
    // test run as root asks unprivilegedUnavailable() first.
    QString unavailable;
    QStringList prefix; // setpriv or runuser and their arguments, when root
    QString binary;
    QProcessEnvironment environment;
    // Owned by the one static object in unprivileged(), so the copies last as long as the test
    // program and can serve every run.
    std::unique_ptr<QTemporaryDir> copies;
};

// Needs u.copies to be a valid folder. A value such as "suppressions=/root/a.supp:x=1" keeps its
// ":x=1", and only the path is exchanged for that of the copy.
bool sanitizerOptionsReachable(Unprivileged &u)
{
    for (const QString &name : sanitizerOptions) {
        QString options = u.environment.value(name);
        static const QRegularExpression suppressions(u"suppressions=([^:]+)"_s);
        const QRegularExpressionMatch match = suppressions.match(options);
        // An unset variable reads as empty text, finds no match and stays unset.
        if (!match.hasMatch())
            continue;
        // Named after the variable, because QFile::copy does not overwrite: two variables that
        // name the same file still get a copy each.
        const QString copy = u.copies->filePath(name + u".supp"_s);
        if (!QFile::copy(match.captured(1), copy) || !openToAll(copy))
            return false;
        options.replace(match.capturedStart(1), match.capturedLength(1), copy);
        u.environment.insert(name, options);
    }
    return true;
}

// Built at the first call and kept, so the copying and the trial run happen once in a test
// program, and a failure is remembered too.
const Unprivileged &unprivileged()
{
    static const Unprivileged made = [] {
        Unprivileged u;
        u.binary = QStringLiteral(QUILLORN_LIST_BINARY);
        u.environment = QProcessEnvironment::systemEnvironment();
        // Already unprivileged: the built program runs as it is, with no prefix and no copies.
        if (!runningAsRoot())
            return u;

        const struct passwd *nobody = ::getpwnam("nobody");
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        const QString runuser = QStandardPaths::findExecutable(u"runuser"_s);
        if (!nobody) {
            u.unavailable = u"there is no user nobody"_s;
            return u;
        }
        // setpriv wants to be told what becomes of the supplementary groups when the group
        // changes. Clearing them also keeps root's groups from granting access that nobody lacks.
        // The closing "--" keeps the command's own options from being read as setpriv's.
        if (!setpriv.isEmpty()) {
            u.prefix
                = QStringList {setpriv, u"--reuid=%1"_s.arg(nobody->pw_uid),
                               u"--regid=%1"_s.arg(nobody->pw_gid), u"--clear-groups"_s, u"--"_s};
        } else if (!runuser.isEmpty()) {
            // With -m the environment is kept, so the HOME and the other variables set by
            // ListCommand reach the command.
            u.prefix = QStringList {runuser, u"-m"_s, u"-u"_s, u"nobody"_s, u"--"_s};
        } else {
            u.unavailable = u"running as root, and neither setpriv nor runuser is installed"_s;
            return u;
        }

        u.copies = std::make_unique<QTemporaryDir>();
        u.binary = u.copies->filePath(u"quillorn-list"_s);
        // The order matters: the folder must exist and be open before anything in it can be used.
        // QTemporaryDir makes it for its owner alone, hence openToAll(). The program gets its
        // permissions separately, as openToAll() would give a file 0644, without the right to
        // execute.
        if (!u.copies->isValid() || !openToAll(u.copies->path())
            || !QFile::copy(QStringLiteral(QUILLORN_LIST_BINARY), u.binary)
            || !QFile::setPermissions(u.binary,
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)
            || !sanitizerOptionsReachable(u)) {
            u.unavailable = u"cannot copy quillorn-list where nobody can run it"_s;
            return u;
        }

        // A trial run, since copying can succeed where running cannot, for example on a file
        // system mounted noexec.
        QProcess probe;
        probe.setProcessEnvironment(u.environment);
        probe.start(u.prefix.first(), u.prefix.mid(1) + QStringList {u.binary, u"--version"_s});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit
            || probe.exitCode() != 0)
            u.unavailable = u"cannot run a program as nobody here: "_s
                + QString::fromLocal8Bit(probe.readAllStandardError());
        return u;
    }();
    return made;
}

} // namespace

// The effective user counts, as file access is decided by it and not by the user who started the
// program.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

QString unprivilegedUnavailable()
{
    return unprivileged().unavailable;
}

ListCommand::ListCommand(const QString &home)
    : m_environment(QProcessEnvironment::systemEnvironment())
{
    m_environment.insert(u"HOME"_s, home);
    // Set as well as HOME, because an inherited XDG_CONFIG_HOME would take precedence over the
    // folder derived from HOME.
    m_environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    m_environment.insert(u"SOURCE_DATE_EPOCH"_s, fixedMoment);
    // LC_ALL overrides LANG and the other LC_ variables, so the language of the machine does not
    // change the output.
    m_environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
}

// Returns without waiting, so that a test can act on the running process with pause() or
// waitForAside() before it calls finish().
void ListCommand::start(QProcess &process, const QStringList &arguments) const
{
    if (!m_workingDirectory.isEmpty())
        process.setWorkingDirectory(m_workingDirectory);
    QProcessEnvironment environment = m_environment;
    // Without root there is no user to change to, and the plain start below is already
    // unprivileged.
    if (m_unprivileged && runningAsRoot()) {
        const Unprivileged &u = unprivileged();
        for (const QString &name : sanitizerOptions) {
            // These values name the suppression files copied for nobody. They replace the
            // inherited ones for this run alone, as environment is a local copy.
            if (u.environment.contains(name))
                environment.insert(name, u.environment.value(name));
        }
        process.setProcessEnvironment(environment);
        process.start(u.prefix.first(),
                      u.prefix.mid(1) + QStringList {u.binary} + withJobs(arguments));
        return;
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLORN_LIST_BINARY), withJobs(arguments));
}

Finished ListCommand::run(const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    start(process, arguments);
    return finish(process, timeoutMs);
}

// The script takes the program from $1, then appends each decoded argument behind the escaped
// ones. The loop's list is fixed when it begins, so the additions are not visited. The last shift
// drops the n escaped originals.
Finished ListCommand::runBytes(const QByteArrayList &arguments, const QByteArray &before) const
{
    // printf %b turns \0ooo back into its byte; the x keeps a trailing newline.
    const QByteArray script = before
        + "bin=$1; shift; n=$#; for a; do v=$(printf '%bx' \"$a\"); set -- \"$@\" \"${v%x}\"; "
          "done; shift $n; exec \"$bin\" \"$@\"";
    // The --jobs words go through the same decoding and come out unchanged, as they hold no
    // backslash.
    QStringList shellArguments = QStringList {u"-c"_s, QString::fromUtf8(script), u"sh"_s,
                                              QStringLiteral(QUILLORN_LIST_BINARY)}
        + withJobs({});
    for (const QByteArray &argument : arguments) {
        QString escaped;
        for (const char c : argument) {
            const uchar u = uchar(c);
            // A backslash is not in the list, so it is escaped too and cannot start an escape by
            // accident. Three octal digits are always written, so a digit that follows is not
            // taken as part of the number: a line feed, 10, becomes \0012, and byte 233 becomes
            // \0351.
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                || QByteArrayView("._/:=+,@%-").contains(c))
                escaped += QChar(char16_t(u));
            else
                escaped += u"\\0"_s + QString::number(u, 8).rightJustified(3, u'0');
        }
        shellArguments.append(escaped);
    }
    QProcess process;
    if (!m_workingDirectory.isEmpty())
        process.setWorkingDirectory(m_workingDirectory);
    process.setProcessEnvironment(m_environment);
    // The script ends in exec, so the command takes the shell's place and its exit code or signal
    // is what finish() sees.
    process.start(u"/bin/sh"_s, shellArguments);
    return finish(process);
}

Finished finish(QProcess &process, int timeoutMs)
{
    Finished result;
    // Also false when the process could not be started, so that counts as crashed like a missed
    // deadline. After the kill, the second wait collects the process before its results are read.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
        result.crashed = true;
    } else {
        result.crashed = process.exitStatus() != QProcess::NormalExit;
    }
    result.exitCode = process.exitCode();
    // Standard output is not read here. A caller that owns the process can still take it from
    // there.
    result.err = process.readAllStandardError();
    return result;
}

bool pause(const QProcess &process)
{
    const pid_t pid = pid_t(process.processId());
    // QProcess gives 0 when nothing runs, and kill() with 0 would stop the tests' own process
    // group.
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
        return false;
    // Not reaped (WNOWAIT): QProcess still sees the end of the process.
    siginfo_t info {};
    // kill() returns before the stop has taken effect, so this waits for it. WEXITED lets the wait
    // end when the process finishes instead of stopping.
    if (::waitid(P_PID, id_t(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0)
        return false;
    return info.si_code == CLD_STOPPED;
}

void resume(const QProcess &process)
{
    ::kill(pid_t(process.processId()), SIGCONT);
}

// A folder gets 0755, as entering it takes the execute bit, and a file 0644; writable makes these
// 0777 and 0666. chmod ignores the umask. Parent folders are left alone and must let the user
// through themselves.
bool openToAll(const QString &path, bool writable)
{
    mode_t mode = QFileInfo(path).isDir() ? 0755 : 0644;
    if (writable)
        mode |= 0022;
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QString mountTmpfs(const QString &folder, const QByteArray &options)
{
    if (!runningAsRoot())
        return u"mounting a tmpfs needs root"_s;
    if (!QDir().mkpath(folder))
        return u"cannot make "_s + folder;
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0)
        return u"cannot mount a tmpfs here: "_s + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// A remount replaces these flags as a whole, so nosuid and nodev are given again. The kernel
// refuses while a file on the mount is open for writing.
bool remountReadOnly(const QString &folder)
{
    return ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr,
                   MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
        == 0;
}

// A lazy unmount: the folder is free at once even if a process still holds files there, and the
// file system goes when the last is closed.
void unmount(const QString &folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

bool setImmutable(const QString &path, bool on)
{
    // Reading is enough for changing attributes, and an immutable file could not be opened for
    // writing to clear the flag.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The other attributes are read first and written back, so only the immutable bit changes.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

namespace {

// Capabilities are per thread; the raw calls spare a dependency on libcap.
bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    // Version 3 splits the 64 capability bits over two 32-bit elements, which is why data has two.
    // Pid 0 means the calling thread.
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

PermissionsBinding::PermissionsBinding()
{
    // Permissions bind an ordinary user anyway, so unavailable() stays empty and the destructor
    // has nothing to restore.
    if (!runningAsRoot())
        return;
    __user_cap_data_struct data[2] {};
    if (!capabilities(data, false)) {
        m_unavailable = u"cannot read the process's capabilities"_s;
        return;
    }
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // Both capabilities have numbers below 32 and so sit in the first element. Only the effective
    // set changes: they stay permitted, which is what lets the destructor raise them again.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (!capabilities(data, true)) {
        m_unavailable = u"cannot drop root's permission overrides: "_s
            + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_dropped = true;
}

// Must run on the thread that ran the constructor, as another thread has capabilities of its own.
PermissionsBinding::~PermissionsBinding()
{
    if (!m_dropped)
        return;
    // Read afresh, so that the permitted and inheritable sets are written back as they are now and
    // only the effective one is restored.
    __user_cap_data_struct data[2] {};
    if (capabilities(data, false)) {
        data[0].effective = m_effective[0];
        data[1].effective = m_effective[1];
        capabilities(data, true);
    }
}

namespace {

// The process and every process below it.
QList<qint64> processTree(qint64 pid)
{
    QList<qint64> tree {pid};
    // The list grows while it is walked, so each process found is searched in its turn: {10}
    // becomes {10, 11}, then {10, 11, 12} when 11 started 12. An index stays valid when append()
    // moves the storage.
    for (qsizetype i = 0; i < tree.size(); ++i) {
        const QString task = u"/proc/%1/task"_s.arg(tree.at(i));
        const QStringList threads = QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The kernel lists children by the thread that started them, so looking at the main thread
        // alone would miss those of workers.
        for (const QString &thread : threads) {
            QFile children(task + u'/' + thread + u"/children"_s);
            // A thread may end between the listing and the opening, which is no error here.
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().split(' ')) {
                bool ok = false;
                // The text ends with a space, so splitting "12 13 " leaves an empty last part,
                // which fails the conversion and is skipped.
                const qint64 id = child.trimmed().toLongLong(&ok);
                if (ok && !tree.contains(id))
                    tree.append(id);
            }
        }
    }
    return tree;
}

} // namespace

qint64 asideSize(const QProcess &process, const QString &folder)
{
    if (process.state() != QProcess::Running)
        return -1;
    // The final slash keeps /tmp/out2 from counting as inside /tmp/out. The links in /proc show
    // resolved paths, so folder must be given without symbolic links in it.
    const QString prefix = QFileInfo(folder).absoluteFilePath() + u'/';
    qint64 size = -1;
    for (const qint64 pid : processTree(process.processId())) {
        const QString fds = u"/proc/%1/fd"_s.arg(pid);
        const QStringList names
            = QDir(fds).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        for (const QString &name : names) {
            const QByteArray link = QFile::encodeName(fds + u'/' + name);
            char target[4096];
            // readlink() does not end the text with a zero byte, so length bounds it below. A
            // descriptor closed meanwhile gives -1 and is passed over.
            const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
            if (length <= 0)
                continue;
            // An unnamed file reads as "folder/#inode (deleted)".
            if (!QFile::decodeName(QByteArray(target, length)).startsWith(prefix))
                continue;
            struct stat info;
            // stat() through the /proc link reaches the open file even when it has no name. Other
            // kinds, such as the folder itself held open, do not count. With several files the
            // largest is reported, and an empty one gives 0, distinct from -1 for none.
            if (::stat(link.constData(), &info) == 0 && S_ISREG(info.st_mode))
                size = qMax<qint64>(size, info.st_size);
        }
    }
    return size;
}

bool waitForAside(const QProcess &process, const QString &folder, qint64 size, int timeoutMs)
{
    // /proc raises no notification: looked at every few milliseconds.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (process.state() != QProcess::Running)
            return false;
        // With size 0 an open empty file is enough, while the -1 of no file is not.
        if (asideSize(process, folder) >= size)
            return true;
        ::usleep(2000);
    }
    return false;
}

QByteArrayList entries(const QByteArray &textList)
{
    const QByteArrayList lines = textList.split('\n');
    QByteArrayList out;
    bool inside = false;
    // Taken by value, so the carriage return can be cut off while lines stays const.
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!inside) {
            // The files banner, in English or French, switches collecting on and is not an entry
            // itself. Without one the result is empty.
            inside = line == "# FILES #" || line == "# FICHIERS #";
            continue;
        }
        // The literal is split because a hexadecimal escape takes every hex digit that follows:
        // the c of "chargez" would be read as part of \xa9.
        if (line.startsWith("Download Quillorn")
            || line.startsWith("T\xc3\xa9l\xc3\xa9"
                               "chargez Quillorn"))
            break;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        out.append(line);
    }
    return out;
}

QString playlistLinesFault(const QByteArray &playlist, int tracks)
{
    if (playlist.contains('\r'))
        return u"a carriage return in the playlist"_s;
    QByteArrayList lines = playlist.split('\n');
    // Text that ends with a line feed splits into a last empty part, which is removed here so that
    // the count below covers real lines only.
    if (lines.isEmpty() || !lines.takeLast().isEmpty())
        return u"the playlist does not end with a line end"_s;
    // Two tracks make five lines. This check also keeps lines.at(i + 1) in range below, as the
    // lines after the header now come in pairs.
    if (lines.size() != 1 + 2 * tracks)
        return u"%1 lines, not %2"_s.arg(lines.size()).arg(1 + 2 * tracks);
    if (lines.constFirst() != "#EXTM3U")
        return u"no #EXTM3U header"_s;
    for (qsizetype i = 1; i < lines.size(); i += 2) {
        if (!lines.at(i).startsWith("#EXTINF:"))
            return u"line %1 is no #EXTINF line: "_s.arg(i + 1) + QString::fromUtf8(lines.at(i));
        if (lines.at(i + 1).isEmpty() || lines.at(i + 1).startsWith('#'))
            return u"line %1 is no entry: "_s.arg(i + 2) + QString::fromUtf8(lines.at(i + 1));
    }
    return QString();
}

} // namespace Faults
