// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliApp.h"
#include "cli/CliOptions.h"
#include "cli/ListKeeper.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A change is listed within this long of being made: every change seen
// must have its run due within it.
constexpr int boundMs = 2000;
// How long the tests wait for what they expect. A busy machine (tests run in
// parallel, under sanitizers) may hold anything up; the waits catch a run
// that never comes, the due times above a run that comes too late.
constexpr int patienceMs = 60000;

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// quillorn-list --watch in-process: the same runs and the same keeper as the
// program, with the runs counted.
class WatchSession
{
public:
    // The list's form (HTML, links, the files beside it) is form's.
    WatchSession(const QString &settings, const QString &source, const QString &list, int type,
                 const CliOptions &form = CliOptions())
        : m_store(settings)
        , m_out(&m_outText)
        , m_err(&m_errText)
        , m_cli(m_out, m_err, m_store, environment())
        , m_keeper([this](KeptTree *kept) { return m_cli.listOnce(m_options, kept); })
        , m_runs(&m_keeper, &ListKeeper::listMade)
    {
        m_options.html = form.html;
        m_options.links = form.links;
        m_options.baseUrl = form.baseUrl;
        m_options.playlist = form.playlist;
        m_options.json = form.json;
        m_options.listingType = qint16(type);
        m_options.showTime = false;
        m_options.force = true;
        m_options.watch = true;
        m_options.source = source;
        m_options.destination = list;
        const QFileInfo info(list);
        QObject::connect(&m_keeper, &ListKeeper::eventsMayNotCome, &m_keeper,
                         [this](const QString &fileSystem) { m_blindOn = fileSystem; });
        m_keeper.keepWatching(QFile::encodeName(source), scopeOf(type),
                              QFile::encodeName(info.absolutePath()),
                              QFile::encodeName(info.fileName()),
                              form.everyMinutes > 0 ? form.everyMinutes : 10, form.everyMinutes > 0);
        m_keeper.runNow();
        // After the keeper's own handler: the run it has just made due.
        QObject::connect(&m_keeper.watcher(), &FolderWatcher::changed, &m_keeper,
                         [this] { m_dueMs.append(m_keeper.msUntilRun()); });
    }

    ListKeeper &keeper() { return m_keeper; }
    // A one-shot run of the same options into list, as quillorn-list makes it.
    int listOnceInto(const QString &list)
    {
        CliOptions options = m_options;
        options.watch = false;
        options.destination = list;
        return m_cli.listOnce(options);
    }
    int runs() const { return int(m_runs.count()); }
    // The file system the keeper said may not tell of changes; empty for none.
    QString blindOn() const { return m_blindOn; }
    QString errors() const { return m_errText; }
    // For each change seen since the last call, how long until its run was due.
    QList<int> takeDueTimes() { return std::exchange(m_dueMs, {}); }

    // Reads every event already queued, then waits out a pending run.
    bool settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return QTest::qWaitFor([this] { return !m_keeper.isPending(); }, patienceMs);
    }

private:
    static QProcessEnvironment environment()
    {
        QProcessEnvironment env;
        env.insert(u"SOURCE_DATE_EPOCH"_s, u"896796309"_s);
        return env;
    }
    static FolderWatcher::Scope scopeOf(int type)
    {
        return type == 0 ? FolderWatcher::Scope::SourceFiles
            : type == 1  ? FolderWatcher::Scope::Folders
                         : FolderWatcher::Scope::FoldersAndFiles;
    }

    SettingsStore m_store;
    QString m_outText;
    QString m_errText;
    QTextStream m_out;
    QTextStream m_err;
    CliApp m_cli;
    CliOptions m_options;
    ListKeeper m_keeper;
    QSignalSpy m_runs;
    QList<int> m_dueMs;
    QString m_blindOn;
};

// Where two lists part, with some bytes around it, for a failure's message.
QString firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 60);
    return u"at byte %1, \"%2\" where \"%3\" was expected"_s.arg(at).arg(
        QString::fromUtf8(actual.mid(from, 120)), QString::fromUtf8(expected.mid(from, 120)));
}

// Every change seen had its run due within the bound, and some were seen.
bool dueWithinTheBound(const QList<int> &dueMs)
{
    const bool within = !dueMs.isEmpty() && std::all_of(dueMs.cbegin(), dueMs.cend(), [](int ms) {
        return ms >= 0 && ms <= boundMs;
    });
    if (!within) {
        QStringList shown;
        for (const int ms : dueMs)
            shown << QString::number(ms);
        qWarning("runs due in (ms): %s", qPrintable(shown.join(u", "_s)));
    }
    return within;
}

} // namespace

// Watch mode: each kind of change below the source is listed within the
// bound, bursts are gathered into one run, and nothing runs for changes that
// no list shows.
class TestWatch final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void changeIsListedWithinTheBound_data();
    void changeIsListedWithinTheBound();
    void fileBeingWrittenIsListedOnceClosed();
    void burstMakesAtMostTwoRuns();
    void ownWritesAndHiddenNamesAreNoChange();
    void watchesComeAndGoWithFolders();
    void typeZeroWatchesTheSourceFolderOnly();
    void listIsTheOneShotListAfterEveryChange_data();
    void listIsTheOneShotListAfterEveryChange();
    void sourceMovedAwayAndBackIsWatchedAgain();
    void safetyNetRunsWhereChangesMayNotCome_data();
    void safetyNetRunsWhereChangesMayNotCome();
    void changeBeneathFuseIsListedBySafetyNet();

private:
    std::unique_ptr<WatchSession> startSession(int type = 2, const CliOptions &form = CliOptions());
    // Removes the folders beside the source that a test moves in and out.
    void clearAround();
    QString music(const QString &relative) const { return m_music + u'/' + relative; }

    QTemporaryDir m_dir;
    QString m_music;
    QString m_list;
};

void TestWatch::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void TestWatch::init()
{
    m_music = m_dir.filePath(u"Music"_s);
    m_list = m_dir.filePath(u"out/list.txt"_s);
    QDir(m_music).removeRecursively();
    QDir(m_dir.filePath(u"out"_s)).removeRecursively();
    QDir().mkpath(m_dir.filePath(u"out"_s));
    touch(music(u"Alpha.mp3"_s));
    touch(music(u"Jazz/Blue.mp3"_s));
    touch(music(u"Jazz/Live/Night.mp3"_s));
    touch(music(u"Pop/Hit.mp3"_s));
    QDir().mkpath(music(u"Rock"_s));
}

std::unique_ptr<WatchSession> TestWatch::startSession(int type, const CliOptions &form)
{
    const QString settings = m_dir.filePath(
        u"settings-%1.ini"_s.arg(QString::fromLatin1(QTest::currentTestFunction())));
    return std::make_unique<WatchSession>(settings, m_music, m_list, type, form);
}

void TestWatch::clearAround()
{
    for (const QString &name : {u"Incoming"_s, u"Elsewhere"_s, u"In"_s, u"Out"_s, u"Music.old"_s})
        QDir(m_dir.filePath(name)).removeRecursively();
}

void TestWatch::changeIsListedWithinTheBound_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("listed");
    QTest::addColumn<QByteArray>("gone");

    QTest::addRow("file added") << u"touch Pop/New.mp3"_s << QByteArray("\r\nNew\r\n")
                                << QByteArray();
    QTest::addRow("folder added") << u"mkdir Folk"_s << QByteArray("\tFolk\r\n") << QByteArray();
    QTest::addRow("file renamed") << u"mv Pop/Hit.mp3 Pop/Smash.mp3"_s
                                  << QByteArray("\r\nSmash\r\n") << QByteArray("\r\nHit\r\n");
    QTest::addRow("folder removed")
        << u"rm -r Pop"_s << QByteArray("\tRock\r\n") << QByteArray("\tPop\r\n");
    QTest::addRow("file in a new nested folder")
        << u"mkdir -p Folk/Old/Older && touch Folk/Old/Older/Deep.mp3"_s
        << QByteArray("\r\nDeep\r\n") << QByteArray();
    QTest::addRow("file added in a renamed folder")
        << u"mv Jazz Blues && touch Blues/Live/Late.mp3"_s << QByteArray("\r\nLate\r\n")
        << QByteArray("\tJazz\r\n");
    QTest::addRow("folder moved in from outside")
        << u"mkdir -p ../Incoming/Ska && touch ../Incoming/Ska/Skank.mp3 && mv ../Incoming Ska"_s
        << QByteArray("\r\nSkank\r\n") << QByteArray();
    QTest::addRow("link to a folder") << u"mkdir -p ../Elsewhere && ln -s ../Elsewhere Linked && "
                                         "touch ../Elsewhere/Far.mp3"_s
                                      << QByteArray("\r\nFar\r\n") << QByteArray();
    QTest::addRow("file removed") << u"rm Jazz/Blue.mp3"_s << QByteArray("\tLive\r\n")
                                  << QByteArray("\r\nBlue\r\n");
}

void TestWatch::changeIsListedWithinTheBound()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, listed);
    QFETCH(QByteArray, gone);

    clearAround();
    auto session = startSession();
    QVERIFY(session->settle());
    session->takeDueTimes();
    const int runsBefore = session->runs();

    QProcess shell;
    shell.setWorkingDirectory(m_music);
    shell.start(u"sh"_s, {u"-ec"_s, change});
    QVERIFY(shell.waitForFinished(patienceMs));
    QCOMPARE(shell.exitCode(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(contents(m_list).contains(listed)
                                 && (gone.isEmpty() || !contents(m_list).contains(gone)),
                             patienceMs);
    QVERIFY(contents(m_list).endsWith("Download Quillorn Build v1.50.1012 @ "
                                      "https://quillorn.example.org/download/"));
    QVERIFY(session->runs() > runsBefore);
    QVERIFY(dueWithinTheBound(session->takeDueTimes()));
    QCOMPARE(session->errors(), QString());
}

void TestWatch::fileBeingWrittenIsListedOnceClosed()
{
    auto session = startSession();
    QVERIFY(session->settle());
    const int runsBefore = session->runs();

    QFile copy(music(u"Pop/Copying.mp3"_s));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    QVERIFY(copy.write(QByteArray(65536, 'x')) == 65536);
    QVERIFY(copy.flush());
    // Its creation and its writes are read, and make no run while it is open.
    QVERIFY(session->settle());
    QCOMPARE(session->runs(), runsBefore);

    session->takeDueTimes();
    copy.close();
    QTRY_VERIFY_WITH_TIMEOUT(contents(m_list).contains("\r\nCopying\r\n"), patienceMs);
    QCOMPARE(session->runs(), runsBefore + 1);
    QVERIFY(dueWithinTheBound(session->takeDueTimes()));
}

void TestWatch::burstMakesAtMostTwoRuns()
{
    auto session = startSession();
    QVERIFY(session->settle());
    session->takeDueTimes();
    const int runsBefore = session->runs();

    // Another program writes the files while the event loop runs, in
    // batches a twentieth of a second apart: a burst with pauses shorter
    // than any that ends it.
    QProcess shell;
    shell.setWorkingDirectory(music(u"Rock"_s));
    shell.start(u"sh"_s,
                {u"-ec"_s,
                 u"i=0; while [ $i -lt 1000 ]; do : > \"track $i.mp3\"; "
                 "i=$((i+1)); [ $((i % 100)) -ne 0 ] || sleep 0.05; done"_s});
    QVERIFY(shell.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(shell.state() == QProcess::NotRunning, patienceMs);
    QCOMPARE(shell.exitCode(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(contents(m_list).count("\r\ntrack ") == 1000, patienceMs);
    QVERIFY(contents(m_list).contains("\r\ntrack 999\r\n"));
    QVERIFY(session->settle());
    QVERIFY(dueWithinTheBound(session->takeDueTimes()));
    const int runs = session->runs() - runsBefore;
    QVERIFY2(runs >= 1 && runs <= 2, qPrintable(QString::number(runs)));
}

void TestWatch::ownWritesAndHiddenNamesAreNoChange()
{
    // The list inside the folder it lists: its own writes must not start
    // the next run, or the program would list for ever.
    m_list = music(u"Pop/index.txt"_s);
    auto session = startSession();
    QVERIFY(session->settle());
    QVERIFY(contents(m_list).contains("Hit"));
    const int runsBefore = session->runs();

    touch(music(u".hidden.mp3"_s));
    touch(music(u"Pop/cover.jpg"_s));
    QDir().mkpath(music(u".cache/sub"_s));
    touch(music(u".cache/sub/x.mp3"_s));
    QVERIFY(session->settle());
    QCOMPARE(session->runs(), runsBefore);

    // A run then made for a real change writes the list again, and that
    // makes no further run.
    touch(music(u"Pop/Real.mp3"_s));
    QTRY_VERIFY_WITH_TIMEOUT(contents(m_list).contains("\r\nReal\r\n"), patienceMs);
    QVERIFY(session->settle());
    QCOMPARE(session->runs(), runsBefore + 1);
}

void TestWatch::watchesComeAndGoWithFolders()
{
    auto session = startSession();
    // Music, Jazz, Jazz/Live, Pop, Rock.
    QCOMPARE(session->keeper().watcher().watchCount(), 5);

    QVERIFY(QDir().mkpath(music(u"Folk/Old/Older"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(session->keeper().watcher().watchCount(), 8, patienceMs);
    QVERIFY(QDir(music(u"Jazz"_s)).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(session->keeper().watcher().watchCount(), 6, patienceMs);
    // Moved out of the tree: no longer watched, nor listed.
    QVERIFY(QDir().rename(music(u"Folk"_s), m_dir.filePath(u"Folk-away"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(session->keeper().watcher().watchCount(), 3, patienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(!contents(m_list).contains("Folk"), patienceMs);
    touch(m_dir.filePath(u"Folk-away/Old/Gone.mp3"_s));
    QVERIFY(session->settle());
    QVERIFY(!contents(m_list).contains("Gone"));
    QDir(m_dir.filePath(u"Folk-away"_s)).removeRecursively();
}

void TestWatch::typeZeroWatchesTheSourceFolderOnly()
{
    auto session = startSession(0);
    QCOMPARE(session->keeper().watcher().watchCount(), 1);
    QVERIFY(session->settle());
    const int runsBefore = session->runs();
    touch(music(u"Jazz/Unlisted.mp3"_s));
    QVERIFY(session->settle());
    QCOMPARE(session->runs(), runsBefore);
    touch(music(u"Omega.mp3"_s));
    QTRY_VERIFY_WITH_TIMEOUT(contents(m_list).contains("\r\nOmega"), patienceMs);
}

void TestWatch::listIsTheOneShotListAfterEveryChange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("playlist");

    QTest::addRow("folders and files, text, playlist") << 2 << false << true;
    QTest::addRow("folders and files, HTML, links") << 2 << true << false;
    QTest::addRow("folders, HTML, links") << 1 << true << false;
    QTest::addRow("source files") << 0 << false << false;
}

// The list kept by the watch is byte for byte what a fresh run writes over
// the same tree, after each change of a churn of them.
void TestWatch::listIsTheOneShotListAfterEveryChange()
{
    QFETCH(int, type);
    QFETCH(bool, html);
    QFETCH(bool, playlist);

    const QStringList churn = {
        u"mkdir Odd.mp3 && touch Odd.mp3/Inner.mp3 Pop/New.mp3 Jazz/Live/Late.mp3 Top.mp3"_s,
        u"mv Pop/Hit.mp3 Pop/Smash.mp3 && mv Top.mp3 Summit.mp3"_s,
        u"mv Jazz Blues"_s,
        u"rm Blues/Blue.mp3 Summit.mp3"_s,
        u"mkdir -p ../In/Ska/Deep && touch ../In/Ska/Deep/Skank.mp3 ../In/Ska/Rude.mp3 "
        "&& mv ../In/Ska Ska"_s,
        u"mv Ska Blues/Ska"_s,
        u"mv Blues/Live ../Out && touch ../Out/Unseen.mp3"_s,
        // A folder replaced by a file of the same name, and back.
        u"rm -r Odd.mp3 && touch Odd.mp3"_s,
        u"rm Odd.mp3 && mkdir Odd.mp3 && touch Odd.mp3/Back.mp3"_s,
        u"mv ../Out Blues/Ska/Deep/Returned"_s,
        u"mkdir -p ../Elsewhere && touch ../Elsewhere/Far.mp3 && ln -s ../Elsewhere Linked"_s,
        u"touch ../Elsewhere/Farther.mp3 && mkdir ../Elsewhere/Sub"_s,
        u"rm Linked && mkdir Linked && touch Linked/Near.mp3"_s,
        u"rm -r Blues Pop && touch Zed.mp3 .hidden.mp3"_s,
    };

    clearAround();
    CliOptions form;
    form.html = html;
    form.links = html;
    form.baseUrl = u"http://example.org/music/"_s;
    form.playlist = playlist;
    auto session = startSession(type, form);
    const QString oneShot = m_dir.filePath(u"out/one-shot.txt"_s);
    const auto beside = [](const QString &list) -> QString {
        return list.left(list.lastIndexOf(u'.')) + u".m3u8"_s;
    };
    constexpr int listedMs = 20000;
    for (const QString &change : churn) {
        QProcess shell;
        shell.setWorkingDirectory(m_music);
        shell.start(u"sh"_s, {u"-ec"_s, change});
        QVERIFY(shell.waitForFinished(patienceMs));
        QCOMPARE(shell.exitCode(), 0);

        QCOMPARE(session->listOnceInto(oneShot), 0);
        const QByteArray expected = contents(oneShot);
        QVERIFY(!expected.isEmpty());
        const bool listed = QTest::qWaitFor([&] { return contents(m_list) == expected; }, listedMs);
        QVERIFY2(listed,
                 qPrintable(change + u": "_s + firstDifference(contents(m_list), expected)));
        if (playlist)
            QCOMPARE(contents(beside(m_list)), contents(beside(oneShot)));
    }
    QCOMPARE(session->errors(), QString());
    clearAround();
}

// A source moved away is looked for, soon, and once another folder is in
// its place that one is watched and listed.
void TestWatch::sourceMovedAwayAndBackIsWatchedAgain()
{
    clearAround();
    auto session = startSession();
    QVERIFY(session->settle());
    FolderWatcher &watcher = session->keeper().watcher();
    QSignalSpy lost(&watcher, &FolderWatcher::sourceLost);
    QSignalSpy back(&watcher, &FolderWatcher::sourceBack);

    QVERIFY(QDir().rename(m_music, m_dir.filePath(u"Music.old"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, patienceMs);
    // The first look is due (a coarse timer may run late by a few percent).
    const int look = watcher.msUntilLook();
    QVERIFY2(look >= 0 && look < 2 * FolderWatcher::firstLookMs, qPrintable(QString::number(look)));
    touch(music(u"Fresh/New.mp3"_s));
    QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, patienceMs);
    QVERIFY(contents(m_list).contains("\r\nNew\r\n"));
    QVERIFY(!contents(m_list).contains("Alpha"));

    // Watched again: a change there is listed.
    touch(music(u"Fresh/Newer.mp3"_s));
    QTRY_VERIFY_WITH_TIMEOUT(contents(m_list).contains("\r\nNewer\r\n"), patienceMs);
    QCOMPARE(lost.count(), 1);
    clearAround();
}

void TestWatch::safetyNetRunsWhereChangesMayNotCome_data()
{
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("periodMinutes");

    QTest::addRow("local, no period asked") << 0 << 0;
    QTest::addRow("local, a period asked") << 7 << 7;
}

// On a local file system the watch alone keeps the list, unless a period is
// asked for: then it runs too, a safety net.
void TestWatch::safetyNetRunsWhereChangesMayNotCome()
{
    QFETCH(int, every);
    QFETCH(int, periodMinutes);

    CliOptions form;
    form.everyMinutes = every;
    auto session = startSession(2, form);
    const int due = session->keeper().msUntilPeriod();
    if (periodMinutes == 0)
        QCOMPARE(due, -1);
    else
        // Within a minute either way: a coarse timer may run late by a few percent.
        QVERIFY2(due > (periodMinutes - 1) * 60000 && due < (periodMinutes + 1) * 60000,
                 qPrintable(QString::number(due)));
    QCOMPARE(session->blindOn(), QString());
}

// A change made beneath a FUSE mount never reaches its watch: the list
// made again every few minutes (here shortened) picks it up all the same.
void TestWatch::changeBeneathFuseIsListedBySafetyNet()
{
    if (QStandardPaths::findExecutable(u"bindfs"_s).isEmpty())
        QSKIP("bindfs is not installed (Debian package bindfs)");
    if (!QFile::exists(u"/dev/fuse"_s))
        QSKIP("no FUSE here (/dev/fuse)");
    const QString under = m_dir.filePath(u"Under"_s);
    QDir(under).removeRecursively();
    QVERIFY(QDir().rename(m_music, under));
    QVERIFY(QDir().mkpath(m_music));
    QProcess mount;
    mount.start(u"bindfs"_s, {under, m_music});
    QVERIFY(mount.waitForFinished(patienceMs));
    if (mount.exitCode() != 0)
        QSKIP(qPrintable(u"bindfs cannot mount here: "_s + QString::fromLocal8Bit(mount.readAllStandardError())));
    const auto unmount = qScopeGuard([this] {
        QProcess::execute(u"fusermount"_s, {u"-u"_s, m_music});
    });
    {
        auto session = startSession();
        QCOMPARE(session->blindOn(), u"fuse"_s);
        QVERIFY(session->keeper().msUntilPeriod() > 9 * 60000);
        QVERIFY(session->settle());
        QVERIFY(contents(m_list).contains("\r\nHit\r\n"));

        session->keeper().setPeriodMs(300);
        touch(under + u"/Pop/Beneath.mp3"_s);
        QTRY_VERIFY_WITH_TIMEOUT(contents(m_list).contains("\r\nBeneath\r\n"), patienceMs);
        QCOMPARE(session->errors(), QString());
    }
}

QTEST_GUILESS_MAIN(TestWatch)
#include "tst_watch.moc"
