// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// quillorn started where there is no display to open: one line that says so
// and points to the headless companion, and status 1, never Qt's abort.
class TestApp final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A temporary folder that could not be made would give the child empty or relative paths for
    // its home, so the whole run stops here before a test uses it.
    void initTestCase() { QVERIFY(m_home.isValid()); }
    void withoutDisplay_data();
    void withoutDisplay();
    void offscreenNeedsNoDisplay();
    void unwritableVersion();
    void printsAndExits_data();
    void printsAndExits();

private:
    // An empty platform or display leaves that variable unset in the child, which is not the same
    // as setting it to an empty text.
    QProcessEnvironment environment(const QString &platform, const QString &display) const;

    QTemporaryDir m_home;
};

QProcessEnvironment TestApp::environment(const QString &platform, const QString &display) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child starts from the tester's own environment, so these three go first: a real desktop
    // session would otherwise lend its display to the rows that expect none.
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    if (!platform.isEmpty())
        env.insert(u"QT_QPA_PLATFORM"_s, platform);
    if (!display.isEmpty())
        env.insert(u"DISPLAY"_s, display);
    // With home and configuration folder inside m_home, the child finds none of the tester's
    // stored settings and leaves nothing behind in them.
    env.insert(u"HOME"_s, m_home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
    // Wayland clients look for a default socket in this folder even when WAYLAND_DISPLAY is unset;
    // pointing it at the temporary folder leaves none to find.
    env.insert(u"XDG_RUNTIME_DIR"_s, m_home.path());
    return env;
}

void TestApp::withoutDisplay_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QByteArray>("line");

    // The closing line break belongs to the expected text, so the endsWith() check in
    // withoutDisplay() also proves that nothing follows the hint.
    const QByteArray hint = "; quillorn-list is the headless companion (quillorn-list --help)\n";
    QTest::addRow("Qt's choice")
        << QString() << QString()
        << "quillorn: no display: neither DISPLAY nor WAYLAND_DISPLAY is set" + hint;
    QTest::addRow("xcb") << u"xcb"_s << QString()
                         << "quillorn: no display: DISPLAY is not set (platform xcb)" + hint;
    // Named, but no X server answers there: found only by Qt's plugin.
    QTest::addRow("display without a server")
        << u"xcb"_s << u":4711"_s << "quillorn: cannot open the display :4711" + hint;
}

void TestApp::withoutDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QByteArray, line);
    QProcess quillorn;
    quillorn.setProcessEnvironment(environment(platform, display));
    quillorn.start(QStringLiteral(QUILLORN_BINARY), QStringList());
    QVERIFY(quillorn.waitForFinished(30000));
    // The exit code means something only after a normal exit; an abort inside Qt would show up
    // here as a crash.
    QCOMPARE(quillorn.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quillorn.exitCode(), 1);
    const QByteArray err = quillorn.readAllStandardError();
    // Qt's own warning about the server may come first; the last line is ours.
    QVERIFY2(err.endsWith(line), err.constData());
    // These words come from Qt's own fatal message about platform plugins, which must not reach
    // the user even ahead of the expected line.
    QVERIFY2(!err.contains("Available platform plugins"), err.constData());
}

void TestApp::offscreenNeedsNoDisplay()
{
    QProcess quillorn;
    quillorn.setProcessEnvironment(environment(u"offscreen"_s, QString()));
    endsWithTest(quillorn);
    quillorn.start(QStringLiteral(QUILLORN_BINARY), QStringList());
    QVERIFY(quillorn.waitForStarted());
    // Running out of time is the wanted result: the program is still up after two seconds, with no
    // display set. If it ended early, its error output explains why.
    QVERIFY2(!quillorn.waitForFinished(2000), quillorn.readAllStandardError().constData());
    // The window has no one to close it, so the process is asked to end; how it exits is not
    // checked, only that it does within ten seconds.
    quillorn.terminate();
    QVERIFY(quillorn.waitForFinished(10000));
}

void TestApp::unwritableVersion()
{
    QProcess quillorn;
    quillorn.setProcessEnvironment(environment(QString(), QString()));
    // Linux opens /dev/full normally but fails each write to it with "No space left on device", so
    // the error appears only when the text is really written out.
    quillorn.setStandardOutputFile(u"/dev/full"_s);
    quillorn.start(QStringLiteral(QUILLORN_BINARY), {u"--version"_s});
    QVERIFY(quillorn.waitForFinished(10000));
    QCOMPARE(quillorn.exitCode(), 1);
    // Status 1 is also what a missing display gives, and none is set here; the exact text proves
    // that the write error was reported and the display never came into it.
    QCOMPARE(quillorn.readAllStandardError(),
             QByteArray("quillorn: write error: No space left on device\n"));
}

void TestApp::printsAndExits_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("start");
    // The text is compared as a prefix, so the usage line is fixed while the option descriptions
    // below it may change.
    QTest::addRow("--help") << u"--help"_s << QByteArray("Usage: quillorn [--help] [--version]");
    QTest::addRow("-h") << u"-h"_s << QByteArray("Usage: quillorn [--help] [--version]");
    QTest::addRow("--version") << u"--version"_s << QByteArray("quillorn 1.50.1012\n");
}

void TestApp::printsAndExits()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, start);
    // With a display it could open the window; it must not, nor need one.
    QProcess quillorn;
    quillorn.setProcessEnvironment(environment(u"offscreen"_s, QString()));
    quillorn.start(QStringLiteral(QUILLORN_BINARY), {option});
    QVERIFY(quillorn.waitForFinished(30000));
    QCOMPARE(quillorn.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quillorn.exitCode(), 0);
    const QByteArray out = quillorn.readAllStandardOutput();
    QVERIFY2(out.startsWith(start), out.constData());
    QCOMPARE(quillorn.readAllStandardError(), QByteArray());
}

// The test itself needs no window system, so it runs on the same display-less machines that it
// imitates for its children.
QTEST_GUILESS_MAIN(TestApp)
#include "tst_app.moc"
