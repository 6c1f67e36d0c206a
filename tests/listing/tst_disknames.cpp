// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeViews.h"
#include "support/FaultSupport.h"
#include "support/OddNames.h"
#include "support/TestTree.h"

#include "listing/walk/DirList.h"
#include "listing/walk/FolderWalk.h"
#include "listing/format/ListFormat.h"
#include "listing/publish/ListPublisher.h"
#include "listing/ListRun.h"
#include "listing/MainFormState.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray shown = "\xef\xbf\xbd"; // U+FFFD

MainFormState styled(bool html, bool links)
{
    MainFormState state;
    state.LISTINGtype = 2;
    state.HTMLsupply = html;
    state.DownAllow = links;
    state.BaseUrl = u"http://h/"_s;
    ListFormat::setStyleStrings(state, u"T"_s);
    return state;
}

} // namespace

// Names that are not UTF-8, read from a real folder: each is opened,
// compared and linked by its own bytes, and shown as its decoded text.
class TestDiskNames final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { TestTree::removeTree(m_tmp.path()); }
    void readingKeepsEveryNamesBytes();
    void everyFolderOpensItsOwnFiles();
    void walkListsEveryFileUnderItsOwnFolder();
    void linksHoldTheNamesBytes_data();
    void linksHoldTheNamesBytes();
    void messagesShowControlsEscaped();
    void textOfUtf8NamesIsExact_data();
    void textOfUtf8NamesIsExact();
    void utf8IsWhatReadsBackTheSame_data();
    void utf8IsWhatReadsBackTheSame();

private:
    // A type-2 walk of the tree in that style; the list's bytes.
    QByteArray walk(const MainFormState &style, QStringList *unread, int *partlyRead);

    QTemporaryDir m_tmp;
    QByteArray m_source;
};

void TestDiskNames::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_source = OddNames::make(QFile::encodeName(m_tmp.path()));
    QVERIFY(!m_source.isEmpty());
}

void TestDiskNames::readingKeepsEveryNamesBytes()
{
    DirList dir;
    QVERIFY(dir.setNativePath(m_source));
    // Three names read "d\uFFFD": all three kept, in the order of their bytes.
    QCOMPARE(
        dir.names(),
        (QStringList {u"art\uFFFD"_s, u"d\uFFFD"_s, u"d\uFFFD"_s, u"d\uFFFD"_s, u"\uFFFDcont"_s}));
    QCOMPARE(dir.nativeNames(),
             (QVector<QByteArray> {"art\xe9", "d\xe9", "d\xef\xbf\xbd", "d\xff",
                                   "\x80"
                                   "cont"}));
    QCOMPARE(dir.nativeList(1), m_source + "/d\xe9");
    QCOMPARE(dir.list(1), QFile::decodeName(m_source) + u"/d\uFFFD"_s);

    FileList files;
    QVERIFY(files.setNativePath(m_source));
    QCOMPARE(files.names(), (QStringList {u"bad\uFFFDname.mp3"_s, u"plain.mp3"_s}));
    QCOMPARE(files.nativeList(0), QByteArray("bad\xe9name.mp3"));
}

void TestDiskNames::everyFolderOpensItsOwnFiles()
{
    DiskSource source(QFile::decodeName(m_source));
    QVERIFY(source.dir.setNativePath(m_source));
    const QVector<QByteArray> folders = source.dir.nativeNames();
    for (const QByteArray &name : folders) {
        QVERIFY(source.dir.setNativePath(m_source + '/' + name));
        QCOMPARE(source.dir.nativePath(), m_source + '/' + name);
        for (int i = 0; i < source.files.listCount(); ++i) {
            const QByteArray file = name + '/' + source.files.nativeList(i);
            QVERIFY2(OddNames::files().contains(file), file.constData());
            QCOMPARE(OddNames::read(m_source + '/' + file), file);
        }
        // Back up, by the path's bytes.
        QVERIFY(source.dir.setNativePath(m_source + '/'));
        QCOMPARE(source.dir.nativePath(), m_source);
    }
}

QByteArray TestDiskNames::walk(const MainFormState &style, QStringList *unread, int *partlyRead)
{
    MainFormState state = style;
    FakeViews views(QFile::decodeName(m_source));
    views.stack().addItem(u"0"_s);
    // The list's own name is not UTF-8 either.
    const QByteArray listPath = QFile::encodeName(m_tmp.path()) + "/list \xe9";
    ::unlink(listPath.constData());
    ListPublisher out;
    if (!out.open(listPath))
        return {};
    FolderWalk walk(state, views, out);
    if (!walk.run() || !out.commit())
        return {};
    *unread = walk.unreadFolders();
    *partlyRead = int(walk.partlyReadFolders().size());
    if (views.sourceFolders().nativePath() != m_source)
        return {};
    return OddNames::read(listPath);
}

void TestDiskNames::walkListsEveryFileUnderItsOwnFolder()
{
    QStringList unread;
    int partlyRead = -1;
    const QByteArray list = walk(styled(false, false), &unread, &partlyRead);
    // Each folder followed by its own files, the link inside art\xe9 walked
    // and the folder after it too, nothing reported unread.
    QCOMPARE(Faults::entries("# FILES #\r\n" + list), OddNames::textEntries());
    QCOMPARE(unread, QStringList());
    QCOMPARE(partlyRead, 0);
}

void TestDiskNames::linksHoldTheNamesBytes_data()
{
    QTest::addColumn<bool>("html");
    QTest::addRow("text") << false;
    QTest::addRow("html") << true;
}

void TestDiskNames::linksHoldTheNamesBytes()
{
    QFETCH(bool, html);
    QStringList unread;
    int partlyRead = -1;
    const QByteArray list = walk(styled(html, true), &unread, &partlyRead);
    const QByteArrayList all = OddNames::files();
    QByteArrayList reached;
    for (const QByteArray &href : OddNames::hrefs(list)) {
        QVERIFY2(href.startsWith("http://h/"), href.constData());
        // Every byte that is not plain ASCII is percent-encoded.
        for (const char c : href)
            QVERIFY2(uchar(c) > 0x20 && uchar(c) < 0x7f, href.constData());
        reached.append(QByteArray::fromPercentEncoding(href.mid(9)));
    }
    QCOMPARE(QSet<QByteArray>(reached.begin(), reached.end()),
             QSet<QByteArray>(all.begin(), all.end()));
    QCOMPARE(reached.size(), all.size());
    // The one that is not UTF-8 in full, in both modes: the entry shows
    // U+FFFD, the link holds the byte.
    QVERIFY(list.contains("<a href=\"http://h/d%E9/only_in_e9.mp3\" > only_in_e9</a>"));
    QVERIFY(list.contains(
        QByteArray("<a href=\"http://h/bad%E9name.mp3\" > bad" + shown + "name</a>")));
    QVERIFY(list.contains("<a href=\"http://h/d%EF%BF%BD/only_in_fffd.mp3\" > only_in_fffd</a>"));
    QVERIFY(list.contains(
        QByteArray("<a href=\"http://h/%80cont/cont%80.mp3\" > cont" + shown + "</a>")));
}

void TestDiskNames::messagesShowControlsEscaped()
{
    // The overwrite question names a list whose name would retitle a
    // terminal; the box shows the escape, the run writes the real name.
    MainFormState state = styled(false, false);
    FakeViews views(QFile::decodeName(m_source));
    views.destination = m_tmp.path();
    views.name = u"x\x1b]0;owned\x07.txt"_s;
    const QByteArray listPath = QFile::encodeName(m_tmp.path()) + "/x\x1b]0;owned\x07.txt";
    QVERIFY(TestTree::write(QFile::decodeName(listPath), "old"));
    QCOMPARE(runList(state, views).status, RunOutcome::Status::Written);
    const QStringList asked = views.events.filter(u"ask "_s);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.constFirst(),
             u"ask "_s + m_tmp.path()
                 + u"/x\\x1b]0;owned\\x07.txt\r\nThis file exists, overwrite ?"_s);
    QVERIFY(OddNames::read(listPath).contains("plain\r\n"));
}

void TestDiskNames::textOfUtf8NamesIsExact_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("accents") << QByteArray("\xc3\x89t\xc3\xa9.mp3") << u"\u00C9t\u00E9.mp3"_s;
    // ASCII is told eight bytes at a time, then byte by byte.
    QTest::addRow("accent past eight bytes")
        << QByteArray("Track 01 \xc3\xa9t\xc3\xa9.mp3") << u"Track 01 \u00E9t\u00E9.mp3"_s;
    QTest::addRow("accent split by the last word")
        << QByteArray("Sixteen letters\xc3\xa9") << u"Sixteen letters\u00E9"_s;
    // A byte order mark is a character of the name like any other: the
    // files beside the list name the file by this text.
    QTest::addRow("byte order mark first")
        << QByteArray("\xef\xbb\xbfSong.mp3") << u"\uFEFFSong.mp3"_s;
    QTest::addRow("byte order mark inside")
        << QByteArray("A\xef\xbb\xbf\xc3\xa9.mp3") << u"A\uFEFF\u00E9.mp3"_s;
}

void TestDiskNames::textOfUtf8NamesIsExact()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DiskNames::toText(bytes), text);
    QCOMPARE(DiskNames::fromText(text), bytes);
    QCOMPARE(DiskName::fromBytes(bytes).text, text);
}

void TestDiskNames::utf8IsWhatReadsBackTheSame_data()
{
    // Bytes that isUtf8() takes as their text's own UTF-8 must read back
    // to the same bytes, and no others may: the files beside the list then
    // use the bytes in place of the text.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::addRow("ASCII") << QByteArray("Song.mp3") << true;
    QTest::addRow("empty") << QByteArray() << true;
    QTest::addRow("accents") << QByteArray("\xc3\x89t\xc3\xa9.mp3") << true;
    QTest::addRow("four bytes") << QByteArray("\xf0\x9f\x8e\xb5.mp3") << true;
    QTest::addRow("last code point") << QByteArray("\xf4\x8f\xbf\xbf") << true;
    QTest::addRow("noncharacter") << QByteArray("\xef\xbf\xbe") << true;
    QTest::addRow("byte order mark") << QByteArray("\xef\xbb\xbfSong.mp3") << true;
    QTest::addRow("Latin-1") << QByteArray("\xe9t\xe9.mp3") << false;
    QTest::addRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    QTest::addRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << false;
    QTest::addRow("overlong four bytes") << QByteArray("\xf0\x8f\xbf\xbf") << false;
    QTest::addRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
    QTest::addRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::addRow("cut short at the end") << QByteArray("Song\xc3") << false;
    QTest::addRow("cut short before ASCII") << QByteArray("\xe2\x82.mp3") << false;
    QTest::addRow("lone trail byte") << QByteArray("\x80.mp3") << false;
    // Past the first eight bytes, looked at eight at a time.
    QTest::addRow("Latin-1 after eight ASCII") << QByteArray("Track 01\xe9.mp3") << false;
    QTest::addRow("cut short after eight ASCII") << QByteArray("Track 01\xc3") << false;
    QTest::addRow("UTF-8 after eight ASCII")
        << QByteArray("Track 01 \xc3\xa9t\xc3\xa9.mp3") << true;
    // Every lead byte before every second byte, then a third and fourth
    // that fit: what the table above leaves out.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (const int second : {0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0}) {
            const QByteArray bytes = QByteArray(1, char(lead)) + char(second) + "\x80\x80";
            QTest::addRow("%02x %02x", lead, second)
                << bytes << (DiskNames::toText(bytes).toUtf8() == bytes);
        }
    }
}

void TestDiskNames::utf8IsWhatReadsBackTheSame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QCOMPARE(DiskNames::toText(bytes).toUtf8() == bytes, utf8);
    QCOMPARE(DiskNames::isUtf8(bytes), utf8);
}

QTEST_GUILESS_MAIN(TestDiskNames)
#include "tst_disknames.moc"
