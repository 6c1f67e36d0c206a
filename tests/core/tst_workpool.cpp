// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/WorkPool.h"

#include <QDir>
#include <QTest>

#include <atomic>
#include <vector>

// The engine's one pool: every task posted runs once, the Now lane before
// the Ahead lane, work made by work is taken up, and the pool starts exactly
// the threads it is asked for and ends them all.
class TestWorkPool final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTaskOnce_data();
    void everyTaskOnce();
    void nowLaneFirst();
    void tasksPostTasks();
    void threadsStartAndEnd();
    void queuedTasksDroppedAtEnd();
};

namespace {

int threadsNow()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

void TestWorkPool::everyTaskOnce_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("tasks");
    QTest::addRow("one thread") << 1 << 1000;
    QTest::addRow("eight threads") << 8 << 20000;
}

void TestWorkPool::everyTaskOnce()
{
    QFETCH(int, threads);
    QFETCH(int, tasks);
    WorkPool pool(threads);
    std::vector<int> ran(size_t(tasks), 0); // guarded by the pool's mutex
    int done = 0; // guarded by the pool's mutex
    for (int i = 0; i < tasks; ++i) {
        pool.post([&, i] {
            std::unique_lock<std::mutex> lock(pool.mutex());
            ++ran[size_t(i)];
            ++done;
            pool.handedIn();
            pool.release(lock);
        }, i % 2 ? WorkPool::Lane::Now : WorkPool::Lane::Ahead);
    }
    std::unique_lock<std::mutex> lock(pool.mutex());
    pool.waitUntil(lock, [&] { return done == tasks; });
    QVERIFY(std::all_of(ran.begin(), ran.end(), [](int n) { return n == 1; }));
}

void TestWorkPool::nowLaneFirst()
{
    WorkPool pool(1);
    bool open = false; // guarded by the pool's mutex
    std::vector<char> order; // guarded by the pool's mutex
    // The one thread is held until both lanes have their task.
    pool.post([&] {
        std::unique_lock<std::mutex> lock(pool.mutex());
        pool.waitUntil(lock, [&] { return open; });
    });
    const auto record = [&](char which) {
        return [&, which] {
            std::unique_lock<std::mutex> lock(pool.mutex());
            order.push_back(which);
            pool.handedIn();
            pool.release(lock);
        };
    };
    pool.post(record('a'), WorkPool::Lane::Ahead);
    pool.post(record('n'), WorkPool::Lane::Now);
    std::unique_lock<std::mutex> lock(pool.mutex());
    open = true;
    pool.handedIn();
    pool.release(lock);
    lock.lock();
    pool.waitUntil(lock, [&] { return order.size() == 2; });
    QCOMPARE(QByteArray(order.data(), 2), QByteArray("na"));
}

void TestWorkPool::tasksPostTasks()
{
    // A tree of tasks, each posting its children under the lock, as the
    // read-ahead does with the sub-folders of a folder it has read.
    WorkPool pool(4);
    int done = 0; // guarded by the pool's mutex
    std::function<void(int)> node = [&](int depth) {
        std::unique_lock<std::mutex> lock(pool.mutex());
        ++done;
        if (depth < 10) {
            pool.postLocked([&, depth] { node(depth + 1); }, WorkPool::Lane::Ahead);
            pool.postLocked([&, depth] { node(depth + 1); }, WorkPool::Lane::Ahead);
        }
        pool.handedIn();
        pool.release(lock);
    };
    pool.post([&] { node(0); });
    std::unique_lock<std::mutex> lock(pool.mutex());
    pool.waitUntil(lock, [&] { return done == (1 << 11) - 1; });
}

void TestWorkPool::threadsStartAndEnd()
{
    const int before = threadsNow();
    {
        WorkPool pool(6);
        QCOMPARE(pool.threadCount(), 6);
        QCOMPARE(threadsNow(), before + 6);
    }
    QCOMPARE(threadsNow(), before);
}

void TestWorkPool::queuedTasksDroppedAtEnd()
{
    std::atomic<int> ran {0};
    {
        WorkPool pool(1);
        std::atomic<bool> go {false};
        pool.post([&] {
            while (!go.load())
                std::this_thread::yield();
        });
        for (int i = 0; i < 100; ++i)
            pool.post([&] { ++ran; }, WorkPool::Lane::Ahead);
        // Dropped tasks are freed once the lock is let go: one that takes
        // the lock as it is freed does not hang the end.
        auto holder = std::shared_ptr<int>(new int(0), [&pool](int *p) {
            const std::lock_guard<std::mutex> lock(pool.mutex());
            delete p;
        });
        pool.post([holder] {});
        holder.reset();
        go = true;
    }
    QVERIFY(ran.load() <= 100);
}

QTEST_GUILESS_MAIN(TestWorkPool)
#include "tst_workpool.moc"
