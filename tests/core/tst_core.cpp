// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestTree.h"

#include "core/DefaultJobs.h"
#include "core/DisplayCheck.h"
#include "core/FileSystemKind.h"
#include "core/TextEditorLauncher.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks small functions that mostly take their input as arguments, so a row can describe a
// terminal, a display or a core count that the test machine does not have. A slot ending in _data
// fills a table, and Qt Test runs the slot of the same name once per row, which fetches the
// columns by name and compares one call's result. The slots depend on no earlier slot's result;
// init gives each run a fresh folder. The desktop entry test also writes a file where applications
// are registered, and the terminal test builds a PATH folder of its own. Declaring the metatype
// lets a FileSystemKind be a table column.
Q_DECLARE_METATYPE(FileSystemKind)

// The platform services the programs lean on: the command line that opens
// the finished list in the text editor, and whether the desktop program has
// a display to start on.
class TestCore final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each row of a table, not just once per slot.
    void init();

    void commandForExec_data();
    void commandForExec();
    void desktopEntry_data();
    void desktopEntry();
    void inTerminal_data();
    void inTerminal();

    void missingDisplay_data();
    void missingDisplay();
    void requestedPlatform();

    void fileSystemKind_data();
    void fileSystemKind();
    void defaultJobs_data();
    void defaultJobs();

private:
    // Owns the folder on disk: replacing or destroying the object deletes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_root;
};

void TestCore::init()
{
    // The assignment drops the previous row's folder, so nothing carries over from one row to the
    // next.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_root = m_tmp->path();
}

// Each row pairs an Exec line and a file path with the argument list expected from them, program
// first. An empty expected list means the line gives no usable command.
void TestCore::commandForExec_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");

    const QString list = u"/srv/www/mp3.txt"_s;
    QTest::addRow("single file") << u"gedit %f"_s << list << QStringList {u"gedit"_s, list};
    QTest::addRow("url list") << u"mousepad %U"_s << list << QStringList {u"mousepad"_s, list};
    // Two spaces and a tab separate the words here: a run of blanks counts as one separator and
    // adds no empty argument.
    QTest::addRow("options kept") << u"kate -b  --new\t%F"_s << list
                                  << QStringList {u"kate"_s, u"-b"_s, u"--new"_s, list};
    QTest::addRow("no field code: path appended")
        << u"nano"_s << list << QStringList {u"nano"_s, list};
    QTest::addRow("quoted program") << u"\"/opt/My Editor/edit\" --new %f"_s << list
                                    << QStringList {u"/opt/My Editor/edit"_s, u"--new"_s, list};
    QTest::addRow("escapes inside quotes")
        << u"edit \"say \\\"hi\\\" \\$HOME \\`x\\` \\\\\" %f"_s << list
        << QStringList {u"edit"_s, u"say \"hi\" $HOME `x` \\"_s, list};
    // The path has to go in after the line is split, or its own spaces and quotes would be taken
    // for syntax.
    QTest::addRow("path with spaces and quotes stays one argument")
        << u"gedit %f"_s << u"/tmp/My \"best\" list's $HOME.txt"_s
        << QStringList {u"gedit"_s, u"/tmp/My \"best\" list's $HOME.txt"_s};
    // A pair of quotes with nothing between them is still an argument, unlike a dropped field
    // code, which leaves no word behind.
    QTest::addRow("empty quoted argument kept")
        << u"edit \"\" %f"_s << list << QStringList {u"edit"_s, QString(), list};
    QTest::addRow("percent sign") << u"edit --title=100%% %f"_s << list
                                  << QStringList {u"edit"_s, u"--title=100%"_s, list};
    // The code is replaced within its word, so the result is the single argument
    // --file=/srv/www/mp3.txt.
    QTest::addRow("file code inside a word")
        << u"edit --file=%f"_s << list << QStringList {u"edit"_s, u"--file="_s + list};
    QTest::addRow("other codes dropped")
        << u"edit %i %c %k %f"_s << list << QStringList {u"edit"_s, list};
    // The first file code takes the path and the second yields nothing, so the editor is not
    // handed the same file twice.
    QTest::addRow("one file only") << u"edit %f %U"_s << list << QStringList {u"edit"_s, list};
    // A quote left open rejects the whole line; the word edit before it is not returned either.
    QTest::addRow("unbalanced quote") << u"edit \"%f"_s << list << QStringList();
    QTest::addRow("empty") << QString() << list << QStringList();
    // The path must not move up into the program's place, which would run the list itself.
    QTest::addRow("no program") << u"%f"_s << list << QStringList();
}

void TestCore::commandForExec()
{
    QFETCH(QString, exec);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    QCOMPARE(TextEditorLauncher::commandForExec(exec, path), expected);
}

// Two layers of escapes are undone in turn. The title holds four backslashes in the file: the
// entry's value rules make them two, and the quoting rules of the Exec line make them one, giving
// a\b. Likewise \s becomes a space first, and the quotes around it then keep /opt/my edit/bin/edit
// in one word.
void TestCore::desktopEntry_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QStringList>("command"); // for "/m/my list.txt"
    QTest::addColumn<bool>("terminal");
    // The entry's value escapes are undone before the Exec line is split.
    QTest::addRow("escapes, other groups ignored")
        << QByteArray("[Desktop Action new]\nExec=wrong\n[Desktop Entry]\nName=Editor\n"
                      "Exec=\"/opt/my\\sedit/bin/edit\" --title \"a\\\\\\\\b\" %F\n")
        << QStringList {u"/opt/my edit/bin/edit"_s, u"--title"_s, u"a\\b"_s, u"/m/my list.txt"_s}
        << false;
    // The later group's Terminal=false must not override the value in the main group.
    QTest::addRow("a terminal program")
        << QByteArray("[Desktop Entry]\nName=Vim\nExec=vim %F\nTerminal=true\n"
                      "[Desktop Action x]\nTerminal=false\n")
        << QStringList {u"vim"_s, u"/m/my list.txt"_s} << true;
}

void TestCore::desktopEntry()
{
    QFETCH(QByteArray, entry);
    QFETCH(QStringList, command);
    QFETCH(bool, terminal);
    // Test mode moves the writable locations away from the user's own, so it has to be on before
    // the folder is asked for.
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + u"/quillorn-test-editor.desktop"_s);
    // A failing check below returns before the file is removed; truncating clears what such a row
    // left behind.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(entry);
    // Closing flushes the buffered bytes, so the lookup that follows reads the complete entry.
    file.close();

    const TextEditorLauncher::DesktopEntry read
        = TextEditorLauncher::desktopEntry(u"quillorn-test-editor.desktop"_s);
    // The exec value is still one unsplit line, so it goes through commandForExec to be compared
    // as arguments.
    QCOMPARE(TextEditorLauncher::commandForExec(read.exec, u"/m/my list.txt"_s), command);
    QCOMPARE(read.terminal, terminal);
    QVERIFY(file.remove());
    // With the file gone the same name must give an empty string, so an earlier answer may not be
    // reused.
    QCOMPARE(TextEditorLauncher::execOfDesktopEntry(u"quillorn-test-editor.desktop"_s), QString());
}

void TestCore::inTerminal_data()
{
    // Programs named in a PATH of the test's own: "term" and
    // "x-terminal-emulator" exist, "gone" does not.
    QTest::addColumn<QString>("terminalVariable");
    QTest::addColumn<bool>("withDebianTerminal");
    QTest::addColumn<QStringList>("expected"); // the folder stands for "@"
    // The tail shared by the rows that find a terminal: -e, then the command to run, with the
    // spaced path as one argument.
    const QStringList vim {u"-e"_s, u"vim"_s, u"/m/a list.txt"_s};
    QTest::addRow("$TERMINAL first") << u"term"_s << true << QStringList {u"@/term"_s} + vim;
    QTest::addRow("$TERMINAL with its arguments")
        << u"term --single"_s << true << QStringList {u"@/term"_s, u"--single"_s} + vim;
    QTest::addRow("$TERMINAL not found: Debian's")
        << u"gone"_s << true << QStringList {u"@/x-terminal-emulator"_s} + vim;
    QTest::addRow("Debian's") << QString() << true
                              << QStringList {u"@/x-terminal-emulator"_s} + vim;
    // The program term is in the PATH here too, but it is not picked unless $TERMINAL names it.
    QTest::addRow("no terminal") << QString() << false << QStringList();
}

void TestCore::inTerminal()
{
    QFETCH(QString, terminalVariable);
    QFETCH(bool, withDebianTerminal);
    QFETCH(QStringList, expected);
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    // A QVERIFY in a lambda returns from the lambda alone: the failure is recorded, but the test
    // goes on.
    const auto makeProgram = [&bin](const QString &name) {
        QFile program(bin.filePath(name));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        QVERIFY(program.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    };
    makeProgram(u"term"_s);
    if (withDebianTerminal)
        makeProgram(u"x-terminal-emulator"_s);
    // Starts out empty rather than as a copy of the system's, so the tester's own PATH and
    // TERMINAL have no effect.
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, bin.path());
    if (!terminalVariable.isEmpty())
        environment.insert(u"TERMINAL"_s, terminalVariable);
    // The folder's name is known only at run time, so @/term becomes the full path here, just
    // before the comparison.
    for (QString &word : expected)
        word.replace(u"@"_s, bin.path());
    QCOMPARE(TextEditorLauncher::inTerminal({u"vim"_s, u"/m/a list.txt"_s}, environment), expected);
}

// The missing column is the message expected; an empty one means that the program can start.
void TestCore::missingDisplay_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("missing");

    const QString neither = u"no display: neither DISPLAY nor WAYLAND_DISPLAY is set"_s;
    QTest::addRow("Qt's choice, no display") << QString() << QString() << QString() << neither;
    // A platform name of blanks alone counts as no choice at all.
    QTest::addRow("Qt's choice, empty names") << u" "_s << QString() << QString() << neither;
    QTest::addRow("Qt's choice, X11") << QString() << u":0"_s << QString() << QString();
    QTest::addRow("Qt's choice, Wayland") << QString() << QString() << u"wayland-0"_s << QString();
    // The Wayland display that is set does not help, because xcb was asked for by name.
    QTest::addRow("xcb without DISPLAY") << u"xcb"_s << QString() << u"wayland-0"_s
                                         << u"no display: DISPLAY is not set (platform xcb)"_s;
    QTest::addRow("wayland without WAYLAND_DISPLAY")
        << u"wayland-egl"_s << u":0"_s << QString()
        << u"no display: WAYLAND_DISPLAY is not set (platform wayland-egl)"_s;
    // One reachable platform in the list is enough: wayland fails for want of its variable, xcb
    // finds :0.
    QTest::addRow("a list, the second reachable")
        << u"wayland;xcb"_s << u":0"_s << QString() << QString();
    QTest::addRow("a list, none reachable")
        << u"wayland;xcb"_s << QString() << QString() << neither;
    // Platforms that need no window system start anywhere, as tests use them.
    QTest::addRow("offscreen") << u"offscreen"_s << QString() << QString() << QString();
    QTest::addRow("minimal") << u"minimal"_s << QString() << QString() << QString();
    QTest::addRow("with options") << u"offscreen:fontengine=freetype"_s << QString() << QString()
                                  << QString();
    QTest::addRow("xcb with options") << u"xcb:foo=1"_s << u":1"_s << QString() << QString();
}

void TestCore::missingDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, missing);
    QProcessEnvironment environment;
    // An empty column leaves the variable unset instead of setting it to an empty string.
    if (!display.isEmpty())
        environment.insert(u"DISPLAY"_s, display);
    if (!wayland.isEmpty())
        environment.insert(u"WAYLAND_DISPLAY"_s, wayland);
    QCOMPARE(DisplayCheck::missingDisplay(platform, environment), missing);
}

void TestCore::requestedPlatform()
{
    QProcessEnvironment environment;
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // The argument wins over the variable, as in Qt; its value is the next argument.
    QCOMPARE(
        DisplayCheck::requestedPlatform({u"quillorn"_s, u"-platform"_s, u"xcb"_s}, environment),
        u"xcb"_s);
    QCOMPARE(
        DisplayCheck::requestedPlatform({u"quillorn"_s, u"--platform"_s, u"xcb"_s}, environment),
        u"xcb"_s);
    // An option with no value after it is passed over, and the variable decides.
    QCOMPARE(DisplayCheck::requestedPlatform({u"quillorn"_s, u"-platform"_s}, environment),
             u"offscreen"_s);
    // An empty result means that nothing was requested, which the missingDisplay rows treat as
    // Qt's choice.
    QCOMPARE(DisplayCheck::requestedPlatform({u"quillorn"_s}, QProcessEnvironment()), QString());
}

// Kinds expected to be local are named by their magic number in lower-case hex without leading
// zeros, so 0x01021994 gives 0x1021994; the remote ones have a word.
void TestCore::fileSystemKind_data()
{
    QTest::addColumn<qint64>("magic");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("name");

    QTest::addRow("ext4") << qint64(0xEF53) << false << u"0xef53"_s;
    QTest::addRow("tmpfs") << qint64(0x01021994) << false << u"0x1021994"_s;
    QTest::addRow("nfs") << qint64(0x6969) << true << u"nfs"_s;
    // This value does not fit a signed 32-bit integer; the 64-bit column keeps it positive.
    QTest::addRow("cifs") << qint64(0xFF534D42) << true << u"cifs"_s;
    // bindfs shows a local folder, yet it counts as remote, because the magic number is the same
    // for both.
    QTest::addRow("fuse (sshfs, bindfs)") << qint64(0x65735546) << true << u"fuse"_s;
    QTest::addRow("9p") << qint64(0x01021997) << true << u"9p"_s;
}

void TestCore::fileSystemKind()
{
    QFETCH(qint64, magic);
    QFETCH(bool, remote);
    QFETCH(QString, name);
    const FileSystemKind kind = FileSystemKind::ofMagic(magic);
    QVERIFY(kind.known);
    QCOMPARE(kind.remote, remote);
    QCOMPARE(kind.name, name);

    // A test's temporary folder is on a local disk or in memory here; a
    // path that does not exist is not known.
    QVERIFY(FileSystemKind::of(QFile::encodeName(m_root)).known);
    QVERIFY(!FileSystemKind::of(QFile::encodeName(m_root + u"/none"_s)).known);
}

void TestCore::defaultJobs_data()
{
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("jobs");

    const FileSystemKind ext4 = FileSystemKind::ofMagic(0xEF53);
    const FileSystemKind tmpfs = FileSystemKind::ofMagic(0x01021994);
    const FileSystemKind nfs = FileSystemKind::ofMagic(0x6969);
    const FileSystemKind fuse = FileSystemKind::ofMagic(0x65735546);
    // Built without ofMagic, it stands for a file system that could not be identified.
    const FileSystemKind unknown;
    // On a local disk, the cores up to 8: on one core a second thread only
    // waits its turn, on two it still finishes sooner.
    QTest::addRow("ext4, 1 core") << ext4 << 1 << 1;
    QTest::addRow("ext4, 2 cores") << ext4 << 2 << 2;
    QTest::addRow("ext4, 4 cores") << ext4 << 4 << 4;
    QTest::addRow("ext4, 8 cores") << ext4 << 8 << 8;
    // The smaller of 15 cores and the limit of 8 is taken.
    QTest::addRow("ext4, 15 cores") << ext4 << 15 << 8;
    QTest::addRow("tmpfs, 64 cores") << tmpfs << 64 << 8;
    // A count of 0 is raised to 1, as no jobs at all would leave the work undone.
    QTest::addRow("ext4, no core counted") << ext4 << 0 << 1;
    // Not known (statfs failed): taken as local.
    QTest::addRow("unknown, 2 cores") << unknown << 2 << 2;
    QTest::addRow("unknown, 15 cores") << unknown << 15 << 8;
    // Over a network or FUSE, round trips bound the reading, not the cores.
    QTest::addRow("nfs, 1 core") << nfs << 1 << 16;
    // The same 16 as on one core: for a remote kind the core count does not enter the result.
    QTest::addRow("nfs, 15 cores") << nfs << 15 << 16;
    QTest::addRow("fuse (sshfs), 2 cores") << fuse << 2 << 16;
    QTest::addRow("fuse (sshfs), 64 cores") << fuse << 64 << 16;
}

void TestCore::defaultJobs()
{
    QFETCH(FileSystemKind, kind);
    QFETCH(int, cores);
    QFETCH(int, jobs);
    QCOMPARE(DefaultJobs::choose(kind, cores), jobs);
}

// Runs on a QCoreApplication, so these tests, the display ones included, need no display
// themselves.
QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
