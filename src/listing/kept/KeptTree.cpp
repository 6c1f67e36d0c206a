// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/kept/KeptTree.h"

#include <QSet>

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include <climits>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A change made within this long before a folder's times were looked at may
// share their tick, and so leave them as they were: such a reading is not
// kept. Linux stamps local files with its coarse clock, a few ms a tick.
constexpr qint64 sameTickNs = 50 * qint64(1000000);

qint64 realtimeNow()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return FolderReader::nanoseconds(now);
}

} // namespace

KeptTree::KeptTree(Watches &watches)
    : m_watches(watches)
{}

KeptTree::~KeptTree()
{
    clear();
}

void KeptTree::setTop(const QByteArray &path)
{
    clear();
    m_top = FolderReader::normalized(path);
}

void KeptTree::setEntriesKey(const QByteArray &key)
{
    if (key == m_entriesKey)
        return;
    m_entriesKey = key;
    forEachNode([](Node &node) {
        node.contents.fileEntriesMade = FolderContents::Entries::NotMade;
        node.contents.fileEntries = FolderEntries();
    });
}

KeptTree::Node *KeptTree::nodeAt(const QByteArray &path, bool make)
{
    // A walk asks of the folder it last asked of, of one of its sub-folders
    // or of the folder above it: those are found without a look-up from the
    // top.
    if (m_cursor && path == m_cursorPath)
        return m_cursor;
    Node *node = nullptr;
    const qsizetype slash = FolderReader::lastSlash(path);
    if (m_cursor && slash == m_cursorPath.size() && path.startsWith(m_cursorPath))
        node = childAt(*m_cursor, childName(*m_cursor, QByteArrayView(path).sliced(slash + 1)), make);
    else if (m_cursor && m_cursor->parent && m_cursorPath.size() > path.size()
             && FolderReader::lastSlash(m_cursorPath) == path.size()
             && m_cursorPath.startsWith(path))
        node = m_cursor->parent;
    else
        node = lookUp(path, make);
    if (node) {
        m_cursor = node;
        m_cursorPath = path;
    }
    return node;
}

QByteArray KeptTree::childName(Node &parent, QByteArrayView name)
{
    // A walk goes down into the sub-folders in the order the reading shows
    // them: the name asked for is most often the one after the last, and
    // its bytes are there already, with no copy to make.
    const QVector<SubFolder> &folders = parent.contents.folders;
    const qsizetype count = folders.size();
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype i = (parent.nextChild + n) % count;
        if (folders.at(i).name.bytes == name) {
            parent.nextChild = i + 1;
            return folders.at(i).name.bytes;
        }
    }
    return name.toByteArray();
}

KeptTree::Node *KeptTree::childAt(Node &parent, const QByteArray &name, bool make)
{
    // One search serves both: where the name is, or where it goes.
    const auto it = parent.children.lower_bound(name);
    if (it != parent.children.end() && it->first == name)
        return it->second.get();
    if (!make)
        return nullptr;
    auto child = std::make_unique<Node>();
    child->parent = &parent;
    child->name = name;
    return parent.children.emplace_hint(it, name, std::move(child))->second.get();
}

KeptTree::Node *KeptTree::lookUp(const QByteArray &path, bool make)
{
    if (m_top.isEmpty())
        return nullptr;
    if (path == m_top) {
        if (!m_root && make)
            m_root = std::make_unique<Node>();
        return m_root.get();
    }
    const qsizetype start = m_top.endsWith('/') ? m_top.size() : m_top.size() + 1;
    if (path.size() <= start || !path.startsWith(m_top) || path.at(start - 1) != '/')
        return nullptr;
    Node *node = m_root.get();
    for (qsizetype from = start; node && from < path.size();) {
        qsizetype slash = path.indexOf('/', from);
        if (slash < 0)
            slash = path.size();
        // Only a folder whose parent is kept gets a place: a walk comes
        // down from the top.
        node = childAt(*node, path.mid(from, slash - from), make && slash == path.size());
        from = slash + 1;
    }
    return node;
}

bool KeptTree::find(const QByteArray &path, FolderContents &out)
{
    const Node *node = nodeAt(path, false);
    if (!node || !node->held)
        return false;
    out = node->contents;
    return true;
}

KeptTree::Check KeptTree::check(const QByteArray &path, const FolderContents &contents)
{
    FolderId id;
    FolderStamp stamp;
    bool known = false;
    if (path.size() < PATH_MAX) {
        known = FolderReader::identifyAt(AT_FDCWD, path.constData(), &id, &stamp);
    } else {
        // Too long a path for one look: opened a level at a time.
        const int fd = FolderReader::openFolder(path);
        known = fd >= 0 && FolderReader::identify(fd, &id, &stamp);
        if (fd >= 0)
            ::close(fd);
    }
    if (!known || !(id == contents.id) || !(stamp == contents.stamp))
        return Check::Changed;
    // The names move the modification time; the change time moves with
    // the folder's own attributes too, which a reading does not hold.
    const qint64 age = realtimeNow() - stamp.modified;
    // A time ahead of the clock (a server's) says nothing of a tick.
    return age >= 0 && age < sameTickNs ? Check::SameTick : Check::AsRead;
}

void KeptTree::keep(const QByteArray &path, int, const FolderContents &contents)
{
    Node *node = nodeAt(path, true);
    if (!node || (node->held && node->contents.readAt == contents.readAt))
        return;
    if (!node->held)
        ++m_held;
    node->held = true;
    node->contents = contents;
    node->contents.fileEntriesMade = FolderContents::Entries::NotMade;
    node->contents.fileEntries = FolderEntries();
    pruneChildren(*node);
    // Watched once the list is out: the first page waits for no watch.
    if (!node->awaitingWatch) {
        node->awaitingWatch = true;
        m_unwatched.push_back(node);
    }
}

void KeptTree::walkEnded(const FolderId &listFolder)
{
    const std::vector<Node *> kept = std::exchange(m_unwatched, {});
    for (Node *node : kept) {
        node->awaitingWatch = false;
        watchKept(*node, listFolder);
    }
    m_warm = m_held > 0;
}

void KeptTree::watchKept(Node &node, const FolderId &listFolder)
{
    const QByteArray path = pathOf(node);
    const int watch = m_watches.watch(path, -1);
    if (watch < 0) {
        unhold(node);
        detach(node);
        return;
    }
    attach(node, watch);
    // The watch tells of the changes from now on; one made since the
    // reading moved the folder's times, unless it fell in the same tick:
    // then the next walk reads it again. The list's own folder has changed
    // with the list put in place: read again, but no cause for a run.
    const Check checked = check(path, node.contents);
    if (checked != Check::AsRead) {
        if (checked == Check::Changed && !(node.contents.id == listFolder))
            m_changedWhileRead = true;
        unhold(node);
    }
}

void KeptTree::keepEntries(const QByteArray &path, const FolderEntries &entries)
{
    Node *node = nodeAt(path, false);
    if (!node || !node->held)
        return;
    node->contents.fileEntries = entries;
    node->contents.fileEntriesMade = FolderContents::Entries::Made;
}

void KeptTree::pruneChildren(Node &node)
{
    if (node.children.empty())
        return;
    QSet<QByteArray> shown;
    shown.reserve(node.contents.folders.size());
    for (const SubFolder &folder : std::as_const(node.contents.folders))
        shown.insert(folder.name.bytes);
    for (auto it = node.children.begin(); it != node.children.end();) {
        if (shown.contains(it->first)) {
            ++it;
            continue;
        }
        std::unique_ptr<Node> gone = std::move(it->second);
        it = node.children.erase(it);
        destroy(std::move(gone));
    }
}

void KeptTree::attach(Node &node, int watch)
{
    if (node.watch == watch)
        return;
    detach(node);
    node.watch = watch;
    m_byWatch[watch].append(&node);
}

void KeptTree::detach(Node &node)
{
    if (node.watch < 0)
        return;
    const auto it = m_byWatch.find(node.watch);
    if (it != m_byWatch.end()) {
        it->removeOne(&node);
        if (it->isEmpty()) {
            m_byWatch.erase(it);
            // A folder moved out of the tree, or reached no more by a link:
            // its watch goes. One moved within comes back with its new path.
            if (!m_forgetting)
                m_watches.unwatch(node.watch);
        }
    }
    node.watch = -1;
}

void KeptTree::unhold(Node &node)
{
    if (node.held)
        --m_held;
    node.held = false;
}

void KeptTree::destroy(std::unique_ptr<Node> node)
{
    std::vector<std::unique_ptr<Node>> pending;
    pending.push_back(std::move(node));
    while (!pending.empty()) {
        std::unique_ptr<Node> next = std::move(pending.back());
        pending.pop_back();
        for (auto &child : next->children)
            pending.push_back(std::move(child.second));
        next->children.clear();
        if (next->awaitingWatch) {
            // Rare: a folder read again by the walk going on that no
            // longer shows one it had read before.
            const auto it = std::find(m_unwatched.begin(), m_unwatched.end(), next.get());
            if (it != m_unwatched.end())
                m_unwatched.erase(it);
        }
        if (m_cursor == next.get())
            m_cursor = nullptr;
        unhold(*next);
        detach(*next);
    }
}

void KeptTree::removeChild(Node &parent, const QByteArray &name)
{
    const auto it = parent.children.find(name);
    if (it == parent.children.end())
        return;
    std::unique_ptr<Node> gone = std::move(it->second);
    parent.children.erase(it);
    destroy(std::move(gone));
}

void KeptTree::changedIn(int watch, const QByteArray &name)
{
    const QVector<Node *> nodes = m_byWatch.value(watch);
    for (Node *node : nodes) {
        // Each is looked for again: one may have gone with another's child.
        if (!m_byWatch.value(watch).contains(node))
            continue;
        unhold(*node);
        removeChild(*node, name);
    }
}

bool KeptTree::showsFolder(int watch, const QByteArray &name) const
{
    for (const Node *node : m_byWatch.value(watch)) {
        if (node->children.count(name) > 0)
            return true;
        for (const SubFolder &folder : node->contents.folders) {
            if (folder.name.bytes == name)
                return true;
        }
    }
    return false;
}

void KeptTree::changedItself(int watch)
{
    const QVector<Node *> nodes = m_byWatch.value(watch);
    for (Node *node : nodes) {
        // Reached by one path, it may be gone by another already.
        if (!m_byWatch.value(watch).contains(node))
            continue;
        if (!node->parent) {
            unhold(*node);
            continue;
        }
        Node &parent = *node->parent;
        unhold(parent);
        removeChild(parent, node->name);
    }
}

void KeptTree::watchEnded(int watch)
{
    const auto it = m_byWatch.find(watch);
    if (it == m_byWatch.end())
        return;
    // Each place is forgotten in turn, looked for again, as one may have
    // gone with another. (Letting go of a watch the system has let go of
    // already does nothing.)
    while (m_byWatch.contains(watch)) {
        Node *node = m_byWatch.value(watch).constFirst();
        if (!node->parent) {
            unhold(*node);
            detach(*node);
            continue;
        }
        Node &parent = *node->parent;
        unhold(parent);
        removeChild(parent, node->name);
    }
}

template<typename F>
void KeptTree::forEachNode(F &&f)
{
    if (!m_root)
        return;
    std::vector<Node *> pending {m_root.get()};
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        f(*node);
        for (auto &child : node->children)
            pending.push_back(child.second.get());
    }
}

void KeptTree::staleAll()
{
    forEachNode([this](Node &node) { unhold(node); });
    m_warm = false;
}

void KeptTree::clear()
{
    m_forgetting = true;
    if (m_root)
        destroy(std::move(m_root));
    m_forgetting = false;
    m_unwatched.clear();
    m_byWatch.clear();
    m_held = 0;
    m_warm = false;
}

int KeptTree::topWatch() const
{
    return m_root ? m_root->watch : -1;
}

QByteArray KeptTree::pathOf(int watch) const
{
    const QVector<Node *> nodes = m_byWatch.value(watch);
    return nodes.isEmpty() ? QByteArray() : pathOf(*nodes.first());
}

QByteArray KeptTree::pathOf(const Node &kept) const
{
    QVector<const QByteArray *> names;
    for (const Node *node = &kept; node->parent; node = node->parent)
        names.append(&node->name);
    QByteArray path = m_top;
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        if (!path.endsWith('/'))
            path += '/';
        path += **it;
    }
    return path;
}

FolderId KeptTree::idOf(int watch) const
{
    const QVector<Node *> nodes = m_byWatch.value(watch);
    return nodes.isEmpty() ? FolderId() : nodes.first()->contents.id;
}
