// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/read/ReadAhead.h"

#include "core/WorkPool.h"
#include "listing/read/ReadingWork.h"

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Folders one task reads before it takes the lock again, at most: a folder
// of albums is read a handful at a time, not one lock taking each.
constexpr size_t foldersAtOnce = 32;

} // namespace

// An open folder, shared by the sub-folders that are still to be opened
// from it, and closed when the last of them is.
struct ReadAhead::Handle
{
    explicit Handle(int descriptor)
        : fd(descriptor)
    {}
    ~Handle() { ::close(fd); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    const int fd;
};

// A folder known to the read-ahead, from its parent's reading: waiting to be
// read, being read, read, or taken by the walk; once read, the parent of the
// sub-folders read ahead below it. Guarded by the pool's mutex, but for the
// fields set when it is made (parent, depth, index, name), which never
// change.
struct ReadAhead::Folder
{
    enum class State { Waiting, Reading, Read, Taken, Dropped };

    // Followed only from a folder not dropped, whose parent is never
    // dropped either: a drop takes everything below with it.
    Folder *parent = nullptr;
    int depth = 0;
    qsizetype index = 0; // among the parent's sub-folders
    QByteArray name;
    Node node = 0; // once the walk has entered it
    FolderId identity; // from the parent's reading, then its own
    State state = State::Waiting;
    bool readOk = false;
    // Its reading, while Read: on the heap, so that a folder known and not
    // read yet takes little room (a folder of ten thousand knows them all at
    // once), made by the thread that read it.
    std::unique_ptr<FolderContents> reading;
    // As a parent with sub-folders still to hand out, its path below the
    // root as its bytes ("Jazz/Live/"), made by the thread that read it.
    QByteArray relPath;

    // As a parent: one for each sub-folder of its reading (null once the
    // walk has passed it), made when it was read.
    std::vector<FolderPtr> children;
    std::shared_ptr<Handle> handle; // while sub-folders remain to be opened
    qsizetype next = 0; // the next sub-folder to read ahead
    qsizetype passed = 0; // the walk is done with the sub-folders before
    qsizetype cursor = 0; // where the walk's next look-up is expected
};

// A folder one task reads, with what the reading made.
struct ReadAhead::Job
{
    FolderPtr folder;
    std::shared_ptr<Handle> parent; // the open folder it is opened from
    QByteArray parentPath; // the parent's path below the root
    QByteArray relPath; // its own, made with the reading
    std::unique_ptr<FolderContents> contents;
    bool ok = false;
    // Where it has sub-folders: its own open folder, and the sub-folders.
    std::shared_ptr<Handle> own;
    std::vector<FolderPtr> children;
};

ReadAhead::ReadAhead(WorkPool &pool, int fd, const FolderContents &contents,
                     std::shared_ptr<const ReadingWork> work)
    : m_pool(pool)
    , m_work(std::move(work))
    , m_threads(pool.threadCount())
{
    auto root = std::make_shared<Folder>();
    root->state = Folder::State::Taken;
    root->identity = contents.id;
    const int own = contents.folders.isEmpty() ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::vector<FolderPtr> children;
    if (own >= 0)
        children = makeChildren(*root, contents);
    std::unique_lock<std::mutex> lock(m_pool.mutex());
    m_root = root;
    enter(*m_root);
    m_rootNode = m_root->node;
    if (own >= 0)
        becomeParent(m_root, std::make_shared<Handle>(own), std::move(children));
    feed();
    m_pool.release(lock);
}

ReadAhead::~ReadAhead()
{
    stop();
}

void ReadAhead::stop()
{
    std::unique_lock<std::mutex> lock(m_pool.mutex());
    m_stopping = true;
    for (Taken &taken : m_taken)
        m_piles.readings.push_back(std::move(taken.contents));
    m_taken.clear();
    for (FolderContents &passed : m_passed)
        m_piles.readings.push_back(std::move(passed));
    m_passed.clear();
    m_pool.waitUntil(lock, [this] { return m_tasks == 0; });
    if (m_root) {
        drop(*m_root);
        m_root.reset();
    }
    m_stack.clear();
    // Freed in the pool while the list is put in place.
    auto left = std::make_shared<Piles>(std::exchange(m_piles, Piles()));
    m_pool.postLocked([left] {}, WorkPool::Lane::Ahead);
    m_pool.release(lock);
}

void ReadAhead::unlockFreeing(std::unique_lock<std::mutex> &lock)
{
    const Piles piles = std::exchange(m_piles, Piles());
    m_pool.release(lock);
}

int ReadAhead::readingsUsed() const
{
    const std::lock_guard<std::mutex> lock(m_pool.mutex());
    return m_used;
}

void ReadAhead::waitUntilAhead()
{
    std::unique_lock<std::mutex> lock(m_pool.mutex());
    // A task reads on while work and room are left: none left is as far
    // ahead as the read-ahead goes for now.
    m_pool.waitUntil(lock, [this] { return m_tasks == 0; });
}

std::vector<ReadAhead::FolderPtr> ReadAhead::makeChildren(Folder &parent,
                                                          const FolderContents &contents)
{
    std::vector<FolderPtr> children;
    children.reserve(size_t(contents.folders.size()));
    for (qsizetype i = 0; i < contents.folders.size(); ++i) {
        auto child = std::make_shared<Folder>();
        child->parent = &parent;
        child->depth = parent.depth + 1;
        child->index = i;
        child->name = contents.folders.at(i).name.bytes;
        child->identity = contents.folders.at(i).id;
        children.push_back(std::move(child));
    }
    return children;
}

void ReadAhead::becomeParent(const FolderPtr &folder, std::shared_ptr<Handle> handle,
                             std::vector<FolderPtr> &&children)
{
    folder->children = std::move(children);
    folder->handle = std::move(handle);
    // In its place among the others, by the walk's order: the threads read
    // on where the walk will come first, whichever thread read what.
    // A dropped one met on the way goes: its parent may be gone.
    auto at = m_stack.end();
    while (at != m_stack.begin()) {
        const Folder &before = **std::prev(at);
        if (before.state == Folder::State::Dropped)
            at = m_stack.erase(std::prev(at));
        else if (readFirst(before, *folder))
            --at;
        else
            break;
    }
    m_stack.insert(at, folder);
}

bool ReadAhead::readFirst(const Folder &a, const Folder &b)
{
    // The sub-folders still to read of a come before those of b in the
    // walk's order: a below b, or before it among the folders of a parent
    // that both are below.
    const Folder *x = &a;
    const Folder *y = &b;
    while (x->depth > y->depth)
        x = x->parent;
    while (y->depth > x->depth)
        y = y->parent;
    if (x == y)
        return a.depth > b.depth;
    while (x->parent != y->parent) {
        x = x->parent;
        y = y->parent;
    }
    return x->index < y->index;
}

void ReadAhead::enter(Folder &folder)
{
    folder.state = Folder::State::Taken;
    folder.node = m_nextNode++;
    m_nodes.insert(folder.node, &folder);
}

void ReadAhead::feed()
{
    // Tasks read on while work and room are left. Once the window is full
    // they stop, and start again when half of it is free: the threads wake
    // once for many readings, not once for each.
    if (m_paused && m_ahead > window / 2)
        return;
    m_paused = false;
    while (!m_stopping && m_tasks < m_threads && m_ahead < window && !m_stack.empty()) {
        ++m_tasks;
        m_pool.postLocked([this] { readSome(); }, WorkPool::Lane::Ahead);
        if (m_tasks * int(foldersAtOnce) >= window - m_ahead)
            break;
    }
}

bool ReadAhead::isAbove(const Folder &parent, const FolderId &identity)
{
    for (const Folder *up = &parent; up; up = up->parent) {
        if (identity == up->identity)
            return true;
    }
    return false;
}

ReadAhead::FolderPtr ReadAhead::nextChild(Folder &parent)
{
    while (parent.next < qsizetype(parent.children.size())) {
        const FolderPtr &child = parent.children[size_t(parent.next++)];
        // A link back to a folder above is never entered: nothing to read.
        if (child && child->state == Folder::State::Waiting && !isAbove(parent, child->identity))
            return child;
    }
    return nullptr;
}

size_t ReadAhead::batchSize() const
{
    // Many small folders at once where many wait and many are read already,
    // so that the threads take the lock a few times for many small folders,
    // not twice for each; few where few do, so that the readings are spread
    // over the threads, and where few are read ahead yet: a batch is handed
    // in whole, and the walk would wait for all of it.
    const size_t enough = size_t(2 * m_threads) * foldersAtOnce;
    size_t waiting = 0;
    for (auto parent = m_stack.rbegin(); parent != m_stack.rend() && waiting < enough; ++parent)
        waiting += (*parent)->children.size() - size_t((*parent)->next);
    const size_t known = std::min(waiting, size_t(m_ahead));
    return std::clamp(known / size_t(2 * m_threads), size_t(1), foldersAtOnce);
}

std::vector<ReadAhead::Job> ReadAhead::takeJobs()
{
    std::vector<Job> jobs;
    const size_t most = batchSize();
    m_paused = m_paused || m_ahead >= window;
    while (!m_stopping && m_ahead < window && !m_stack.empty() && jobs.size() < most) {
        Folder &parent = *m_stack.back();
        FolderPtr child = parent.state == Folder::State::Dropped ? nullptr : nextChild(parent);
        const bool taken = child != nullptr;
        if (taken) {
            child->state = Folder::State::Reading;
            ++m_ahead;
            Job &job = jobs.emplace_back();
            job.folder = std::move(child);
            job.parent = parent.handle;
            job.parentPath = parent.relPath;
        }
        // Every sub-folder taken: its open folder and its path go at once,
        // or a chain of folders would keep the paths of all its levels.
        if (!taken || parent.next >= qsizetype(parent.children.size())) {
            m_piles.handles.push_back(std::move(parent.handle));
            parent.relPath = QByteArray();
            m_stack.pop_back();
        }
    }
    return jobs;
}

void ReadAhead::readJob(Job &job) const
{
    const int fd = ::openat(job.parent->fd, job.folder->name.constData(), folderFlags);
    job.parent.reset();
    job.relPath = job.parentPath + job.folder->name + '/';
    job.contents = std::make_unique<FolderContents>();
    job.ok = fd >= 0 && FolderReader::readOpen(fd, *job.contents, nullptr);
    // Made here, before the lock is taken again: the work under it stays short.
    if (job.ok && m_work)
        m_work->prepare(job.relPath, *job.contents);
    if (job.ok && !job.contents->folders.isEmpty()) {
        job.own = std::make_shared<Handle>(fd);
        job.children = makeChildren(*job.folder, *job.contents);
    } else if (fd >= 0) {
        ::close(fd);
    }
}

bool ReadAhead::handIn(Job &job)
{
    Folder &folder = *job.folder;
    // Counted ahead while read, and after until taken: a drop counts it out.
    if (folder.state == Folder::State::Dropped || m_stopping) {
        --m_ahead;
        m_piles.readings.push_back(std::move(*job.contents));
        return false;
    }
    folder.state = Folder::State::Read;
    folder.readOk = job.ok;
    folder.reading = std::move(job.contents);
    if (job.ok)
        folder.identity = folder.reading->id;
    if (job.own) {
        folder.relPath = std::move(job.relPath);
        becomeParent(job.folder, std::move(job.own), std::move(job.children));
    }
    return &folder == m_awaited;
}

void ReadAhead::readSome()
{
    std::vector<Job> done; // freed without the lock
    std::unique_lock<std::mutex> lock(m_pool.mutex());
    std::vector<Job> jobs = takeJobs();
    while (!jobs.empty()) {
        unlockFreeing(lock);
        done.clear();
        for (Job &job : jobs)
            readJob(job);
        lock.lock();
        bool awaited = false;
        for (Job &job : jobs)
            awaited = handIn(job) || awaited;
        if (awaited)
            m_pool.handedIn();
        done = std::move(jobs);
        // What the walk is about to take goes first (a write it waits for,
        // the details of the folder it lists): this task goes on after it.
        if (m_pool.nowQueued()) {
            m_pool.postLocked([this] { readSome(); }, WorkPool::Lane::Ahead);
            unlockFreeing(lock);
            return;
        }
        jobs = takeJobs();
    }
    --m_tasks;
    if (m_tasks == 0)
        m_pool.handedIn(); // for stop() and waitUntilAhead()
    feed();
    unlockFreeing(lock);
}

ReadAhead::FolderPtr ReadAhead::childOf(Node parent, QByteArrayView name, Folder **above,
                                        qsizetype *index)
{
    *above = m_nodes.value(parent);
    *index = -1;
    return *above ? childOf(**above, name, index) : nullptr;
}

ReadAhead::FolderPtr ReadAhead::childOf(Folder &parent, QByteArrayView name, qsizetype *index)
{
    const qsizetype count = qsizetype(parent.children.size());
    const auto is = [&](qsizetype i) {
        const FolderPtr &child = parent.children[size_t(i)];
        return child && child->name == name;
    };
    // The walk enters sub-folders in the order of the reading: the one
    // asked for is the next, or the one asked for last, nearly always.
    for (qsizetype i = std::max<qsizetype>(parent.cursor - 1, 0); i < count; ++i) {
        if (is(i)) {
            parent.cursor = i + 1;
            *index = i;
            return parent.children[size_t(i)];
        }
    }
    for (qsizetype i = 0; i < std::min(parent.cursor, count); ++i) {
        if (is(i)) {
            *index = i;
            return parent.children[size_t(i)];
        }
    }
    *index = -1;
    return nullptr;
}

void ReadAhead::passBefore(Folder &parent, qsizetype index)
{
    // The walk never comes back to a folder it has passed: what lies before
    // this one and was not taken never will be.
    for (qsizetype i = parent.passed; i < index; ++i) {
        if (FolderPtr &child = parent.children[size_t(i)]) {
            drop(*child);
            m_piles.released.push_back(std::move(child));
        }
    }
    parent.passed = std::max(parent.passed, index);
    parent.next = std::max(parent.next, index);
}

void ReadAhead::drop(Folder &folder)
{
    switch (folder.state) {
    case Folder::State::Read:
        --m_ahead;
        m_piles.readings.push_back(std::move(*folder.reading));
        break;
    case Folder::State::Taken:
        m_nodes.remove(folder.node);
        break;
    case Folder::State::Waiting:
    case Folder::State::Reading: // counted out when it is handed in
    case Folder::State::Dropped:
        break;
    }
    folder.state = Folder::State::Dropped;
    if (folder.handle)
        m_piles.handles.push_back(std::move(folder.handle));
    for (const FolderPtr &child : folder.children) {
        if (child && child->state != Folder::State::Waiting)
            drop(*child);
    }
    if (!folder.children.empty())
        m_piles.folders.push_back(std::move(folder.children));
    folder.children.clear();
}

bool ReadAhead::stillTrue(const FolderContents &made, bool identified, const FolderId &id,
                          const FolderStamp &stamp)
{
    return identified && made.settled && made.id == id && made.stamp == stamp;
}

bool ReadAhead::isLeaf(const Folder &folder)
{
    return folder.state == Folder::State::Read && folder.readOk
        && folder.reading->folders.isEmpty();
}

void ReadAhead::handOver(Folder &folder, FolderContents &contents)
{
    contents = std::move(*folder.reading);
    folder.state = Folder::State::Taken;
    --m_ahead;
    ++m_used;
    feed();
}

bool ReadAhead::takeLeaf(Node parent, QByteArrayView name, const FolderId &id,
                         const FolderStamp &stamp, FolderContents &contents)
{
    Node node = 0;
    switch (takeTaken(parent, name, true, true, id, stamp, contents, &node)) {
    case Took::Reading:
        return true;
    case Took::Stale:
        return false;
    case Took::None:
        break;
    }
    std::unique_lock<std::mutex> lock(m_pool.mutex());
    Folder *above = nullptr;
    qsizetype index = -1;
    const FolderPtr folder = childOf(parent, name, &above, &index);
    const bool taken = folder && isLeaf(*folder) && stillTrue(*folder->reading, true, id, stamp);
    if (taken) {
        passBefore(*above, index);
        handOver(*folder, contents);
        m_taken.clear();
        m_takenNext = 0;
        takeLeaves(*above, index + 1);
    }
    m_pool.release(lock);
    return taken;
}

bool ReadAhead::takeLeaves(Folder &parent, qsizetype from)
{
    const qsizetype count = qsizetype(parent.children.size());
    for (qsizetype i = from; i < count; ++i) {
        Folder *next = parent.children[size_t(i)].get();
        if (!next || !isLeaf(*next) || m_taken.size() >= takenAtOnce)
            return false;
        Taken &taken = m_taken.emplace_back();
        taken.parent = parent.node;
        taken.name = next->name;
        handOver(*next, taken.contents);
    }
    return true;
}

void ReadAhead::takeAfter(Folder &parent, qsizetype index, Folder &folder)
{
    // The walk goes through the folder just taken, then its next siblings:
    // where all the sub-folders below them are read and hold none of their
    // own (an artist's albums, then the next artist's), they are taken now,
    // a few dozen at one taking of the lock, and the walk takes them one by
    // one without it.
    m_taken.clear();
    m_takenNext = 0;
    if (!takeLeaves(folder, 0))
        return;
    const qsizetype count = qsizetype(parent.children.size());
    for (qsizetype i = index + 1; i < count && m_taken.size() < takenAtOnce; ++i) {
        Folder *next = parent.children[size_t(i)].get();
        if (!next || next->state != Folder::State::Read || !next->readOk
            || !allLeavesRead(*next))
            return;
        const bool leaf = next->reading->folders.isEmpty();
        if (!leaf)
            enter(*next);
        Taken &taken = m_taken.emplace_back();
        taken.parent = parent.node;
        taken.name = next->name;
        taken.node = leaf ? 0 : next->node;
        handOver(*next, taken.contents);
        if (!takeLeaves(*next, 0))
            return;
    }
}

bool ReadAhead::allLeavesRead(const Folder &folder)
{
    if (folder.children.size() != size_t(folder.reading->folders.size()))
        return false;
    return std::all_of(folder.children.begin(), folder.children.end(),
                       [](const FolderPtr &child) { return child && isLeaf(*child); });
}

ReadAhead::Took ReadAhead::takeTaken(Node parent, QByteArrayView name, bool leafOnly,
                                     bool identified, const FolderId &id,
                                     const FolderStamp &stamp, FolderContents &contents,
                                     Node *node)
{
    // Taken with the folders before it, in the walk's order; the ones the
    // walk passes by are let go of.
    while (m_takenNext < m_taken.size()) {
        Taken &taken = m_taken[m_takenNext];
        if (taken.parent == parent && taken.name == name) {
            // One with sub-folders is taken by read(), which has it open.
            if (leafOnly && taken.node != 0)
                return Took::None;
            ++m_takenNext;
            *node = taken.node;
            if (stillTrue(taken.contents, identified, id, stamp)) {
                contents = std::move(taken.contents);
                return Took::Reading;
            }
            // Not true any longer: the walk reads the folder itself.
            pass(taken.contents);
            return Took::Stale;
        }
        pass(taken.contents);
        ++m_takenNext;
    }
    m_taken.clear();
    m_takenNext = 0;
    return Took::None;
}

void ReadAhead::pass(FolderContents &contents)
{
    if (!contents.folders.isEmpty() || !contents.files.isEmpty())
        m_passed.push_back(std::move(contents));
    if (m_passed.size() >= takenAtOnce)
        discard(std::move(m_passed));
}

bool ReadAhead::read(Node parent, QByteArrayView name, int fd, FolderContents &contents,
                     QString *reason, Node *child)
{
    *child = 0;
    FolderId id;
    FolderStamp stamp;
    const bool identified = FolderReader::identify(fd, &id, &stamp);
    switch (takeTaken(parent, name, false, identified, id, stamp, contents, child)) {
    case Took::Reading:
        return true;
    case Took::Stale:
        return FolderReader::readOpen(fd, contents, reason);
    case Took::None:
        break;
    }

    std::unique_lock<std::mutex> lock(m_pool.mutex());
    Folder *above = nullptr;
    qsizetype index = -1;
    const FolderPtr folder = childOf(parent, name, &above, &index);
    if (!folder || folder->state == Folder::State::Taken) {
        // Not known ahead, or entered already (the tree changed during the
        // walk): read here.
        m_pool.release(lock);
        return FolderReader::readOpen(fd, contents, reason);
    }
    passBefore(*above, index);
    if (folder->state == Folder::State::Waiting)
        return readHere(folder, fd, contents, reason, child, lock);
    m_awaited = folder.get();
    m_pool.waitUntil(lock, [&folder] { return folder->state != Folder::State::Reading; });
    m_awaited = nullptr;
    const bool still = folder->readOk && stillTrue(*folder->reading, identified, id, stamp);
    enter(*folder);
    *child = folder->node;
    if (still) {
        handOver(*folder, contents);
        takeAfter(*above, index, *folder);
    } else {
        // Changed since, or another folder by now: read afresh. The
        // readings made below it are checked one by one as they are taken.
        --m_ahead;
        m_piles.readings.push_back(std::move(*folder->reading));
        feed();
    }
    m_pool.release(lock);
    return still || FolderReader::readOpen(fd, contents, reason);
}

bool ReadAhead::readHere(const FolderPtr &folder, int fd, FolderContents &contents,
                         QString *reason, Node *child, std::unique_lock<std::mutex> &lock)
{
    // Not read yet: the walk reads it, and the pool reads on below it.
    enter(*folder);
    *child = folder->node;
    // Made whole here, not shared with the parent's: a task may let go of
    // the parent's path meanwhile, and a shared array grown on this thread
    // after that races with its freeing there.
    QByteArray relPath = folder->parent->relPath + folder->name + '/';
    m_pool.release(lock);

    const bool ok = FolderReader::readOpen(fd, contents, reason);
    const int own = ok && !contents.folders.isEmpty() ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    std::vector<FolderPtr> children;
    if (own >= 0)
        children = makeChildren(*folder, contents);
    lock.lock();
    folder->identity = contents.id;
    if (own >= 0 && folder->state != Folder::State::Dropped && !m_stopping) {
        folder->relPath = std::move(relPath);
        becomeParent(folder, std::make_shared<Handle>(own), std::move(children));
        feed();
    } else if (own >= 0) {
        m_piles.handles.push_back(std::make_shared<Handle>(own));
    }
    if (!children.empty())
        m_piles.folders.push_back(std::move(children));
    m_pool.release(lock);
    return ok;
}

void ReadAhead::discard(std::vector<FolderContents> &&readings)
{
    if (readings.empty())
        return;
    m_pool.post([pile = std::move(readings)]() mutable { pile.clear(); }, WorkPool::Lane::Ahead);
    readings.clear();
}
