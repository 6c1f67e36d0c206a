// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultSupport.h"
#include "support/TestTree.h"
#include "support/WebServer.h"

#include "listing/names/DiskName.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Faults;

namespace {

// Every kind of byte a Linux name may hold, as paths under the source
// ("/" only between folders). Each file holds its own path, so that a
// download shows which file a link reached.
const QByteArrayList oddFiles {
    "say \"hi\".mp3",
    "it's.mp3",
    "<b>bold.mp3",
    "a > b.mp3",
    "Tom & Jerry.mp3",
    "&amp; already.mp3",
    "#1 hit.mp3",
    "100% pure.mp3",
    "%41%2F.mp3",
    "why?.mp3",
    "?x=1&y=2#top.mp3",
    "   leading spaces.mp3",
    "trailing spaces   .mp3",
    "tab\there.mp3",
    "new\nline.mp3",
    "carriage\rreturn.mp3",
    "back\\slash.mp3",
    "sub;delims=kept+as,they!are$('*').mp3",
    "at@colon:tilde~.mp3",
    "[brackets] {braces} |pipe| ^caret `tick`.mp3",
    "\x01\x02 control \x1f\x7f.mp3",
    "\xc3\xa9t\xc3\xa9 \xc3\xa0 l'Op\xc3\xa9ra.mp3",
    "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5.mp3",
    QByteArray(251, 'a') + ".mp3",
    QByteArray("\xc3\xa9").repeated(125) + "x.mp3",
    "odd \"folder\" <&> #?%/inner #1.mp3",
    " spaced folder /x.mp3",
    "line\nbreak/y.mp3",
    "%2e%2e/z.mp3",
    QByteArray(255, 'f') + "/in long folder.mp3",
};
// Not UTF-8: listed as the file list shows it, with U+FFFD, and no link to
// it can name its bytes.
const QByteArray invalidName = "bad \xff\xfe name.mp3";

// The three UTF-8 bytes of U+FFFD. Each of the two invalid bytes in invalidName is expected to
// show as one of these, hence two in a row in invalidShown.
const QByteArray replacement = "\xef\xbf\xbd";
const QByteArray invalidShown = "> bad " + replacement + replacement + " name</a>";

// One list entry as it stands in the page. Both fields stay escaped so that a test can check the
// escaping before it undoes it.
struct Link
{
    QByteArray href; // as written, HTML-escaped
    QByteArray shown; // as written, HTML-escaped
};

QList<Link> links(const QByteArray &html)
{
    QList<Link> out;
    for (qsizetype at = html.indexOf("<a href=\""); at >= 0;
         at = html.indexOf("<a href=\"", at + 1)) {
        // 9 is the length of the opening <a href=" and, further down, 8 is that of .mp3" > with
        // its trailing space. The +4 keeps the extension in href, while shown has none.
        const qsizetype hrefStart = at + 9;
        const qsizetype hrefEnd = html.indexOf(".mp3\" > ", hrefStart);
        const qsizetype shownEnd = html.indexOf("</a>", hrefEnd);
        if (hrefEnd < 0 || shownEnd < 0)
            break;
        out.append(Link {html.mid(hrefStart, hrefEnd + 4 - hrefStart),
                         html.mid(hrefEnd + 8, shownEnd - hrefEnd - 8)});
    }
    return out;
}

// The ampersand must come last: &amp;lt; then gives the text &lt;, where undoing it first would go
// on to turn that into a bare <.
QByteArray unescapeHtml(QByteArray text)
{
    return text.replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&quot;", "\"")
        .replace("&amp;", "&");
}

// A text that a page shows as it is: no markup, and "&" only as an entity.
bool escapedForHtml(const QByteArray &text)
{
    if (text.contains('<') || text.contains('>') || text.contains('"'))
        return false;
    // Matches an ampersand that starts none of the four entities unescapeHtml undoes, so "Tom &
    // Jerry" fails and "Tom &amp; Jerry" passes. Any other entity, such as &nbsp;, counts as a
    // bare ampersand too.
    static const QRegularExpression bareAmpersand(u"&(?!amp;|lt;|gt;|quot;)"_s);
    return !bareAmpersand.match(QString::fromUtf8(text)).hasMatch();
}

// Takes the path as raw bytes, because a name such as invalidName would not survive a trip through
// QString. An existing file is emptied and rewritten, so calling it again for the same path is
// harmless.
bool createFile(const QByteArray &path, const QByteArray &contents)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, as does -1: the tests identify a file by its contents,
    // which must therefore be complete.
    const bool ok = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    ::close(fd);
    return ok;
}

} // namespace

// Names with every character a Linux name may hold: the list escapes them
// for the page and percent-encodes their links, and a real web server
// serving the folder gives each link its own file.
class TestNames final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { TestTree::removeTree(path(u"source"_s)); }
    void textListKeepsNamesAsTheyAre();
    void htmlListEscapesAndEncodes();
    void everyLinkDownloadsItsFile();
    void noNameAddsAPlaylistLine_data();
    void noNameAddsAPlaylistLine();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QByteArray html(const QString &base);

    QTemporaryDir m_dir;
    // The source folder in the file system's encoding, set once by initTestCase. It is kept as
    // bytes so that odd names can be appended unchanged, and decoded only to be passed as an
    // argument.
    QByteArray m_source;
};

void TestNames::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(path(u"home/.config"_s)));
    m_source = QFile::encodeName(path(u"source"_s));
    QVERIFY(::mkdir(m_source.constData(), 0755) == 0);
    for (const QByteArray &file : oddFiles + QByteArrayList {invalidName}) {
        const qsizetype slash = file.lastIndexOf('/');
        const QByteArray folder = m_source + '/' + file.left(slash);
        // Names here have one folder at most, so a single mkdir is enough. Its result is not
        // checked, since createFile fails just below if the folder is missing.
        if (slash > 0)
            ::mkdir(folder.constData(), 0755);
        QVERIFY2(createFile(m_source + '/' + file, file), file.constData());
    }
}

QByteArray TestNames::html(const QString &base)
{
    const QString listPath = path(u"list-%1.htm"_s.arg(base.size()));
    const Finished run = ListCommand(path(u"home"_s))
                             .run({u"-t"_s, u"2"_s, u"--html"_s, u"--links"_s, base,
                                   QFile::decodeName(m_source), listPath});
    if (run.crashed || run.exitCode != 0)
        qWarning("quillorn-list: exit %d, crashed %d: %s", run.exitCode, run.crashed,
                 run.err.constData());
    return run.crashed || run.exitCode != 0 ? QByteArray() : TestTree::read(listPath);
}

void TestNames::textListKeepsNamesAsTheyAre()
{
    const QString listPath = path(u"list.txt"_s);
    const Finished run = ListCommand(path(u"home"_s))
                             .run({u"-t"_s, u"2"_s, u"--text"_s, u"--links"_s, u"http://h/"_s,
                                   QFile::decodeName(m_source), listPath});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    const QByteArray text = TestTree::read(listPath);
    // The name shown as it is, its link still percent-encoded.
    QVERIFY(text.contains("<a href=\"http://h/Tom%20&%20Jerry.mp3\" > Tom & Jerry</a>"));
    // The slash between folder and file stays a separator, while ? and # inside a name become %3F
    // and %23, which would otherwise start a query or a fragment.
    QVERIFY(text.contains(
        "<a href=\"http://h/odd%20%22folder%22%20%3C&%3E%20%23%3F%25/inner%20%231.mp3\" > inner "
        "#1</a>"));
    QVERIFY(text.contains("\r\n\r\n\todd \"folder\" <&> #?%\r\n"));
    QVERIFY(text.contains(invalidShown));
}

void TestNames::htmlListEscapesAndEncodes()
{
    const QByteArray page = html(u"http://h/"_s);
    QVERIFY(!page.isEmpty());
    const QList<Link> found = links(page);
    // The extra one is invalidName, which is listed although it is not in oddFiles.
    QCOMPARE(found.size(), oddFiles.size() + 1);

    static const QRegularExpression pchars(u"^http://h/[A-Za-z0-9._~!$&'()*+,;=:@/%-]*\\.mp3$"_s);
    for (const Link &link : found) {
        QVERIFY2(escapedForHtml(link.href) && escapedForHtml(link.shown), link.href.constData());
        // Entities are undone before the match because & and ; are both allowed in a link: a &lt;
        // left in place would pass, whereas the < it stands for is caught. Latin-1 maps each byte
        // to one character, so a raw non-ASCII byte fails as well.
        const QByteArray href = unescapeHtml(link.href);
        QVERIFY2(pchars.match(QString::fromLatin1(href)).hasMatch(), href.constData());
    }
    // A few written out in full: the visible name escaped, the link encoded
    // per segment, then escaped for the page.
    const QByteArrayList expected {
        "<a href=\"http://h/say%20%22hi%22.mp3\" > say &quot;hi&quot;</a>",
        "<a href=\"http://h/%3Cb%3Ebold.mp3\" > &lt;b&gt;bold</a>",
        "<a href=\"http://h/Tom%20&amp;%20Jerry.mp3\" > Tom &amp; Jerry</a>",
        "<a href=\"http://h/&amp;amp;%20already.mp3\" > &amp;amp; already</a>",
        "<a href=\"http://h/%2541%252F.mp3\" > %41%2F</a>",
        "<a href=\"http://h/%3Fx=1&amp;y=2%23top.mp3\" > ?x=1&amp;y=2#top</a>",
        "<a href=\"http://h/tab%09here.mp3\" > tab\\x09here</a>",
        "<a href=\"http://h/%20spaced%20folder%20/x.mp3\" > x</a>",
        "<a href=\"http://h/%252e%252e/z.mp3\" > z</a>",
    };
    // Percent signs of the name are encoded themselves, so %41 is linked as %2541 and one decoding
    // gives the name back, not the letter A.
    for (const QByteArray &entry : expected)
        QVERIFY2(page.contains(entry), entry.constData());
    QVERIFY(
        page.contains("</p><p>&nbsp;&nbsp;&nbsp; odd &quot;folder&quot; &lt;&amp;&gt; #?%<br>"));
    QVERIFY(page.contains(invalidShown));
}

void TestNames::everyLinkDownloadsItsFile()
{
    const QString noFetch = LoopbackWebServer::fetchUnavailable();
    if (!noFetch.isEmpty())
        QSKIP(qPrintable(noFetch + u": the links are not tried against a web server"_s));
    LoopbackWebServer server;
    const QString failed = server.start(QFile::decodeName(m_source));
    if (!failed.isEmpty())
        QSKIP(qPrintable(failed));

    // The page is built with the running server's base, so its links lead to that server.
    const QByteArray page = html(server.base());
    QVERIFY(!page.isEmpty());
    QSet<QByteArray> reached;
    for (const Link &link : links(page)) {
        // Only the entry of invalidName shows U+FFFD. It is also absent from the set compared at
        // the end.
        if (link.shown.contains(replacement))
            continue;
        QByteArray file;
        QString error;
        const QByteArray href = unescapeHtml(link.href);
        QVERIFY2(LoopbackWebServer::fetch(href, &file, &error),
                 QByteArray(href + ": " + error.toUtf8()).constData());
        // The file reached is the one whose name the entry shows.
        const QByteArray name = file.mid(file.lastIndexOf('/') + 1).chopped(4);
        // Its controls shown escaped.
        const QByteArray shown = DiskNames::printable(QString::fromUtf8(name)).toUtf8();
        // The contents give the path, for example "line\nbreak/y.mp3", from which the last segment
        // without its extension, "y", is compared. Without a slash, lastIndexOf gives -1 and the
        // whole path is the name.
        QVERIFY2(unescapeHtml(link.shown) == shown, file.constData());
        reached.insert(file);
    }
    // Two links reaching the same file add only one element, so a file that no link reached shows
    // up as missing here.
    QCOMPARE(reached, QSet<QByteArray>(oddFiles.begin(), oddFiles.end()));
}

void TestNames::noNameAddsAPlaylistLine_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addRow("links off") << QStringList();
    QTest::addRow("links on") << QStringList {u"--links"_s, u"http://h/"_s};
    QTest::addRow("links off, details") << QStringList {u"--details"_s};
}

// A name is one entry of the playlist, whatever it holds: never a line
// more, nor a directive of its own.
void TestNames::noNameAddsAPlaylistLine()
{
    QFETCH(QStringList, options);
    const QByteArrayList injecting {
        "y\n#EXTINF:1,Injected\nz.mp3",
        "x\n/etc/passwd.mp3",
        "cr\r#EXTINF:2,Also\rw.mp3",
        "#EXTINF:3,Leading.mp3",
    };
    // A folder apart from m_source, whose exact entry count other tests rely on. The rows share
    // it: on later rows mkdir finds the folders in place and createFile rewrites the same files.
    const QByteArray source = QFile::encodeName(path(u"injecting"_s));
    ::mkdir(source.constData(), 0755);
    int tracks = 0;
    for (const QByteArray &file : oddFiles + injecting) {
        // The folders' names as they are: "x\n/etc" is a folder x\n holding etc.
        for (qsizetype slash = file.indexOf('/'); slash >= 0; slash = file.indexOf('/', slash + 1))
            ::mkdir(QByteArray(source + '/' + file.left(slash)).constData(), 0755);
        QVERIFY2(createFile(source + '/' + file, file), file.constData());
        ++tracks;
    }
    // The row's tag goes into the name, so each row reads its own output: "links on" gives
    // injecting-links-on.txt.
    const QString listPath
        = path(u"injecting-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')
               + u".txt"_s);
    const Finished run = ListCommand(path(u"home"_s))
                             .run(QStringList {u"-t"_s, u"2"_s, u"--text"_s, u"--playlist"_s}
                                  + options + QStringList {QFile::decodeName(source), listPath});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    // The playlist is read beside the list, with the four characters of .txt replaced by .m3u8.
    const QByteArray playlist = TestTree::read(listPath.chopped(4) + u".m3u8"_s);
    // An empty string means no fault; otherwise the comparison prints the description. The
    // expected number of tracks is what the loop above created.
    QCOMPARE(playlistLinesFault(playlist, tracks), QString());
}

QTEST_GUILESS_MAIN(TestNames)
#include "tst_names.moc"
