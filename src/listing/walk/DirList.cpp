// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/walk/DirList.h"

#include "core/DefaultJobs.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

DirList::DirList(QObject *parent)
    : QObject(parent)
{}

DirList::~DirList()
{
    m_above.clear();
    if (m_fd >= 0)
        ::close(m_fd);
}

int DirList::jobs() const
{
    // Asked once as a run starts, from the folder its walk starts from.
    return m_jobs == chosenJobs ? DefaultJobs::forSource(m_path) : m_jobs;
}

void DirList::forgetAbove()
{
    m_above.clear();
    m_readAhead.moveAway();
}

namespace {

// Whether folder holds path: "/" holds "/x", "/a" holds "/a/x". Asked at
// every move of a walk, so no path is made for it.
bool holds(const QByteArray &folder, const QByteArray &path)
{
    const qsizetype slash = FolderReader::lastSlash(path);
    return slash <= 0 ? folder == "/" : QByteArrayView(path).first(slash) == QByteArrayView(folder);
}

} // namespace

bool DirList::setPath(const QString &path, QString *reason)
{
    return setNativePath(DiskNames::fromText(path), reason);
}

bool DirList::setNativePath(const QByteArray &path, QString *reason)
{
    // Back up to the folder the last move down came from: its path is kept,
    // and one asked for with a slash after it ("/a/b/", as a walk asks) is
    // not copied to take the slash off.
    const QByteArray *kept = m_above.keptPath();
    if ((m_fd >= 0 || !m_shownOpen) && kept
        && FolderReader::withoutTrailingSlashes(path) == QByteArrayView(*kept)) {
        const QByteArray target = *kept;
        return up(target, reason);
    }
    const QByteArray target = FolderReader::normalized(path);
    if (target.isEmpty()) {
        if (reason)
            *reason = FolderReader::systemReason(ENOENT);
        return false;
    }
    if (m_store && m_store->isWarm() && showHeld(target))
        return true;
    if (target != m_path) {
        if (m_fd >= 0 && holds(m_path, target))
            return down(target, reason);
        // A folder shown without a handle was reached by a move down.
        if ((m_fd >= 0 || !m_shownOpen) && !m_above.isEmpty() && holds(target, m_path))
            return up(target, reason);
    }
    return jump(target, reason);
}

bool DirList::down(const QByteArray &target, QString *reason)
{
    // The name is the end of the path, and so ended by its NUL: the calls
    // below take it as it is, with no copy made for each move.
    const qsizetype at = m_path.size() + (m_path.endsWith('/') ? 0 : 1);
    const char *const nameText = target.constData() + at;
    const QByteArrayView name(nameText, target.size() - at);
    FolderContents contents;
    // Where the sub-folder entered before held folders of its own, this
    // one most likely does too (in a folder of artists): it is opened at
    // once, not first looked at by its name only to find that it cannot
    // be shown unopened.
    if (m_readAhead.looksForLeaves() && m_above.hasRoom()) {
        // A folder without sub-folders whose reading was made ahead and is
        // still true (the same identity and times, learned by its name) is
        // shown without opening it: nothing below it is opened from it, and
        // the way back up takes the folder left, kept open.
        FolderId id;
        FolderStamp stamp;
        if (FolderReader::identifyAt(m_fd, nameText, &id, &stamp)
            && m_readAhead.takeLeaf(name, id, stamp, contents)) {
            moveDown(0);
            showRead(target, -1, std::move(contents));
            m_shownOpen = false;
            return true;
        }
    }
    const int fd = ::openat(m_fd, nameText, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ReadAhead::Node node = 0;
    const bool read = fd >= 0 && m_readAhead.read(name, fd, contents, reason, &node);
    if (!read) {
        if (fd < 0 && reason)
            *reason = FolderReader::systemReason(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    moveDown(node);
    showRead(target, fd, std::move(contents));
    return true;
}

void DirList::moveDown(ReadAhead::Node node)
{
    // Its file entries are written: the way back up lists none, and a deep
    // path would hold one piece for every level.
    FileEntriesBroker::forget(m_contents);
    m_above.push(std::move(m_contents), m_readAhead.enter(node), m_fd, m_path);
}

bool DirList::up(const QByteArray &target, QString *reason)
{
    FoldersAbove::Folder above;
    if (!m_above.reopen(m_fd, target, above, reason))
        return false;
    // The folder left is the sub-folder last entered from the one shown now.
    m_readAhead.leave(above.node, !m_contents.folders.isEmpty());
    // Read again where it changed since: the store knows a reading it holds.
    showRead(target, above.fd, std::move(above.contents));
    return true;
}

bool DirList::jump(const QByteArray &target, QString *reason)
{
    const int fd = FolderReader::openFolder(target);
    if (fd < 0) {
        if (reason)
            *reason = FolderReader::systemReason(errno);
        return false;
    }
    FolderContents contents;
    if (!FolderReader::readOpen(fd, contents, reason, m_readAhead.pool())) {
        ::close(fd);
        return false;
    }
    forgetAbove();
    showRead(target, fd, std::move(contents));
    return true;
}

void DirList::showRead(const QByteArray &target, int fd, FolderContents &&contents)
{
    if (m_store)
        m_store->keep(target, fd, contents);
    show(target, fd, std::move(contents));
}

bool DirList::showHeld(const QByteArray &target)
{
    FolderContents contents;
    if (!m_store->find(target, contents))
        return false;
    // Shown, and open, already: kept open for a read-ahead below it.
    if (target == m_path && m_fd >= 0 && contents.readAt == m_contents.readAt)
        return true;
    // Nothing is opened: the folders around it are found by their paths.
    forgetAbove();
    show(target, -1, std::move(contents));
    m_shownOpen = false;
    return true;
}

void DirList::show(const QByteArray &target, int fd, FolderContents &&contents)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_shownOpen = true;
    m_readAhead.letGo(std::move(m_contents));
    m_contents = std::move(contents);
    const bool moved = target != m_path;
    if (moved) {
        m_path = target;
        m_textMade = false;
        announceChange();
    }
}

void DirList::announceChange()
{
    ++m_changes;
    Q_EMIT changed();
}

const QString &DirList::text() const
{
    if (!m_textMade) {
        m_text = DiskNames::toText(m_path);
        m_textMade = true;
    }
    return m_text;
}

bool DirList::reread(QString *reason)
{
    // A reading made a moment ago is kept where it is still true (the same
    // folder, unchanged since a settled reading), as on the way back up: a
    // run asks for the source afresh right after it was chosen, and a wide
    // folder costs its reading twice otherwise. Only a moment ago: the kinds
    // of the links it holds can change without its times moving.
    constexpr qint64 freshFor = 2 * qint64(1000000000);
    if (m_store && m_store->isWarm() && showHeld(m_path)) {
        announceChange();
        return true;
    }
    if (m_contents.settled && FolderReader::monotonicNow() - m_contents.readAt < freshFor) {
        const int fd = FolderReader::openFolder(m_path);
        FolderId id;
        FolderStamp stamp;
        if (fd >= 0 && FolderReader::identify(fd, &id, &stamp) && id == m_contents.id
            && stamp == m_contents.stamp) {
            FolderContents contents = std::move(m_contents);
            forgetAbove();
            show(m_path, fd, std::move(contents));
            announceChange();
            return true;
        }
        if (fd >= 0)
            ::close(fd);
    }
    const QByteArray shown = m_path;
    if (!jump(shown, reason))
        return false;
    announceChange();
    return true;
}

void DirList::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // The folders above are opened by their paths again.
    forgetAbove();
}

void DirList::startReadingAhead(WorkPool *pool, std::shared_ptr<const FileEntries> entries)
{
    stopReadingAhead();
    m_entries.setEntries(entries);
    // Folders the store holds are not read at all: none is read ahead.
    const bool warm = m_store && m_store->isWarm();
    m_readAhead.start(pool, warm ? -1 : m_fd, m_contents, std::move(entries));
}

void DirList::stopReadingAhead()
{
    m_readAhead.stop();
    m_entries.reset();
    // The file entries made for the walk that ends: the next one may differ.
    FileEntriesBroker::forget(m_contents);
    m_above.forgetWalk();
}

bool DirList::takeFileEntries(const QByteArray &relPath, FolderEntries &out)
{
    if (!m_entries.take(m_contents, relPath, out))
        return false;
    if (m_store)
        m_store->keepEntries(m_path, out);
    return true;
}

QString DirList::list(int index) const
{
    return FolderReader::childPath(text(), m_contents.folders.at(index).name.text);
}

QStringList DirList::unreadEntries() const
{
    QStringList out;
    for (const FolderContents::Unread &entry : m_contents.unread)
        out.append(FolderReader::childPath(text(), DiskNames::toText(entry.name)) + u": "
                   + FolderReader::systemReason(entry.error));
    return out;
}

QByteArray DirList::nativeList(int index) const
{
    return FolderReader::childPath(m_path, m_contents.folders.at(index).name.bytes);
}

bool DirList::nativeListIs(int index, const QByteArray &path) const
{
    // nativeList()'s path compared piece by piece, with no path made: the
    // walk asks each time it comes back up.
    const QByteArray &name = m_contents.folders.at(index).name.bytes;
    const qsizetype slash = m_path.endsWith('/') ? 0 : 1;
    return path.size() == m_path.size() + slash + name.size() && path.startsWith(m_path)
        && (slash == 0 || path.at(m_path.size()) == '/') && path.endsWith(name);
}

FileList::FileList() = default;

QStringList DirList::names() const
{
    QStringList names;
    names.reserve(m_contents.folders.size());
    for (const SubFolder &folder : m_contents.folders)
        names.append(folder.name.text);
    return names;
}

QVector<QByteArray> DirList::nativeNames() const
{
    QVector<QByteArray> names;
    names.reserve(m_contents.folders.size());
    for (const SubFolder &folder : m_contents.folders)
        names.append(folder.name.bytes);
    return names;
}

void FileList::catchUp() const
{
    if (!m_keepsUp || m_folders->changes() == m_caughtUp)
        return;
    m_caughtUp = m_folders->changes();
    m_path = m_folders->nativePath();
    m_all = m_folders->contents().files;
    m_matched = false;
}

void FileList::setPattern(const QString &pattern)
{
    catchUp();
    m_pattern = NamePattern(pattern);
    if (!m_path.isEmpty())
        setNativePath(m_path);
}

bool FileList::setPath(const QString &path, QString *reason)
{
    return setNativePath(DiskNames::fromText(path), reason);
}

bool FileList::setNativePath(const QByteArray &path, QString *reason)
{
    const QByteArray target = FolderReader::normalized(path);
    FolderContents read;
    const FolderContents *contents = &read;
    if (m_folders && m_folders->nativePath() == target) {
        contents = &m_folders->contents();
        m_caughtUp = m_folders->changes();
    } else if (target.isEmpty() || !FolderReader::read(target, read, reason)) {
        m_all.clear();
        m_matches.clear();
        m_matched = true;
        return false;
    }
    m_path = target;
    m_all = contents->files;
    m_matched = false;
    return true;
}

const QVector<int> &FileList::matched() const
{
    catchUp();
    if (m_matched)
        return m_matches;
    m_matched = true;
    m_matches.clear();
    for (qsizetype i = 0; i < m_all.size(); ++i) {
        if (matches(m_all.at(i).text))
            m_matches.append(int(i));
    }
    return m_matches;
}

const QStringList &FileList::names() const
{
    m_names.clear();
    for (const int i : matched())
        m_names.append(m_all.at(i).text);
    return m_names;
}
