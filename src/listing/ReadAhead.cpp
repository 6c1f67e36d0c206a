#include "listing/ReadAhead.h"

#include <QThread>

#include <algorithm>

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
    int live = 0; // children not freed yet
    size_t cursor = 0; // where the next child looked up is expected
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

ReadAhead::ReadAhead(int threads, int fd, const FolderContents &contents)
{
    auto *root = new Folder;
    root->id = m_nextId++;
    root->state = Folder::State::Taken;
    root->identity = contents.id;
    m_folders.insert(root->id, root);
    m_rootId = root->id;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own >= 0)
        addChildren(root, contents, std::make_shared<Handle>(own));
    m_threadCount = threads;
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_workReady.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
    for (Folder *folder : std::as_const(m_folders))
        delete folder;
}

int ReadAhead::readingsUsed() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_used;
}

void ReadAhead::waitUntilAhead()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_allIdle.wait(lock, [this] {
        return m_idle == m_threadCount && (m_paused || m_waiting.empty() || m_ahead >= window);
    });
}

void ReadAhead::addChildren(Folder *folder, const FolderContents &contents,
                            const std::shared_ptr<Handle> &handle)
{
    const qsizetype count = contents.folderBytes.size();
    folder->children.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        // A link back to a folder above is never entered: nothing to read.
        const FolderId identity = contents.folderIds.value(i);
        bool above = false;
        for (const Folder *up = folder; up && !above; up = up->parent)
            above = identity == up->identity;
        if (above)
            continue;
        auto *child = new Folder;
        child->id = m_nextId++;
        child->parent = folder;
        child->index = int(folder->children.size());
        child->depth = folder->depth + 1;
        child->name = contents.folderBytes.at(i);
        child->identity = identity;
        folder->children.push_back(child);
        m_folders.insert(child->id, child);
        m_waiting.insert(child);
    }
    folder->unopened = folder->live = int(folder->children.size());
    if (folder->unopened > 0) {
        folder->handle = handle;
        if (m_idle > 0 && !m_paused)
            m_workReady.notify_all();
    }
}

void ReadAhead::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_ahead >= window)
            m_paused = true;
        if (++m_idle == m_threadCount)
            m_allIdle.notify_all();
        m_workReady.wait(lock, [this] {
            return m_stopping || (!m_paused && !m_waiting.empty() && m_ahead < window);
        });
        --m_idle;
        if (m_stopping)
            return;
        Folder *folder = *m_waiting.begin();
        m_waiting.erase(m_waiting.begin());
        folder->state = Folder::State::Reading;
        ++m_ahead;
        std::shared_ptr<Handle> parent = folder->parent->handle;
        if (--folder->parent->unopened == 0)
            folder->parent->handle.reset();
        const QByteArray name = folder->name;
        lock.unlock();

        const int fd = parent ? ::openat(parent->fd, name.constData(), folderFlags) : -1;
        parent.reset();
        FolderContents contents;
        const bool ok = fd >= 0 && FolderReader::readOpen(fd, contents, nullptr);

        lock.lock();
        folder->state = Folder::State::Read;
        folder->readOk = ok;
        if (folder->dropWhenRead || m_stopping) {
            if (fd >= 0)
                ::close(fd);
            m_ready.insert(folder);
            drop(folder);
        } else {
            folder->contents = std::move(contents);
            if (ok) {
                folder->identity = folder->contents.id;
                if (!folder->contents.folderBytes.isEmpty())
                    addChildren(folder, folder->contents, std::make_shared<Handle>(fd));
                else
                    ::close(fd);
            } else if (fd >= 0) {
                ::close(fd);
            }
            m_ready.insert(folder);
        }
        if (m_awaited == folder)
            m_readDone.notify_one();
    }
}

void ReadAhead::taken()
{
    --m_ahead;
    if (m_paused && m_ahead <= window / 2) {
        m_paused = false;
        m_workReady.notify_all();
    }
}

ReadAhead::Folder *ReadAhead::childOf(Folder *parent, const QByteArray &name) const
{
    const size_t count = parent->children.size();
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
        m_waiting.erase(folder);
        if (--folder->parent->unopened == 0)
            folder->parent->handle.reset();
        break;
    case Folder::State::Reading:
        folder->dropWhenRead = true;
        return;
    case Folder::State::Read:
        m_ready.erase(folder);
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
           && folder->live == 0) {
        Folder *parent = folder->parent;
        if (parent) {
            parent->children[size_t(folder->index)] = nullptr;
            --parent->live;
        }
        folder->handle.reset();
        m_folders.remove(folder->id);
        delete folder;
        folder = parent;
    }
}

bool ReadAhead::read(Node parent, const QByteArray &name, int fd, FolderContents &contents,
                     QString *reason, Node *child)
{
    *child = 0;
    FolderId id;
    FolderStamp stamp;
    const bool identified = FolderReader::identify(fd, &id, &stamp);

    std::unique_lock<std::mutex> lock(m_mutex);
    Folder *above = m_folders.value(parent);
    Folder *folder = above ? childOf(above, name) : nullptr;
    if (!folder) {
        // Not known ahead (the tree changed during the walk): read here.
        lock.unlock();
        return FolderReader::readOpen(fd, contents, reason);
    }
    dropBefore(folder);

    const bool waiting = folder->state == Folder::State::Waiting;
    if (waiting) {
        m_waiting.erase(folder);
        if (--folder->parent->unopened == 0)
            folder->parent->handle.reset();
    } else {
        m_awaited = folder;
        m_readDone.wait(lock, [folder] { return folder->state != Folder::State::Reading; });
        m_awaited = nullptr;
        m_ready.erase(folder);
        taken();
    }
    folder->state = Folder::State::Taken;
    *child = folder->id;

    if (!waiting) {
        const FolderContents &made = folder->contents;
        if (identified && folder->readOk && made.settled && made.id == id && made.stamp == stamp) {
            contents = std::move(folder->contents);
            folder->contents = FolderContents();
            ++m_used;
            release(folder);
            return true;
        }
        // Changed since, or another folder by now: read afresh. The
        // readings made below it are checked one by one as they are taken.
        folder->contents = FolderContents();
        lock.unlock();
        const bool ok = FolderReader::readOpen(fd, contents, reason);
        lock.lock();
        release(folder);
        return ok;
    }

    // Not read yet: the walk reads it, and the threads read on below it.
    lock.unlock();
    const bool ok = FolderReader::readOpen(fd, contents, reason);
    const int own = ok && !contents.folderBytes.isEmpty() ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    lock.lock();
    folder->identity = contents.id;
    if (own >= 0)
        addChildren(folder, contents, std::make_shared<Handle>(own));
    release(folder);
    return ok;
}
