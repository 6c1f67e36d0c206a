// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeViews.h"
#include "support/Mp3Files.h"
#include "support/TestJobs.h"

#include "listing/ListRun.h"
#include "listing/MainFormState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The threads of this process as the kernel counts them.
int threadsNow()
{
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// The threads a run keeps at once, looked at whenever it shows an entry:
// its jobs and the walk's own, whatever it reads or writes beside the list.
class TestThreadCount final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void runKeepsToItsJobs_data();
    void runKeepsToItsJobs();

private:
    // A run over the tree with every part on that works beside the walk;
    // *peak is the most threads seen at once, the walk's included.
    RunOutcome run(const QString &listFolder, int jobs, int *peak, int *looks);

    QTemporaryDir m_dir;
    QString m_source;
    int m_tracks = 0;
};

void TestThreadCount::initTestCase()
{
    const QString missing = Mp3Files::unavailable();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    // A few artists of a few albums, each album the samples: folders for
    // the reading ahead, tracks for the details.
    m_source = m_dir.filePath(u"Music"_s);
    const QString samples = m_dir.filePath(u"samples"_s);
    QString error;
    QVERIFY2(Mp3Files::makeSamples(samples, &error), qPrintable(error));
    for (int artist = 1; artist <= 3; ++artist) {
        for (int album = 1; album <= 3; ++album) {
            const QString folder = m_source + u"/Artist %1/Album %2"_s.arg(artist).arg(album);
            QVERIFY(QDir().mkpath(folder));
            for (const Mp3Files::Sample &sample : Mp3Files::samples()) {
                QVERIFY(QFile::copy(samples + u'/' + sample.name, folder + u'/' + sample.name));
                ++m_tracks;
            }
        }
    }
}

RunOutcome TestThreadCount::run(const QString &listFolder, int jobs, int *peak, int *looks)
{
    FakeViews views(m_source);
    views.disk()->dir.setJobs(jobs);
    views.destination = listFolder;
    views.name = u"index.htm"_s;
    views.title = u"Tracks"_s;
    views.recordStatus = false;
    MainFormState state;
    state.AutoUpdate = true; // no questions, no boxes
    state.HTMLsupply = true;
    state.LISTINGtype = 2;
    state.DownAllow = true;
    state.BaseUrl = u"http://example.org/music/"_s;
    state.Details = true;
    state.Playlist = true;
    state.JsonIndex = true;
    // The threads alive before the run (Qt's, the sanitizer's) are not the
    // run's; this thread, its walk's, is.
    const int before = threadsNow();
    *peak = 1;
    *looks = 0;
    views.onStatus = [&](const QString &) {
        *peak = std::max(*peak, threadsNow() - before + 1);
        ++*looks;
    };
    return runList(state, views, m_dir.filePath(u"cache/details.sqlite"_s));
}

void TestThreadCount::runKeepsToItsJobs_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addRow("tracks read from their files") << false;
    QTest::addRow("tracks taken from the cache") << true;
}

void TestThreadCount::runKeepsToItsJobs()
{
    QFETCH(bool, cached);
    const int jobs = TestJobs::many(8);
    QFile::remove(m_dir.filePath(u"cache/details.sqlite"_s));
    int peak = 0;
    int looks = 0;
    const QString www = m_dir.filePath(cached ? u"www-cached"_s : u"www"_s);
    QVERIFY(QDir().mkpath(www));
    if (cached)
        QCOMPARE(int(run(www, jobs, &peak, &looks).status), int(RunOutcome::Status::Written));
    const RunOutcome outcome = run(www, jobs, &peak, &looks);
    QCOMPARE(int(outcome.status), int(RunOutcome::Status::Written));
    QCOMPARE(outcome.tracksRead, cached ? 0 : m_tracks);
    QCOMPARE(outcome.tracksFromCache, cached ? m_tracks : 0);
    QVERIFY(QFile::exists(www + u"/index.m3u8"_s) && QFile::exists(www + u"/index.json"_s));
    // Looked at for every track at least: the count covers the whole walk.
    QVERIFY2(looks >= m_tracks, qPrintable(u"%1 looks, %2 tracks"_s.arg(looks).arg(m_tracks)));
    QVERIFY2(peak <= jobs + 2,
             qPrintable(u"%1 threads at once with %2 jobs (at most %3)"_s.arg(peak).arg(jobs).arg(
                 jobs + 2)));
}

QTEST_GUILESS_MAIN(TestThreadCount)
#include "tst_threadcount.moc"
