// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultSupport.h"
#include "support/OddNames.h"
#include "support/TestTree.h"
#include "support/WebServer.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Faults;

namespace {

bool exists(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

} // namespace

// quillorn-list on a library of names that are not UTF-8, given by the
// bytes of its arguments, and a real web server serving what it listed.
class TestDiskNames final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { TestTree::removeTree(m_tmp.path()); }
    void everyLinkFetchesItsOwnFile_data();
    void everyLinkFetchesItsOwnFile();
    void destinationKeepsItsBytes();
    void pageLinksToItsPlaylistByItsBytes();
    void sourceIsResolvedByTheSystem();
    void deletedWorkingFolder_data();
    void deletedWorkingFolder();
    void entryThatCannotBeReadIsNamed();

private:
    QByteArray path(const QByteArray &name) const { return m_root + '/' + name; }

    QTemporaryDir m_tmp;
    QByteArray m_root;
    QByteArray m_source;
    std::unique_ptr<ListCommand> m_list;
};

void TestDiskNames::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_root = QFile::encodeName(m_tmp.path());
    QVERIFY(::mkdir(path("home").constData(), 0755) == 0);
    m_list = std::make_unique<ListCommand>(QFile::decodeName(path("home")));
    // The library itself is named in Latin-1.
    m_source = OddNames::make(m_root, "lib\xe9");
    QVERIFY(!m_source.isEmpty());
}

void TestDiskNames::everyLinkFetchesItsOwnFile_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addRow("html") << QByteArray("--html");
    QTest::addRow("text") << QByteArray("--text");
}

void TestDiskNames::everyLinkFetchesItsOwnFile()
{
    QFETCH(QByteArray, mode);
    LoopbackWebServer server;
    const QString failed = server.startFetchable(m_tmp.path());
    if (!failed.isEmpty())
        QSKIP(qPrintable(failed));

    const QByteArray listPath = path("list\xe9" + mode);
    const Finished run = m_list->runBytes(
        {"-t", "2", mode, "--links", server.base().toLatin1() + "lib%E9/", m_source, listPath});
    QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
    QCOMPARE(run.err, QByteArray());
    const QByteArray list = OddNames::read(listPath);
    QVERIFY(!list.isEmpty());

    // Each link reaches the file whose path below the library it holds,
    // the three folders that read alike and the link's folder included.
    const QByteArrayList all = OddNames::files();
    QSet<QByteArray> reached;
    for (const QByteArray &href : OddNames::hrefs(list)) {
        if (!href.startsWith(server.base().toLatin1()))
            continue; // the footer's link to the program's page
        QByteArray body;
        QString error;
        QVERIFY2(LoopbackWebServer::fetch(href, &body, &error),
                 qPrintable(QString::fromLatin1(href) + u": "_s + error));
        const QByteArray below = QByteArray::fromPercentEncoding(
            href.mid(server.base().size() + int(qstrlen("lib%E9/"))));
        QCOMPARE(body, below);
        reached.insert(body);
    }
    QCOMPARE(reached, QSet<QByteArray>(all.begin(), all.end()));
}

void TestDiskNames::destinationKeepsItsBytes()
{
    // A file whose name reads the same: neither written nor, with --force,
    // replaced.
    const QByteArray lookalike = path("new\xef\xbf\xbd.txt");
    QVERIFY(TestTree::write(QFile::decodeName(lookalike), "not a list"));
    const QByteArray dest = path("new\xe9.txt");
    const Finished run = m_list->runBytes({"--force", "--text", m_source, dest});
    QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
    QVERIFY(OddNames::read(dest).contains("bad\xef\xbf\xbdname\r\n"));
    QCOMPARE(OddNames::read(lookalike), QByteArray("not a list"));

    // A folder whose name is not UTF-8 takes the default name.
    const Finished into = m_list->runBytes({"--force", "--html", m_source, path("lib\xe9/d\xff")});
    QVERIFY2(!into.crashed && into.exitCode == 0, into.err.constData());
    QVERIFY(exists(path("lib\xe9/d\xff/mp3.htm")));
    QVERIFY(::unlink(path("lib\xe9/d\xff/mp3.htm").constData()) == 0);
}

// A page named in Latin-1 links to its playlist by the bytes of its name,
// which a web server serving the folder finds.
void TestDiskNames::pageLinksToItsPlaylistByItsBytes()
{
    LoopbackWebServer server;
    const QString failed = server.startFetchable(m_tmp.path());
    if (!failed.isEmpty())
        QSKIP(qPrintable(failed));

    const Finished run
        = m_list->runBytes({"-t", "2", "--html", "--playlist", m_source, path("page\xe9.htm")});
    QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
    const QByteArray page = OddNames::read(path("page\xe9.htm"));
    QVERIFY2(page.contains("<a href=\"page%E9.m3u8\">"), page.left(400).constData());
    QByteArray body;
    QString error;
    QVERIFY2(LoopbackWebServer::fetch(server.base().toLatin1() + "page%E9.m3u8", &body, &error),
             qPrintable(error));
    QCOMPARE(body, OddNames::read(path("page\xe9.m3u8")));
    QVERIFY(body.startsWith("#EXTM3U\n"));
}

void TestDiskNames::sourceIsResolvedByTheSystem()
{
    // lnk/.. is the parent of lnk's target, the library, not the folder
    // that holds lnk: the same list as of the library named in full.
    QVERIFY(::symlink("lib\xe9/d\xe9", path("lnk").constData()) == 0);
    ListCommand here(QFile::decodeName(path("home")));
    here.setWorkingDirectory(m_tmp.path());
    const Finished relative = here.runBytes({"-t", "2", "--text", "lnk/..", "by-link.txt"});
    QVERIFY2(!relative.crashed && relative.exitCode == 0, relative.err.constData());
    const Finished absolute = here.runBytes({"-t", "2", "--text", m_source, path("by-name.txt")});
    QVERIFY2(!absolute.crashed && absolute.exitCode == 0, absolute.err.constData());
    QCOMPARE(OddNames::read(path("by-link.txt")), OddNames::read(path("by-name.txt")));
    QVERIFY(OddNames::read(path("by-link.txt")).contains("only_in_e9"));
    QVERIFY(::unlink(path("lnk").constData()) == 0);
}

void TestDiskNames::deletedWorkingFolder_data()
{
    QTest::addColumn<QByteArrayList>("arguments"); // "@" stands for the temporary folder
    QTest::addColumn<int>("exitCode");

    QTest::addRow("relative source") << QByteArrayList {"lib\xe9", "@/gone-1.txt"} << 2;
    QTest::addRow("relative destination") << QByteArrayList {"@/lib\xe9", "gone-2.txt"} << 2;
    QTest::addRow("dot") << QByteArrayList {".", "@/gone-3.txt"} << 2;
    // Absolute paths do not depend on the working folder.
    QTest::addRow("absolute") << QByteArrayList {"@/lib\xe9", "@/gone-4.txt"} << 0;
}

void TestDiskNames::deletedWorkingFolder()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(int, exitCode);
    for (QByteArray &argument : arguments)
        argument.replace("@", m_root);
    ListCommand here(QFile::decodeName(path("home")));
    here.setWorkingDirectory(m_tmp.path());
    const QByteArray before = "mkdir gone && cd gone && rmdir ../gone && ";
    const Finished run = here.runBytes(QByteArrayList {"--text"} + arguments, before);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    const QByteArray name = arguments.last().mid(arguments.last().lastIndexOf('/') + 1);
    if (exitCode == 2) {
        QVERIFY2(run.err.startsWith("quillorn-list: the working folder no longer exists; give "
                                    "SOURCE and DEST as absolute paths: "),
                 run.err.constData());
        // Never taken from the top of the file system, nor written anywhere.
        QVERIFY(!exists("/" + name));
        QVERIFY(!exists(path(name)));
    } else {
        QVERIFY(OddNames::read(path(name)).contains("plain\r\n"));
    }
}

void TestDiskNames::entryThatCannotBeReadIsNamed()
{
    const QString unavailable = unprivilegedUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(u"permissions bind only an unprivileged user: "_s + unavailable));

    // art\xe9 holds a link into a folder that others may not search, and a
    // folder after it: that folder is listed, the link is named.
    const QByteArray part = path("part");
    const QByteArrayList folders {part,           part + "/art\xe9",    part + "/art\xe9/z_sub",
                                  path("locked"), path("locked/inner"), path("out")};
    for (const QByteArray &folder : folders)
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    QVERIFY(TestTree::write(QFile::decodeName(part + "/top.mp3"), "top"));
    const int fd = ::open(QByteArray(part + "/art\xe9/z_sub/after.mp3").constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0 && ::close(fd) == 0);
    QVERIFY(::symlink("../../locked/inner", QByteArray(part + "/art\xe9/a_link").constData()) == 0);
    QVERIFY(::chmod(path("locked").constData(), 0700) == 0);
    QVERIFY(::chmod(path("out").constData(), 0777) == 0);
    QVERIFY(::chmod(m_root.constData(), 0755) == 0);

    ListCommand list(QFile::decodeName(path("home")));
    list.setUnprivileged(true);
    const QString out = QFile::decodeName(path("out/part.txt"));
    const Finished run = list.run({u"-t"_s, u"2"_s, u"--text"_s, QFile::decodeName(part), out});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errText(),
             u"quillorn-list: warning: cannot read, not listed: "_s + QFile::decodeName(part)
                 + u"/art\uFFFD/a_link: Permission denied\n"_s);
    QCOMPARE(entries(TestTree::read(out)),
             (QByteArrayList {"top", "\tart\xef\xbf\xbd", "\tz_sub", "after"}));
}

QTEST_GUILESS_MAIN(TestDiskNames)
#include "tst_disknames.moc"
