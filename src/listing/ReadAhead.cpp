// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/ReadAhead.h"

#include "core/SpinWait.h"
#include "core/ThreadChain.h"
#include "listing/FileEntries.h"

#include <QThread>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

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

// The sub-folders of a folder of many that are not known to the read-ahead
// yet: they are made known a part at a time, as the threads come near them.
struct ReadAhead::Pending
{
    FolderId self; // the folder's identity as read
    QVector<QByteArray> names; // its reading's, shared with it
    QVector<FolderId> ids;
    qsizetype next = 0; // the first not known yet
    bool making = false; // a thread makes the next part now
};

struct ReadAhead::Folder
{
    enum class State { Waiting, Reading, Read, Taken, Dropped };

    Node id = 0;
    Folder *parent = nullptr;
    int index = 0; // among the parent's children, in the walk's order
    int depth = 0;
    QByteArray name;
    FolderId identity; // known once read, or from the parent's reading
    State state = State::Waiting;
    bool dropWhenRead = false;
    bool readOk = false;
    FolderContents contents;
    std::shared_ptr<Handle> handle; // while sub-folders remain to be opened
    int unopened = 0;
    std::vector<Folder *> children; // nullptr once freed
    std::unique_ptr<Pending> pending; // sub-folders not known yet, if any
    int live = 0; // children not freed yet
    size_t cursor = 0; // where the next child looked up is expected
    // Its place in the waiting or the ready set, while it is in one: each
    // leaves its set by it, with no search of the set.
    std::set<Folder *, WalkOrder>::iterator at;
};

bool ReadAhead::WalkOrder::operator()(const Folder *a, const Folder *b) const
{
    // Depth-first order: a folder before everything below it, siblings by index.
    if (a == b)
        return false;
    const Folder *x = a;
    const Folder *y = b;
    while (x->depth > y->depth)
        x = x->parent;
    while (y->depth > x->depth)
        y = y->parent;
    if (x == y)
        return a->depth < b->depth;
    while (x->parent != y->parent) {
        x = x->parent;
        y = y->parent;
    }
    return x->index < y->index;
}

int ReadAhead::defaultJobs()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

ReadAhead::ReadAhead(int threads, int fd, const FolderContents &contents,
                     std::shared_ptr<const FileEntries> entries)
    : m_entries(std::move(entries))
{
    auto *root = new Folder;
    root->id = m_nextId++;
    root->state = Folder::State::Taken;
    root->identity = contents.id;
    m_folders.insert(root->id, root);
    m_rootId = root->id;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own >= 0) {
        std::vector<Folder *> children = firstChildren(root, contents, &root->pending);
        addChildren(root, std::move(children), std::make_shared<Handle>(own));
    }
    m_leaves.reserve(leavesAtOnce);
    m_threadCount = threads;
    // The walk need not wait for each thread to start; the destructor
    // joins them first to last.
    ThreadChain::start(m_threads, size_t(std::max(threads, 0)), [this] { work(); });
}

void ReadAhead::stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_workReady.notify_all();
}

ReadAhead::~ReadAhead()
{
    stop();
    for (std::thread &thread : m_threads)
        thread.join();
    for (Folder *folder : std::as_const(m_folders))
        delete folder;
    for (Folder *folder : m_released)
        delete folder;
}

void ReadAhead::lockForPool(std::unique_lock<std::mutex> &lock)
{
    const auto free = [this, &lock] {
        return !m_walkWaiting.load(std::memory_order_relaxed) && lock.try_lock();
    };
    if (!SpinWait::briefly(2000, free))
        lock.lock();
}

void ReadAhead::lockForWalk(std::unique_lock<std::mutex> &lock)
{
    if (lock.try_lock())
        return;
    m_walkWaiting.store(true, std::memory_order_relaxed);
    if (!SpinWait::briefly(20000, [&lock] { return lock.try_lock(); }))
        lock.lock();
    m_walkWaiting.store(false, std::memory_order_relaxed);
}

int ReadAhead::readingsUsed() const
{
    return m_used;
}

void ReadAhead::waitUntilAhead()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_allIdle.wait(lock, [this] {
        return m_idle == m_threadCount && (m_paused || m_waiting.empty() || m_ahead >= window);
    });
}

std::vector<ReadAhead::Folder *> ReadAhead::firstChildren(const Folder *folder,
                                                          const FolderContents &contents,
                                                          std::unique_ptr<Pending> *rest)
{
    Pending pending {contents.id, contents.folderBytes, contents.folderIds};
    std::vector<Folder *> children = newChildren(folder, pending);
    if (pending.next < pending.names.size())
        *rest = std::make_unique<Pending>(std::move(pending));
    return children;
}

std::vector<ReadAhead::Folder *> ReadAhead::newChildren(const Folder *folder, Pending &pending)
{
    std::vector<Folder *> children;
    const qsizetype count = pending.names.size();
    children.reserve(size_t(std::min<qsizetype>(count - pending.next, childrenAtOnce)));
    for (; pending.next < count && children.size() < size_t(childrenAtOnce); ++pending.next) {
        // A link back to a folder above is never entered: nothing to read.
        // The folders above stay as they are while one below them lives.
        const FolderId identity = pending.ids.value(pending.next);
        bool above = identity == pending.self;
        for (const Folder *up = folder->parent; up && !above; up = up->parent)
            above = identity == up->identity;
        if (above)
            continue;
        auto *child = new Folder;
        child->parent = const_cast<Folder *>(folder);
        child->depth = folder->depth + 1;
        child->name = pending.names.at(pending.next);
        child->identity = identity;
        children.push_back(child);
    }
    return children;
}

void ReadAhead::addChildren(Folder *folder, std::vector<Folder *> &&children,
                            const std::shared_ptr<Handle> &handle)
{
    const int added = int(children.size());
    if (folder->children.empty())
        folder->children = std::move(children);
    else
        folder->children.insert(folder->children.end(), children.begin(), children.end());
    // Siblings follow each other in the walk's order, with nothing between
    // them yet: each goes in just after the one before.
    auto at = m_waiting.end();
    for (size_t i = folder->children.size() - size_t(added); i < folder->children.size(); ++i) {
        Folder *child = folder->children[i];
        child->index = int(i);
        child->id = m_nextId++;
        m_folders.insert(child->id, child);
        at = at == m_waiting.end() ? m_waiting.insert(child).first
                                   : m_waiting.insert(std::next(at), child);
        child->at = at;
    }
    folder->unopened += added;
    folder->live += added;
    if (folder->pending && folder->pending->next == folder->pending->names.size())
        folder->pending.reset();
    if (added > 0) {
        if (!folder->handle)
            folder->handle = handle;
        // One thread woken for each new folder, as far as some are idle: the
        // others would only wake to find the work taken and sleep again.
        if (!m_paused)
            m_toWake += added;
    } else if (folder->unopened == 0 && !folder->pending && folder->handle) {
        m_toClose.push_back(std::move(folder->handle));
    }
}

bool ReadAhead::leaveWaiting(Folder *folder)
{
    Folder *parent = folder->parent;
    // The folder it is opened from stays open while any of its
    // sub-folders is still to be opened, made known or not.
    if (--parent->unopened == 0 && !parent->pending)
        m_toClose.push_back(std::move(parent->handle));
    // The next part of its siblings is made known while a window's worth
    // of them is still ahead of the threads.
    const bool wanted = parent->pending && !parent->pending->making
        && size_t(folder->index) + size_t(window) >= parent->children.size();
    if (wanted)
        parent->pending->making = true;
    return wanted;
}

void ReadAhead::makeKnown(Folder *parent, std::unique_lock<std::mutex> &lock)
{
    // Made without the lock: only the thread that set making touches the
    // part still to be made known, and the folder stays while it has one.
    std::vector<Folder *> children = newChildren(parent, *parent->pending);
    lockForPool(lock);
    parent->pending->making = false;
    addChildren(parent, std::move(children), {});
    unlockAndWake(lock);
}

void ReadAhead::makeKnownNow(Folder *parent)
{
    parent->pending->making = false;
    addChildren(parent, newChildren(parent, *parent->pending), {});
}

void ReadAhead::unlockAndWake(std::unique_lock<std::mutex> &lock)
{
    // One thread at most: each thread woken wakes the next while work is
    // left (see work()), so that the walk, which wakes the threads when
    // the window empties, spends one wake-up there, not one per thread.
    const bool wake = m_toWake > 0 && m_idle > 0;
    m_toWake = 0;
    std::vector<std::shared_ptr<Handle>> toClose;
    toClose.swap(m_toClose);
    lock.unlock();
    if (wake)
        m_workReady.notify_one();
}

// A folder one thread reads, with what the reading made.
struct ReadAhead::Job
{
    Folder *folder = nullptr;
    std::shared_ptr<Handle> parent; // the open folder it is opened from
    QByteArray name;
    FolderContents contents;
    bool ok = false;
    std::vector<Folder *> children;
    std::unique_ptr<Pending> rest; // the sub-folders after them
    std::shared_ptr<Handle> handle; // its own, while its sub-folders are to be opened
};

void ReadAhead::work()
{
    std::vector<Job> jobs;
    std::vector<Folder *> toMakeKnown;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_ahead >= window)
            m_paused = true;
        if (++m_idle == m_threadCount)
            m_allIdle.notify_all();
        m_workReady.wait(lock, [this] {
            return m_stopping || !m_discarded.empty() || m_released.size() >= releasedAtOnce
                || (!m_paused && !m_waiting.empty() && m_ahead < window);
        });
        --m_idle;
        if (m_stopping && m_discarded.empty())
            return;
        if (!m_discarded.empty() || m_released.size() >= releasedAtOnce) {
            std::vector<FolderContents> discarded;
            discarded.swap(m_discarded);
            std::vector<Folder *> released;
            released.swap(m_released);
            lock.unlock();
            discarded.clear();
            for (Folder *folder : released)
                delete folder;
            lockForPool(lock);
            continue;
        }
        takeJobs(jobs, toMakeKnown);
        unlockAndWake(lock);
        for (Folder *parent : toMakeKnown)
            makeKnown(parent, lock);
        toMakeKnown.clear();

        size_t handed = 0;
        for (size_t i = 0; i < jobs.size(); ++i) {
            readJob(jobs[i]);
            // The walk waits for one read already: it need not wait for
            // the rest of the batch.
            const Folder *awaited = m_awaited.load(std::memory_order_relaxed);
            const bool waitedFor = i + 1 < jobs.size() && awaited
                && std::any_of(jobs.begin() + std::ptrdiff_t(handed),
                               jobs.begin() + std::ptrdiff_t(i) + 1,
                               [awaited](const Job &job) { return job.folder == awaited; });
            if (waitedFor) {
                lockForPool(lock);
                handIn(jobs, handed, i + 1, lock);
                handed = i + 1;
            }
        }
        lockForPool(lock);
        handIn(jobs, handed, jobs.size(), lock);
        jobs.clear();
        lockForPool(lock);
    }
}

void ReadAhead::takeJobs(std::vector<Job> &jobs, std::vector<Folder *> &toMakeKnown)
{
    // Several folders at once where many wait, so that the threads take
    // the lock a few times for many small folders (a folder of albums
    // of a track or two each), not twice for each; few at a time where
    // few wait, so that the readings are spread over the threads, and
    // where few are read ahead yet: a batch's readings are handed in
    // together, and the walk would wait for the whole batch of the next.
    const size_t most
        = std::clamp(std::min(m_waiting.size(), size_t(m_ahead)) / size_t(2 * m_threadCount),
                     size_t(1), size_t(jobsAtOnce));
    while (jobs.size() < most && !m_waiting.empty() && m_ahead < window) {
        Folder *folder = *m_waiting.begin();
        m_waiting.erase(m_waiting.begin());
        folder->state = Folder::State::Reading;
        ++m_ahead;
        Job job;
        job.folder = folder;
        job.parent = folder->parent->handle;
        if (leaveWaiting(folder))
            toMakeKnown.push_back(folder->parent);
        job.name = folder->name;
        jobs.push_back(std::move(job));
    }
    if (!m_waiting.empty() && m_ahead < window)
        ++m_toWake; // the next thread, for the work left
}

void ReadAhead::readJob(Job &job) const
{
    const int fd = job.parent ? ::openat(job.parent->fd, job.name.constData(), folderFlags) : -1;
    job.parent.reset();
    job.ok = fd >= 0 && FolderReader::readOpen(fd, job.contents, nullptr);
    // Made before the lock is taken again: the work under it stays short.
    if (job.ok) {
        job.children = firstChildren(job.folder, job.contents, &job.rest);
        if (m_entries) {
            job.contents.fileEntriesMade = m_entries->append(job.contents.fileEntries,
                                                             relativePath(job.folder), job.contents)
                ? FolderContents::Entries::Made
                : FolderContents::Entries::TooMany;
        }
    }
    if (!job.children.empty())
        job.handle = std::make_shared<Handle>(fd);
    else if (fd >= 0)
        ::close(fd);
}

void ReadAhead::handIn(std::vector<Job> &jobs, size_t from, size_t to,
                       std::unique_lock<std::mutex> &lock)
{
    bool awaited = false;
    for (size_t i = from; i < to; ++i) {
        Job &job = jobs[i];
        Folder *folder = job.folder;
        folder->state = Folder::State::Read;
        folder->readOk = job.ok;
        awaited = awaited || m_awaited.load(std::memory_order_relaxed) == folder;
        if (folder->dropWhenRead || m_stopping) {
            folder->at = m_ready.insert(folder).first;
            drop(folder);
        } else {
            folder->contents = std::move(job.contents);
            if (job.ok) {
                folder->identity = folder->contents.id;
                if (!job.children.empty()) {
                    folder->pending = std::move(job.rest);
                    addChildren(folder, std::move(job.children), job.handle);
                }
                job.children.clear();
            }
            folder->at = m_ready.insert(folder).first;
        }
        if (job.handle)
            m_toClose.push_back(std::move(job.handle));
    }
    unlockAndWake(lock);
    for (size_t i = from; i < to; ++i) {
        for (Folder *child : jobs[i].children) // not added: the folder was dropped
            delete child;
        jobs[i].children.clear();
        jobs[i].contents = FolderContents();
    }
    if (awaited)
        m_readDone.notify_one();
}

QByteArray ReadAhead::relativePath(const Folder *folder)
{
    qsizetype size = 0;
    for (const Folder *f = folder; f->parent; f = f->parent)
        size += f->name.size() + 1;
    QByteArray path(size, Qt::Uninitialized);
    char *end = path.data() + size;
    for (const Folder *f = folder; f->parent; f = f->parent) {
        *--end = '/';
        end -= f->name.size();
        std::memcpy(end, f->name.constData(), size_t(f->name.size()));
    }
    return path;
}

void ReadAhead::taken()
{
    --m_ahead;
    if (m_paused && m_ahead <= window / 2) {
        m_paused = false;
        m_toWake = m_threadCount;
    }
}

ReadAhead::Folder *ReadAhead::childOf(Folder *parent, QByteArrayView name) const
{
    const size_t count = parent->children.size();
    // The child found last is asked for again where the walk could not
    // take it without opening it: the search would then go round all its
    // siblings, ten thousand in a folder of ten thousand.
    if (parent->cursor > 0 && parent->cursor <= count) {
        Folder *last = parent->children[parent->cursor - 1];
        if (last && last->name == name)
            return last;
    }
    for (size_t i = parent->cursor; i < count; ++i) {
        Folder *child = parent->children[i];
        if (child && child->name == name) {
            parent->cursor = i + 1;
            return child;
        }
    }
    for (size_t i = 0; i < std::min(parent->cursor, count); ++i) {
        Folder *child = parent->children[i];
        if (child && child->name == name)
            return child;
    }
    return nullptr;
}

void ReadAhead::dropBefore(const Folder *folder)
{
    // The walk never comes back to a folder it has passed: what lies before
    // this one and was not taken never will be.
    const WalkOrder before;
    while (!m_waiting.empty() && before(*m_waiting.begin(), folder))
        drop(*m_waiting.begin());
    while (!m_ready.empty() && before(*m_ready.begin(), folder))
        drop(*m_ready.begin());
}

void ReadAhead::drop(Folder *folder)
{
    switch (folder->state) {
    case Folder::State::Waiting:
        m_waiting.erase(folder->at);
        // Passed by the walk: the siblings after it are made known here.
        if (leaveWaiting(folder))
            makeKnownNow(folder->parent);
        break;
    case Folder::State::Reading:
        folder->dropWhenRead = true;
        return;
    case Folder::State::Read:
        m_ready.erase(folder->at);
        taken();
        break;
    case Folder::State::Taken:
    case Folder::State::Dropped:
        return;
    }
    folder->state = Folder::State::Dropped;
    folder->contents = FolderContents();
    release(folder);
}

void ReadAhead::release(Folder *folder)
{
    while (folder
           && (folder->state == Folder::State::Taken || folder->state == Folder::State::Dropped)
           && folder->live == 0 && !folder->pending) {
        Folder *parent = folder->parent;
        if (parent) {
            parent->children[size_t(folder->index)] = nullptr;
            --parent->live;
        }
        if (folder->handle)
            m_toClose.push_back(std::move(folder->handle));
        m_folders.remove(folder->id);
        // Freed by a thread, a batch at a time: most were made by the
        // threads, and memory freed away from the thread that took it
        // waits for that thread's allocator, the walk's thread most of all.
        m_released.push_back(folder);
        folder = parent;
    }
}

void ReadAhead::addDiscarded(std::vector<FolderContents> &readings)
{
    // Handed over whole where none wait to be freed, as they mostly do not:
    // no reading is moved one by one under the lock.
    if (m_discarded.empty())
        m_discarded.swap(readings);
    else
        m_discarded.insert(m_discarded.end(), std::make_move_iterator(readings.begin()),
                           std::make_move_iterator(readings.end()));
    readings.clear();
}

void ReadAhead::discard(std::vector<FolderContents> &&readings)
{
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    lockForWalk(lock);
    addDiscarded(readings);
    // Freed by the threads when they next wake for work, which they do
    // each time half the window is taken: waking one now costs the walk
    // more than the freeing. Only a pile that grows with no work to wake
    // for (a walk through a folder of a great many files) wakes one.
    if (m_discarded.size() >= discardedMost)
        m_toWake = std::max(m_toWake, 1);
    unlockAndWake(lock);
}

bool ReadAhead::leafStillTrue(const FolderContents &made, const FolderId &id,
                              const FolderStamp &stamp)
{
    return made.settled && made.id == id && made.stamp == stamp && made.folderBytes.isEmpty();
}

bool ReadAhead::takeLeaf(Node parent, QByteArrayView name, const FolderId &id,
                         const FolderStamp &stamp, FolderContents &contents)
{
    if (m_leafNext < m_leaves.size()) {
        // Taken with a sibling before it. The walk never comes back to a
        // folder it has passed: the readings before this one go.
        const auto first = m_leaves.begin() + std::ptrdiff_t(m_leafNext);
        const auto taken = std::find_if(first, m_leaves.end(), [&](const Leaf &leaf) {
            return leaf.parent == parent && leaf.name == name;
        });
        const auto passed = taken == m_leaves.end() ? taken : std::next(taken);
        const bool found = taken != m_leaves.end();
        const bool still = found && leafStillTrue(taken->contents, id, stamp);
        if (still) {
            contents = std::move(taken->contents);
            ++m_used;
        }
        for (auto leaf = first; leaf != passed; ++leaf) {
            if (!leaf->contents.folders.isEmpty() || !leaf->contents.files.isEmpty())
                m_leavesPassed.push_back(std::move(leaf->contents));
        }
        m_leafNext = size_t(passed - m_leaves.begin());
        if (m_leafNext == m_leaves.size()) {
            m_leaves.clear();
            m_leafNext = 0;
        }
        if (found) {
            if (m_leavesPassed.size() >= 64)
                discard(std::move(m_leavesPassed));
            // Not true any longer: the walk reads the folder itself, and
            // the threads know nothing of it any more.
            return still;
        }
    }
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    lockForWalk(lock);
    if (!m_leavesPassed.empty())
        addDiscarded(m_leavesPassed);
    Folder *above = m_folders.value(parent);
    Folder *folder = above ? childOf(above, name) : nullptr;
    if (!folder || folder->state != Folder::State::Read || !folder->readOk
        || !leafStillTrue(folder->contents, id, stamp)) {
        unlockAndWake(lock);
        return false;
    }
    dropBefore(folder);
    m_ready.erase(folder->at);
    taken();
    folder->state = Folder::State::Taken;
    takeLeavesAfter(folder);
    handOver(folder, contents, lock);
    return true;
}

void ReadAhead::takeLeavesAfter(const Folder *folder)
{
    Folder *parent = folder->parent;
    const size_t count = parent->children.size();
    for (size_t i = size_t(folder->index) + 1;
         i < count && m_leaves.size() - m_leafNext < leavesAtOnce; ++i) {
        Folder *next = parent->children[i];
        if (!next || next->state != Folder::State::Read || !next->readOk || next->dropWhenRead
            || !next->contents.folderBytes.isEmpty())
            break;
        m_ready.erase(next->at);
        taken();
        next->state = Folder::State::Taken;
        // Moved into its place at once (a moved-from reading holds nothing
        // left to free): a reading is a dozen lists, and a walk through
        // albums takes one for every folder. Its name too: the folder,
        // which has no sub-folder, is let go of here, and is never looked
        // up by its name again.
        Leaf &leaf = m_leaves.emplace_back();
        leaf.parent = parent->id;
        leaf.name = std::move(next->name);
        leaf.contents = std::move(next->contents);
        release(next);
    }
}

void ReadAhead::handOver(Folder *folder, FolderContents &contents,
                         std::unique_lock<std::mutex> &lock)
{
    contents = std::move(folder->contents);
    ++m_used;
    release(folder);
    unlockAndWake(lock);
}

bool ReadAhead::read(Node parent, QByteArrayView name, int fd, FolderContents &contents,
                     QString *reason, Node *child)
{
    *child = 0;
    FolderId id;
    FolderStamp stamp;
    const bool identified = FolderReader::identify(fd, &id, &stamp);

    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    lockForWalk(lock);
    Folder *above = m_folders.value(parent);
    Folder *folder = above ? childOf(above, name) : nullptr;
    if (!folder || folder->state == Folder::State::Taken
        || folder->state == Folder::State::Dropped) {
        // Not known ahead, or entered or passed already (the tree changed
        // during the walk): read here.
        lock.unlock();
        return FolderReader::readOpen(fd, contents, reason);
    }
    dropBefore(folder);

    const bool waiting = folder->state == Folder::State::Waiting;
    if (waiting) {
        m_waiting.erase(folder->at);
        if (leaveWaiting(folder))
            makeKnownNow(folder->parent);
    } else {
        m_awaited.store(folder, std::memory_order_relaxed);
        m_readDone.wait(lock, [folder] { return folder->state != Folder::State::Reading; });
        m_awaited.store(nullptr, std::memory_order_relaxed);
        m_ready.erase(folder->at);
        taken();
    }
    folder->state = Folder::State::Taken;
    *child = folder->id;

    if (!waiting) {
        const FolderContents &made = folder->contents;
        if (identified && folder->readOk && made.settled && made.id == id && made.stamp == stamp) {
            handOver(folder, contents, lock);
            return true;
        }
        // Changed since, or another folder by now: read afresh. The
        // readings made below it are checked one by one as they are taken.
        FolderContents stale = std::move(folder->contents);
        folder->contents = FolderContents();
        unlockAndWake(lock);
        stale = FolderContents();
        const bool ok = FolderReader::readOpen(fd, contents, reason);
        lockForWalk(lock);
        release(folder);
        unlockAndWake(lock);
        return ok;
    }

    // Not read yet: the walk reads it, and the threads read on below it.
    unlockAndWake(lock);
    const bool ok = FolderReader::readOpen(fd, contents, reason);
    const int own = ok && !contents.folderBytes.isEmpty() ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    std::vector<Folder *> children;
    std::unique_ptr<Pending> rest;
    std::shared_ptr<Handle> handle;
    if (own >= 0) {
        handle = std::make_shared<Handle>(own);
        children = firstChildren(folder, contents, &rest);
    }
    lockForWalk(lock);
    folder->identity = contents.id;
    if (!children.empty()) {
        folder->pending = std::move(rest);
        addChildren(folder, std::move(children), handle);
    }
    children.clear();
    if (handle)
        m_toClose.push_back(std::move(handle));
    release(folder);
    unlockAndWake(lock);
    return ok;
}
