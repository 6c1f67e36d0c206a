#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// quillorn-list as a real process: what only a process shows (signals, exit
// status, the per-user store found through the environment).
class TestCliProcess final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyStopsCleanlyOnSignal_data();
    void everyStopsCleanlyOnSignal();
    void watchLimitFallsBackToPeriodicRuns();
    void readsTheDesktopProgramsStore();

private:
    QProcessEnvironment environment() const;

    QTemporaryDir m_dir;
};

void TestCliProcess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir().mkpath(m_dir.filePath(u"Music/Jazz"_s));
    QDir().mkpath(m_dir.filePath(u"home/.config"_s));
    for (const QString &name : {u"Music/A.mp3"_s, u"Music/Jazz/B.mp3"_s}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

QProcessEnvironment TestCliProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, m_dir.filePath(u"home"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"home/.config"_s));
    return env;
}

void TestCliProcess::everyStopsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("mode");
    const QStringList every {u"--every"_s, u"1"_s};
    const QStringList watch {u"--watch"_s};
    QTest::addRow("every, SIGTERM") << int(SIGTERM) << every;
    QTest::addRow("every, SIGINT") << int(SIGINT) << every;
    QTest::addRow("watch, SIGTERM") << int(SIGTERM) << watch;
    QTest::addRow("watch, SIGINT") << int(SIGINT) << watch;
}

void TestCliProcess::everyStopsCleanlyOnSignal()
{
    QFETCH(int, signal);
    QFETCH(QStringList, mode);
    const QString list = m_dir.filePath(u"every.txt"_s);
    QFile::remove(list);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(QUILLORN_LIST_BINARY),
                  mode + QStringList {u"-t"_s, u"2"_s, m_dir.filePath(u"Music"_s), list});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile(list).size() > 0 && QFile::exists(list), 10000);
    // The first run is complete before the signal is seen.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile file(list);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Download Quillorn");
        }(),
        10000);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestCliProcess::watchLimitFallsBackToPeriodicRuns()
{
    // A user namespace of its own gives the run a watch limit of its own:
    // two watches, for a tree of three folders.
    QProcess probe;
    probe.start(u"unshare"_s, {u"-U"_s, u"-r"_s, u"true"_s});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit
        || probe.exitCode() != 0)
        QSKIP("no user namespaces here (unshare -U -r)");

    const QString list = m_dir.filePath(u"watched.txt"_s);
    QFile::remove(list);
    QDir().mkpath(m_dir.filePath(u"Music/Pop"_s));
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setReadChannel(QProcess::StandardError);
    process.start(u"unshare"_s,
                  {u"-U"_s, u"-r"_s, u"sh"_s, u"-c"_s,
                   u"echo 2 > /proc/sys/user/max_inotify_watches && exec \"$0\" \"$@\""_s,
                   QStringLiteral(QUILLORN_LIST_BINARY), u"--watch"_s, u"--every"_s, u"7"_s,
                   u"-t"_s, u"2"_s, m_dir.filePath(u"Music"_s), list});
    QVERIFY(process.waitForStarted());
    // Said once, and the list is made all the same.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile file(list);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Download Quillorn");
        }(),
        10000);
    QTRY_VERIFY_WITH_TIMEOUT(process.bytesAvailable() > 0 || process.state() != QProcess::Running,
                             10000);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("quillorn-list: the system's limit of folder watches is reached "
                        "(fs.inotify.max_user_watches): the list is made again every 7 "
                        "minutes\n"));
}

void TestCliProcess::readsTheDesktopProgramsStore()
{
    // The desktop program's store: organisation OSK, group QUOR.
    QFile ini(m_dir.filePath(u"home/.config/OSK.conf"_s));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[QUOR]\nHTML=Oui\nTitleHTML=From the store\nLangue=1\nListingType=0\n");
    ini.close();

    const QString list = m_dir.filePath(u"stored.htm"_s);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(QUILLORN_LIST_BINARY), {m_dir.filePath(u"Music"_s), list});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QFile file(list);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    QVERIFY(html.startsWith("<html><head><title>From the store</title>"));
    QVERIFY(html.contains("FICHIERS"));
    QVERIFY(!html.contains("Jazz"));
}

QTEST_GUILESS_MAIN(TestCliProcess)
#include "tst_cli_process.moc"
