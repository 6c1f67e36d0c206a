// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Where the engine's threads start, and how they meet.
//
// A run of more than one job (-j) makes one WorkPool of that many threads
// (the list run owns it, from before its list is opened until everything is
// published), and everything that works beside the walk goes through it:
//   - the folders read ahead of the walk (listing's ReadAhead), as tasks that
//     read a few folders each from one stack kept in the walk's order;
//   - the track details (DetailsReader), a folder's tracks to a task, and the
//     loading of the details' cache into memory;
//   - the publisher's writes of full buffers, its syncs and the unloading of
//     the file a list replaces (ListPublisher), one task at a time for each
//     file, so that its bytes keep their order;
//   - the sorting of a folder of thousands of names, in parts, when the walk
//     reads one itself (NaturalOrder), and the freeing of what the threads
//     made.
// These are the only threads the engine starts: a run has the walk's thread
// and the pool's, jobs + 1 in all. With one job the walk reads every folder
// and track itself, and the pool has one thread, for the files' writes,
// syncs and unloads alone: written on the walk's thread, a list of 100 MB
// (2,000 levels deep, each track's link holding its whole path) took 1.21
// times as long.
//
// How they meet: one lock, mutex(), guards the queue and every field that the
// pool's users share between the walk and their tasks; each such field says
// so where it is declared. Tasks run without it and take it to hand in what
// they made; the walk waits for a result on the pool's condition variable
// (waitUntil()), never in a loop. A task never waits for another task, so
// the pool cannot deadlock on itself however few its threads, and a user of
// the pool waits, before it goes, until none of its tasks is queued or
// running.
//
// Tasks come in two lanes: Now, for what the walk is about to take (the
// details of the folder it lists, a write it will wait for), taken first, and
// Ahead, for what it will take later (the folders below). Within a lane,
// first in, first out, one task to a thread at a time. The output never
// depends on which thread did what: the walk takes every result in its own
// order, and does the work itself where nothing was done ahead of it.
class WorkPool final
{
public:
    using Task = std::function<void()>;
    enum class Lane { Now, Ahead };

    // Starts threads threads, at least one. A run of one job makes no pool:
    // its walk does everything itself.
    explicit WorkPool(int threads);
    // Lets the threads finish the tasks they have begun, drops the rest,
    // and waits for them to end.
    ~WorkPool();
    WorkPool(const WorkPool &) = delete;
    WorkPool &operator=(const WorkPool &) = delete;

    int threadCount() const { return int(m_threads.size()); }

    // The lock over the queue and over the state the pool's users share.
    std::mutex &mutex() { return m_mutex; }

    // Queues task in lane and wakes a thread for it.
    void post(Task task, Lane lane = Lane::Now);
    // The same under the lock, held as lock: the thread is woken by
    // release(), once the lock is let go, so that it does not sleep again
    // on the lock straight away.
    void postLocked(Task task, Lane lane = Lane::Now);

    // Whether a task waits in the Now lane, under the lock: a long task of
    // the Ahead lane lets it go first.
    bool nowQueued() const { return !m_now.empty(); }

    // Waits, under lock (held on mutex()), until done() holds; done() is
    // looked at again each time a result is handed in.
    template<typename Done>
    void waitUntil(std::unique_lock<std::mutex> &lock, Done done)
    {
        ++m_waiters;
        m_resultReady.wait(lock, done);
        --m_waiters;
    }
    // Called under the lock when something a waitUntil() may wait for has
    // been made; the waiters wake at release().
    void handedIn() { m_wakeWaiters = m_wakeWaiters || m_waiters > 0; }
    // Lets go of lock, then wakes the threads that postLocked() queued work
    // for and the waiters that handedIn() marked.
    void release(std::unique_lock<std::mutex> &lock);

private:
    void work();
    bool takeTask(Task &task);

    mutable std::mutex m_mutex;
    std::condition_variable m_workReady; // a task queued, or the end
    std::condition_variable m_resultReady; // a result handed in
    std::deque<Task> m_now; // guarded by m_mutex
    std::deque<Task> m_ahead; // guarded by m_mutex
    int m_idle = 0; // threads asleep for want of work; guarded by m_mutex
    int m_toWake = 0; // threads to wake at release(); guarded by m_mutex
    int m_waiters = 0; // threads in waitUntil(); guarded by m_mutex
    bool m_wakeWaiters = false; // at release(); guarded by m_mutex
    bool m_stopping = false; // guarded by m_mutex
    // Made by the constructor and joined by the destructor, on the thread
    // that owns the pool: no other thread touches the vector.
    std::vector<std::thread> m_threads;
};
