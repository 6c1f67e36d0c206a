// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeViews.h"
#include "support/FaultSupport.h"
#include "support/TestTree.h"

#include "listing/format/DiskPath.h"
#include "listing/read/FolderReader.h"
#include "listing/walk/FolderWalk.h"
#include "listing/format/ListFormat.h"
#include "listing/publish/ListPublisher.h"
#include "listing/MainFormState.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Ends in a slash because the expected links append the relative path to it directly: base plus
// "Jazz/Live/Night.mp3" must give one well-formed address.
const QString base = u"http://your.ip/your.dir/"_s;

// A folder tree held in memory, for names the disk would never show the walk.
struct MemoryTree
{
    // A path exists for MemoryFolders only if it is a key here, so a folder without sub-folders
    // still needs an entry with an empty list. Keys have no trailing slash, apart from the root
    // "/".
    QMap<QString, QStringList> folders; // path -> names of its sub-folders
    // A folder without files may be left out: looking it up gives an empty list, and so a count of
    // 0.
    QMap<QString, QStringList> files; // path -> names of its files
};

class MemoryFolders final : public FolderView
{
public:
    // Keeps a reference, so the tree must outlive the view. The path starts out empty, so a test
    // must call setPath() before it walks.
    explicit MemoryFolders(const MemoryTree &tree)
        : m_tree(tree)
    {}
    QString path() const override { return m_path; }
    // Normalizes before the lookup because the walk climbs with a trailing slash: "/A/" has to
    // find the key "/A". On failure the view stays on the folder it showed before, and the reason
    // is filled in only if the caller passed a place for it.
    bool setPath(const QString &path, QString *reason = nullptr) override
    {
        const QString target = FolderReader::normalized(path);
        if (!m_tree.folders.contains(target)) {
            if (reason)
                *reason = u"No such file or directory"_s;
            return false;
        }
        m_path = target;
        return true;
    }
    int listCount() const override { return int(m_tree.folders.value(m_path).size()); }
    // Gives the full path of the sub-folder, where MemoryFiles::list() gives a bare name. The
    // index must be below listCount(), as at() does no fallback.
    QString list(int index) const override
    {
        return FolderReader::childPath(m_path, m_tree.folders.value(m_path).at(index));
    }

private:
    const MemoryTree &m_tree;
    QString m_path;
};

// Always shows the files of the folder that the folder list shows.
class MemoryFiles final : public FileView
{
public:
    // Has no path of its own. Each call asks the folder view where it stands, so a move of that
    // view changes the files shown without any further step. Both the tree and the folder view
    // must outlive this object.
    MemoryFiles(const MemoryTree &tree, const FolderView &folders)
        : m_tree(tree)
        , m_folders(folders)
    {}
    int listCount() const override { return int(m_tree.files.value(m_folders.path()).size()); }
    QString list(int index) const override
    {
        return m_tree.files.value(m_folders.path()).at(index);
    }

private:
    const MemoryTree &m_tree;
    const FolderView &m_folders;
};

// Without links the base address is left empty as well, so a list made that way has no address to
// draw on.
MainFormState styled(int type, bool html, bool french, bool links)
{
    MainFormState state;
    state.LISTINGtype = qint16(type);
    state.HTMLsupply = html;
    state.QUOlangue = french ? 1 : 0;
    state.DownAllow = links;
    state.BaseUrl = links ? base : QString();
    // Comes after the fields above, so that it is handed a state with type, language, HTML and
    // link choices already filled in.
    ListFormat::setStyleStrings(state, u"Title"_s);
    return state;
}

// Prepares what the list run hands over (a stack of "0", phase 0) and walks.
bool walk(MainFormState &state, FakeViews &views, const QString &listPath,
          QStringList *unread = nullptr)
{
    // The stack holds one number per open folder, outermost first. The single "0" stands for the
    // source with none of its sub-folders entered yet. Clearing first drops whatever an earlier
    // use of the same views left behind.
    views.stack().clear();
    views.stack().addItem(u"0"_s);
    state.ListToDo = 0;
    ListPublisher out;
    if (!out.open(listPath))
        return false;
    FolderWalk folderWalk(state, views, out);
    // The unread folders are copied out before the result is used, so a caller gets them even from
    // a walk that failed. The list is committed only after a successful run, since the && below
    // skips commit() otherwise.
    const bool ok = folderWalk.run();
    if (unread)
        *unread = folderWalk.unreadFolders();
    return ok && out.commit();
}

} // namespace

// The entries of a list, written depth-first while the folder list moves
// down and up the tree and the file list follows it.
class TestFolderWalk final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void workedTree_data();
    void workedTree();
    void workedTreePlaces_data();
    void workedTreePlaces();
    void oddNamesOnDisk_data();
    void oddNamesOnDisk();
    void rootAsSource();
    void extensionAloneGivesEmptyEntry_data();
    void extensionAloneGivesEmptyEntry();
    void linkCycles_data();
    void linkCycles();
    void unreadableFolder_data();
    void unreadableFolder();
    void treeChangesDuringWalk_data();
    void treeChangesDuringWalk();
    void deepTree();
    void folderOfFortyThousand();
    void pathFormsFollowMoves_data();
    void pathFormsFollowMoves();

private:
    // Held by pointer so that init() can replace it: every test function and every data row gets
    // an empty folder, and the replaced object deletes its own tree.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_source;
    QString m_listPath;
};

void TestFolderWalk::init()
{
    // The source is a sub-folder of the temporary one and the list is written beside it, so the
    // list never turns up among the files being walked. It also leaves room for folders outside
    // the source, such as "../Outside" in linkCycles().
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_source = m_tmp->path() + u"/Music"_s;
    m_listPath = m_tmp->path() + u"/list"_s;
    QVERIFY(QDir().mkpath(m_source));
}

// The result is ignored on purpose: many tests have no Jazz folder and the call then simply fails.
// Where Jazz was left at mode 0, an ordinary user could not delete what is inside it when the
// temporary folder is removed.
void TestFolderWalk::cleanup()
{
    // A failed test may leave a folder without its permissions.
    ::chmod(QFile::encodeName(m_source + u"/Jazz"_s).constData(), 0755);
}

void TestFolderWalk::workedTree_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("french");
    QTest::addColumn<bool>("links");
    QTest::addColumn<QByteArray>("expected");

    // Two styles run with all three types and two with type 1 only, each with and without links: 2
    // x 3 x 2 plus 2 x 1 x 2 makes 16 rows.
    struct Style
    {
        const char *name;
        bool html;
        bool french;
        bool allTypes; // else type 1 only, for its folders banner
        // sep goes before an entry, not after it, so a list starts with one. bigSep and tab lead a
        // folder name in type 2, and intDir comes once, between the source's own files and its
        // first folder.
        QByteArray sep, bigSep, tab, intDir;
    };
    const Style styles[] = {
        {"text en", false, false, true, "\r\n", "\r\n\r\n", "\t",
         "\r\n\r\n##############\r\n# DIRECTORIES #\r\n##############"},
        {"html fr", true, true, true, "<br>", "</p><p>", "&nbsp;&nbsp;&nbsp; ",
         "</big><hr><p align=\"center\"><big>REPERTOIRES</big></p><hr><big>"},
        {"text fr", false, true, false, "\r\n", "\r\n\r\n", "\t",
         "\r\n\r\n###############\r\n# REPERTOIRES #\r\n###############"},
        {"html en", true, false, false, "<br>", "</p><p>", "&nbsp;&nbsp;&nbsp; ",
         "</big><hr><p align=\"center\"><big>DIRECTORIES</big></p><hr><big>"},
    };

    for (const Style &s : styles) {
        for (const bool links : {false, true}) {
            // relPath is empty or ends in a slash. With links, file("Jazz/", "Blue") gives an
            // address ending in "Jazz/Blue.mp3" and the text "Blue": the extension stays in the
            // link and leaves the text.
            const auto file = [&](const QByteArray &relPath, const QByteArray &name) -> QByteArray {
                if (!links)
                    return s.sep + name;
                return s.sep + "<a href=\"http://your.ip/your.dir/" + relPath + name + ".mp3\" > "
                    + name + "</a>";
            };
            // Type 1 writes a folder like a plain file entry, and never as a link, whatever the
            // link setting.
            const auto folder1 = [&](const QByteArray &name) -> QByteArray {
                return s.sep + name;
            };
            // Type 2 sets a folder off from the files before it. In the text style "Jazz" becomes
            // "\r\n\r\n\tJazz".
            const auto folder2 = [&](const QByteArray &name) -> QByteArray {
                return s.bigSep + s.tab + name;
            };

            const QByteArray type0 = file("", "Alpha") + file("", "Beta");
            const QByteArray type1 = type0 + s.intDir + folder1("Jazz") + folder1("Live")
                + folder1("Pop") + folder1("Rock");
            // Depth-first: a folder's own files come before its sub-folders, so Blue precedes
            // Live. Live gets the same single tab as Jazz although it lies one level deeper, and
            // Rock, which has no files, is a name with nothing under it.
            const QByteArray type2 = type0 + s.intDir + folder2("Jazz") + file("Jazz/", "Blue")
                + folder2("Live") + file("Jazz/Live/", "Night") + folder2("Pop")
                + file("Pop/", "Hit") + folder2("Rock");

            const QByteArray expected[] = {type0, type1, type2};
            // The type is also the index into expected[], so the order of that array matters.
            for (int type = 0; type < 3; ++type) {
                if (!s.allTypes && type != 1)
                    continue;
                QTest::addRow("%s, type %d, %s", s.name, type, links ? "links" : "no links")
                    << type << s.html << s.french << links << expected[type];
            }
        }
    }
}

void TestFolderWalk::workedTree()
{
    QFETCH(int, type);
    QFETCH(bool, html);
    QFETCH(bool, french);
    QFETCH(bool, links);
    QFETCH(QByteArray, expected);

    QVERIFY(TestTree::make(m_source, TestTree::musicTree()));
    MainFormState state = styled(type, html, french, links);
    FakeViews views(m_source);
    QVERIFY(walk(state, views, m_listPath));
    QCOMPARE(TestTree::read(m_listPath), expected);
}

void TestFolderWalk::workedTreePlaces_data()
{
    QTest::addColumn<int>("type");
    // One place per entry written: the stack, the folder shown, and the phase (0 while files are
    // written, 1 while a folder name is). "1,1,0 | S/Jazz/Live | 1" reads as the first sub-folder
    // of S, the first sub-folder of that, and none entered below it.
    QTest::addColumn<QStringList>("places"); // "S" stands for the source folder
    QTest::addColumn<QStringList>("dirWrites");
    QTest::addColumn<int>("listToDo");
    QTest::addColumn<QStringList>("stackAtEnd");

    const QStringList files {u"0 | S | 0"_s, u"0 | S | 0"_s};
    // Each of the four folders costs one move down and one up, so eight in all. A move down has no
    // trailing slash and a move up has one: "S/Jazz" enters Jazz, "S/Jazz/" returns to it from
    // Live.
    const QStringList moves {u"S/Jazz"_s, u"S/Jazz/Live"_s, u"S/Jazz/"_s, u"S/"_s,
                             u"S/Pop"_s,  u"S/"_s,          u"S/Rock"_s,  u"S/"_s};
    // Type 0 ends at the last file and never pops the source folder's "0".
    QTest::addRow("type 0") << 0 << files << QStringList() << 0 << QStringList {u"0"_s};
    // Types 1 and 2 run until the source's own level is popped too, which is why the stack ends
    // empty and the phase stays at 1.
    QTest::addRow("type 1") << 1
                            << files
            + QStringList {u"1,0 | S/Jazz | 1"_s, u"1,1,0 | S/Jazz/Live | 1"_s,
                           u"2,0 | S/Pop | 1"_s, u"3,0 | S/Rock | 1"_s}
                            << moves << 1 << QStringList();
    // The moves are those of type 1. The extra places are the files Blue, Night and Hit, written
    // in phase 0 after their folder's name. Rock has no files, so it adds only its name.
    QTest::addRow("type 2") << 2
                            << files
            + QStringList {u"1,0 | S/Jazz | 1"_s,        u"1,0 | S/Jazz | 0"_s,
                           u"1,1,0 | S/Jazz/Live | 1"_s, u"1,1,0 | S/Jazz/Live | 0"_s,
                           u"2,0 | S/Pop | 1"_s,         u"2,0 | S/Pop | 0"_s,
                           u"3,0 | S/Rock | 1"_s}
                            << moves << 1 << QStringList();
}

void TestFolderWalk::workedTreePlaces()
{
    QFETCH(int, type);
    QFETCH(QStringList, places);
    QFETCH(QStringList, dirWrites);
    QFETCH(int, listToDo);
    QFETCH(QStringList, stackAtEnd);

    QVERIFY(TestTree::make(m_source, TestTree::musicTree()));
    MainFormState state = styled(type, false, false, true);
    FakeViews views(m_source);
    // Gives the views access to the state, so that each recorded place can include the phase at
    // that moment.
    views.state = &state;
    QVERIFY(walk(state, views, m_listPath));

    // Joined into one string so that a single replace turns each occurrence of the temporary path
    // into "S", which the expected rows use.
    QCOMPARE(views.places.join(u'\n').replace(m_source, u"S"_s), places.join(u'\n'));
    QCOMPARE(views.dirWrites.join(u'\n').replace(m_source, u"S"_s), dirWrites.join(u'\n'));
    QCOMPARE(views.stack().items(), stackAtEnd);
    // The walk moves the caller's own folder list, so it has to bring it back to the source. The
    // file list follows, and shows Alpha and Beta again.
    QCOMPARE(views.sourceFolders().path(), m_source);
    QCOMPARE(views.sourceFiles().listCount(), 2);
    QCOMPARE(views.sourceFiles().list(1), u"Beta.mp3"_s);
    QCOMPARE(int(state.ListToDo), listToDo);

    // The status shows each entry text as written; links carry the folder part.
    const QStringList status = views.statusTexts();
    QCOMPARE(status.first(), u"<a href=\"http://your.ip/your.dir/Alpha.mp3\" > Alpha</a>"_s);
    if (type == 2)
        QVERIFY(status.contains(
            u"<a href=\"http://your.ip/your.dir/Jazz/Live/Night.mp3\" > Night</a>"_s));
    // The last text shown stays. For type 0 that is the second file, as a link; for the other
    // types it is the last folder, whose name is plain text even with links on.
    QCOMPARE(views.statusText, type == 0 ? status.at(1) : u"Rock"_s);
}

void TestFolderWalk::oddNamesOnDisk_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("links");
    QTest::addColumn<QByteArray>("expected");

    QTest::addRow("text")
        << false << false
        << QByteArray("\r\nSONG\r\nTom & \"Jerry\" <1>\r\n\r\n##############\r\n# DIRECTORIES #\r\n"
                      "##############\r\n\r\n\tR&B #1\r\nCaf\xC3\xA9 100%");
    // Names are encoded in the address only. A space becomes %20, "#" becomes %23 and "%" becomes
    // %25, while "&" stays as it is in a text list. SONG.MP3 shows that the extension is dropped
    // from the text in either case, but keeps its case in the link.
    QTest::addRow("text, links")
        << false << true
        << QByteArray(
               "\r\n<a href=\"http://your.ip/your.dir/SONG.MP3\" > SONG"
               "</a>\r\n<a href=\"http://your.ip/your.dir/Tom%20&%20%22Jerry%22%20%3C1%3E.mp3\" > "
               "Tom & \"Jerry\" <1></a>\r\n\r\n##############\r\n# DIRECTORIES #\r\n##############"
               "\r\n\r\n\tR&B #1\r\n<a "
               "href=\"http://your.ip/your.dir/R&B%20%231/Caf%C3%A9%20100%25.mp3\" > "
               "Caf\xC3\xA9 100%</a>");
    QTest::addRow("html")
        << true << false
        << QByteArray(
               "<br>SONG<br>Tom &amp; &quot;Jerry&quot; &lt;1&gt;</big><hr><p align=\"center\">"
               "<big>DIRECTORIES</big></p><hr><big></p><p>&nbsp;&nbsp;&nbsp; R&amp;B #1"
               "<br>Caf\xC3\xA9 100%");
    // Two escapes meet in the address here: percent-encoding first, then HTML for what it leaves
    // alone, so "&" ends up as "&amp;" there while the quotes are already %22.
    QTest::addRow("html, links")
        << true << true
        << QByteArray(
               "<br><a href=\"http://your.ip/your.dir/SONG.MP3\" > SONG</a><br><a "
               "href=\"http://your.ip/"
               "your.dir/Tom%20&amp;%20%22Jerry%22%20%3C1%3E.mp3\" > Tom &amp; &quot;Jerry&quot; "
               "&lt;1&gt;</a>"
               "</big><hr><p "
               "align=\"center\"><big>DIRECTORIES</big></p><hr><big></p><p>&nbsp;&nbsp;&nbsp; "
               "R&amp;B #1<br><a "
               "href=\"http://your.ip/your.dir/R&amp;B%20%231/Caf%C3%A9%20100%25.mp3\" > "
               "Caf\xC3\xA9 100%</a>");
}

void TestFolderWalk::oddNamesOnDisk()
{
    QFETCH(bool, html);
    QFETCH(bool, links);
    QFETCH(QByteArray, expected);

    QVERIFY(TestTree::make(
        m_source, {u"SONG.MP3"_s, u"Tom & \"Jerry\" <1>.mp3"_s, u"R&B #1/Café 100%.mp3"_s}));
    MainFormState state = styled(2, html, false, links);
    FakeViews views(m_source);
    QVERIFY(walk(state, views, m_listPath));
    QCOMPARE(TestTree::read(m_listPath), expected);
}

// At the root the source path is itself the slash, so cutting it off a path is a special case. The
// file in /A/C must be linked as "A/C/y.mp3", with no slash lost or doubled, and the climb out of
// /A must write "/".
void TestFolderWalk::rootAsSource()
{
    MemoryTree tree;
    tree.folders
        = {{u"/"_s, {u"A"_s, u"B"_s}}, {u"/A"_s, {u"C"_s}}, {u"/A/C"_s, {}}, {u"/B"_s, {}}};
    tree.files = {{u"/"_s, {u"x.mp3"_s}}, {u"/A/C"_s, {u"y.mp3"_s}}};
    MemoryFolders folders(tree);
    MemoryFiles files(tree, folders);
    // Puts the view on the source before the walk starts, as nothing else tells these views which
    // folder that is.
    QVERIFY(folders.setPath(u"/"_s));

    MainFormState state = styled(2, false, false, true);
    FakeViews views(folders, files);
    QVERIFY(walk(state, views, m_listPath));

    QCOMPARE(views.statusTexts(),
             (QStringList {u"<a href=\"http://your.ip/your.dir/x.mp3\" > x</a>"_s, u"A"_s, u"C"_s,
                           u"<a href=\"http://your.ip/your.dir/A/C/y.mp3\" > y</a>"_s, u"B"_s}));
    QCOMPARE(views.dirWrites,
             (QStringList {u"/A"_s, u"/A/C"_s, u"/A/"_s, u"/"_s, u"/B"_s, u"/"_s}));
    QCOMPARE(folders.path(), u"/"_s);
}

void TestFolderWalk::extensionAloneGivesEmptyEntry_data()
{
    QTest::addColumn<bool>("links");
    QTest::addColumn<QByteArray>("expected");
    // The entry for ".mp3" is empty but keeps its separator, hence two line breaks in a row before
    // Solo. In the link row below, the text is empty while the address still names the file.
    QTest::addRow("plain") << false << QByteArray("\r\n\r\nSolo");
    QTest::addRow("link") << true
                          << QByteArray(
                                 "\r\n<a href=\"http://your.ip/your.dir/.mp3\" > </a>"
                                 "\r\n<a href=\"http://your.ip/your.dir/Solo.mp3\" > Solo</a>");
}

void TestFolderWalk::extensionAloneGivesEmptyEntry()
{
    QFETCH(bool, links);
    QFETCH(QByteArray, expected);

    // A name the disk lists as hidden: only a view of our own shows it.
    MemoryTree tree;
    tree.folders = {{u"/m"_s, {}}};
    tree.files = {{u"/m"_s, {u".mp3"_s, u"Solo.mp3"_s}}};
    MemoryFolders folders(tree);
    MemoryFiles files(tree, folders);
    QVERIFY(folders.setPath(u"/m"_s));

    MainFormState state = styled(0, false, false, links);
    FakeViews views(folders, files);
    QVERIFY(walk(state, views, m_listPath));
    QCOMPARE(TestTree::read(m_listPath), expected);
    // The empty entry counts as an entry: it reaches the status like the other one.
    QCOMPARE(views.statusTexts().size(), 2);
}

void TestFolderWalk::linkCycles_data()
{
    QTest::addColumn<QStringList>("entries");
    // The target is stored as written and so resolves from the folder that holds the link: "../.."
    // in Jazz/Deep/Back leads to the source.
    QTest::addColumn<QStringList>("links"); // link path, then its target, relative to the source
    QTest::addColumn<QStringList>("expected");

    // Self resolves to the source, which is open for the whole walk. The link is left out
    // altogether: not even its name is listed.
    QTest::addRow("link to the source itself")
        << QStringList {u"a.mp3"_s, u"Sub/b.mp3"_s} << QStringList {u"Self"_s, u"."_s}
        << QStringList {u"a"_s, u"Sub"_s, u"b"_s};
    // Up and Back both lead to the source and Loop leads to Deep itself. All three targets are
    // open when their link is met, so only the real folders and the one file remain.
    QTest::addRow("links to parent and grandparent")
        << QStringList {u"Jazz/Blue.mp3"_s, u"Jazz/Deep/"_s}
        << QStringList {u"Jazz/Up"_s,        u".."_s, u"Jazz/Deep/Back"_s, u"../.."_s,
                        u"Jazz/Deep/Loop"_s, u"."_s}
        << QStringList {u"Jazz"_s, u"Blue"_s, u"Deep"_s};
    // Each link is walked until it would lead back into a folder still open.
    QTest::addRow("two folders linking to each other")
        << QStringList {u"A/a.mp3"_s, u"B/b.mp3"_s}
        << QStringList {u"A/toB"_s, u"../B"_s, u"B/toA"_s, u"../A"_s}
        << QStringList {u"A"_s, u"a"_s, u"toB"_s, u"b"_s, u"B"_s, u"b"_s, u"toA"_s, u"a"_s};
    // Link leads out of the source to a folder whose own link, Home, leads back in. Home is left
    // out although the path to it runs through Link, so a folder must be recognized by where it
    // really is and not by its path.
    QTest::addRow("link to a folder elsewhere")
        << QStringList {u"../Outside/Ext/x.mp3"_s}
        << QStringList {u"Link"_s, u"../Outside/Ext"_s, u"../Outside/Ext/Home"_s, u"../../Music"_s}
        << QStringList {u"Link"_s, u"x"_s};
}

void TestFolderWalk::linkCycles()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, links);
    QFETCH(QStringList, expected);

    QVERIFY(TestTree::make(m_source, entries));
    // Steps by pairs: the link's path at i, its target at i + 1.
    for (qsizetype i = 0; i + 1 < links.size(); i += 2)
        QVERIFY(TestTree::symlink(links.at(i + 1), m_source + u'/' + links.at(i)));

    MainFormState state = styled(2, false, false, false);
    FakeViews views(m_source);
    QVERIFY(walk(state, views, m_listPath));
    QCOMPARE(views.statusTexts(), expected);
    // Links that were left out must not leave a level behind on the stack.
    QCOMPARE(views.stack().listCount(), 0);
    QCOMPARE(views.sourceFolders().path(), m_source);
}

void TestFolderWalk::unreadableFolder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("vanishes"); // else its permissions are taken away
    QTest::addColumn<QStringList>("expected");

    // Jazz is listed, but neither its file nor its sub-folder.
    const QStringList type1 {u"Alpha"_s, u"Beta"_s, u"Jazz"_s, u"Pop"_s, u"Rock"_s};
    // Jazz itself appears because its name was read from its parent, before the walk tried to
    // enter it. Live and the files below Jazz are lost with it, and the walk goes on with Pop.
    const QStringList type2 {u"Alpha"_s, u"Beta"_s, u"Jazz"_s, u"Pop"_s, u"Hit"_s, u"Rock"_s};
    QTest::addRow("no permission, type 1") << 1 << false << type1;
    QTest::addRow("no permission, type 2") << 2 << false << type2;
    QTest::addRow("vanished, type 1") << 1 << true << type1;
    QTest::addRow("vanished, type 2") << 2 << true << type2;
}

void TestFolderWalk::unreadableFolder()
{
    QFETCH(int, type);
    QFETCH(bool, vanishes);
    QFETCH(QStringList, expected);

    // Root would read the folder whatever its permissions: not while this lives.
    const Faults::PermissionsBinding binding;
    // Without binding permissions, mode 0 would not keep the folder from being read, and the
    // expected lists would not hold.
    if (!binding.unavailable().isEmpty())
        QSKIP(qPrintable(u"permissions do not bind here: "_s + binding.unavailable()));

    QVERIFY(TestTree::make(m_source, TestTree::musicTree()));
    const QString jazz = m_source + u"/Jazz"_s;
    FakeViews views(m_source);
    if (vanishes) {
        // Gone between the reading of its parent and the walk's step into it.
        views.beforeSetPath = [jazz](const QString &path) {
            // Matches only the step down into Jazz. A climb back to it would carry a trailing
            // slash.
            if (path == jazz)
                QDir(jazz).removeRecursively();
        };
    } else {
        QVERIFY(::chmod(QFile::encodeName(jazz).constData(), 0) == 0);
    }

    MainFormState state = styled(type, false, false, false);
    QStringList unread;
    // Kept for later instead of being checked here: a failing QVERIFY returns at once and would
    // skip the chmod that gives Jazz its permissions back.
    const bool ok = walk(state, views, m_listPath, &unread);
    ::chmod(QFile::encodeName(jazz).constData(), 0755);

    // A folder that cannot be read does not fail the walk. The list is still committed, and the
    // folder is reported once by its full path.
    QVERIFY(ok);
    QCOMPARE(views.statusTexts(), expected);
    QCOMPARE(unread, QStringList {jazz});
    QCOMPARE(views.stack().listCount(), 0);
    QCOMPARE(views.sourceFolders().path(), m_source);
}

void TestFolderWalk::treeChangesDuringWalk_data()
{
    QTest::addColumn<QString>("when"); // the folder list is about to show this folder
    QTest::addColumn<QString>("removed"); // then this folder is removed,
    QTest::addColumn<QString>("made"); // or this one made
    QTest::addColumn<QStringList>("expected");

    // On the climb out of Jazz the source holds only Pop and Rock. Going on by number would take
    // the second of them, Rock, and lose Pop.
    QTest::addRow("folder just left removed")
        << u"S/"_s << u"Jazz"_s << QString()
        << QStringList {u"Alpha"_s, u"Beta"_s, u"Jazz"_s, u"Live"_s, u"Pop"_s, u"Rock"_s};
    // Bebop sorts before Jazz and moves Pop from second to third place. Going on by number would
    // list Pop again; expected is Pop once, and no Bebop, as its place has been passed.
    QTest::addRow("folder made before the one being walked")
        << u"S/Pop"_s << QString() << u"Bebop"_s
        << QStringList {u"Alpha"_s, u"Beta"_s, u"Jazz"_s, u"Live"_s, u"Pop"_s, u"Rock"_s};
    // Back from Pop, the source holds Jazz, Pop, Punk and Rock. Punk comes after the folder just
    // left, so it is still picked up.
    QTest::addRow("folder made after the one being walked")
        << u"S/Pop"_s << QString() << u"Punk"_s
        << QStringList {u"Alpha"_s, u"Beta"_s, u"Jazz"_s, u"Live"_s,
                        u"Pop"_s,   u"Punk"_s, u"Rock"_s};
}

void TestFolderWalk::treeChangesDuringWalk()
{
    QFETCH(QString, when);
    QFETCH(QString, removed);
    QFETCH(QString, made);
    QFETCH(QStringList, expected);

    QVERIFY(TestTree::make(m_source, TestTree::musicTree()));
    FakeViews views(m_source);
    // "S/" becomes the source with a trailing slash, which matches each climb back to it. That the
    // hook then runs more than once does no harm: the folder is already gone.
    const QString trigger = m_source + when.mid(1); // "S" is the source
    views.beforeSetPath = [&](const QString &path) {
        if (path != trigger)
            return;
        if (!removed.isEmpty())
            QDir(m_source + u'/' + removed).removeRecursively();
        if (!made.isEmpty())
            QDir().mkpath(m_source + u'/' + made);
    };

    MainFormState state = styled(1, false, false, false);
    QVERIFY(walk(state, views, m_listPath));
    QCOMPARE(views.statusTexts(), expected);
    QCOMPARE(views.stack().listCount(), 0);
}

void TestFolderWalk::deepTree()
{
    // A chain of 150 folders, a track at its bottom, and a sibling after it.
    constexpr int depth = 150;
    QString chain;
    for (int i = 0; i < depth; ++i)
        chain += u"d/"_s;
    QVERIFY(TestTree::make(m_source, {chain + u"x.mp3"_s, u"z/y.mp3"_s}));

    MainFormState state = styled(2, false, false, true);
    FakeViews views(m_source);
    views.state = &state;
    QVERIFY(walk(state, views, m_listPath));

    const QStringList status = views.statusTexts();
    // 150 folders named d, then x, z and y: 153 texts. Index 150 is therefore x and index 152 is
    // y. The link of y shows that the long folder part was dropped again on the way up.
    QCOMPARE(status.size(), depth + 3);
    QCOMPARE(status.at(depth),
             u"<a href=\"http://your.ip/your.dir/"_s + chain + u"x.mp3\" > x</a>"_s);
    QCOMPARE(status.at(depth + 2), u"<a href=\"http://your.ip/your.dir/z/y.mp3\" > y</a>"_s);
    // One stack entry per level open: the source and every folder of the chain.
    QCOMPARE(views.places.at(depth).section(u" | "_s, 0, 0).count(u','), depth);
    QCOMPARE(views.stack().listCount(), 0);
    QCOMPARE(views.sourceFolders().path(), m_source);
}

void TestFolderWalk::folderOfFortyThousand()
{
    // More names than a 16-bit count holds, in a sub-folder with one more after it.
    constexpr int count = 40000;
    const QString big = m_source + u"/Big/"_s;
    QVERIFY(TestTree::make(m_source, {u"Big/"_s, u"Small/z.mp3"_s}));
    QByteArray expected
        = "\r\n\r\n##############\r\n# DIRECTORIES #\r\n##############\r\n\r\n\tBig";
    // The names are expected in the order of their numbers, t2 before t10, where a comparison byte
    // by byte would put t10 first.
    for (int i = 1; i <= count; ++i) {
        const QByteArray stem = "t" + QByteArray::number(i);
        const int fd = ::open(QFile::encodeName(big).append(stem + ".mp3").constData(),
                              O_WRONLY | O_CREAT, 0644);
        // Checked for each file, as a missing one would show up later only as a difference in a
        // very long list. Each is closed straight away, since 40000 open at once would pass the
        // usual limit.
        QVERIFY(fd >= 0);
        ::close(fd);
        expected += "\r\n" + stem;
    }
    expected += "\r\n\r\n\tSmall\r\nz";

    MainFormState state = styled(2, false, false, false);
    FakeViews views(m_source);
    // The texts are not collected for this many entries; the checks below use the count and the
    // last text instead.
    views.recordStatus = false;
    QVERIFY(walk(state, views, m_listPath));
    // The 40000 files plus Big, Small and z.
    QCOMPARE(views.statusCount, count + 3);
    QCOMPARE(views.statusText, u"z"_s);
    QCOMPARE(TestTree::read(m_listPath), expected);
}

void TestFolderWalk::pathFormsFollowMoves_data()
{
    // Moves of a path, one a word: a name goes down into it, "-" goes up,
    // "?" asks for the forms made as it goes.
    QTest::addColumn<bool>("html");
    QTest::addColumn<QByteArrayList>("moves");

    // Asks at "Jazz/", at "Jazz/Studio/" and at the empty path. Live is entered and left between
    // two asks, so nothing of it may remain in the forms. The final "Rock/" is asked for only
    // after the loop.
    const QByteArrayList plain {"Jazz", "?", "Live", "-", "Studio", "?", "-", "-", "?", "Rock"};
    QTest::addRow("plain") << false << plain;
    QTest::addRow("plain, html") << true << plain;
    // Asked deep, then up past where asked, then down by other names.
    const QByteArrayList odd {"R&B #1", "Caf\xC3\xA9 100%", "\xE9t\xE9", "?", "-",
                              "-", "?", "\xE2\x82", "x\xF0", "?", "-", "?"};
    QTest::addRow("odd bytes") << false << odd;
    QTest::addRow("odd bytes, html") << true << odd;
    QTest::addRow("up to the top")
        << true << QByteArrayList {"a&b", "c", "?", "-", "-", "?", "d%e", "?"};
}

void TestFolderWalk::pathFormsFollowMoves()
{
    QFETCH(bool, html);
    QFETCH(QByteArrayList, moves);

    MainFormState state = styled(2, html, false, true);
    DiskPath path(state);
    QByteArray expected;
    for (const QByteArray &move : std::as_const(moves)) {
        if (move == "-") {
            path.pop();
            // Cuts the last name and its slash. For "Jazz/Live/" the search starts before the
            // final slash and finds index 4, so 10 - 4 - 1 = 5 bytes go and "Jazz/" is left. For
            // "Jazz/" it finds -1, and 5 + 1 - 1 = 5 bytes leave nothing.
            expected.chop(expected.size() - expected.lastIndexOf('/', -2) - 1);
        } else if (move != "?") {
            path.push(move);
            expected += move + '/';
        }
        QCOMPARE(path.bytes(), expected);
        // The bytes are compared after every move, the other forms only on "?". Asking each time
        // would never test a path that has to catch up on several moves at once.
        if (move != "?")
            continue;
        QCOMPARE(path.depth(), int(expected.count('/')));
        QCOMPARE(path.text(), DiskNames::toText(expected));
        // The reference is made from the whole path in one go, so any difference comes from how
        // DiskPath built its form over the moves.
        QCOMPARE(path.linkBytes(), ListFormat::hrefPath(state, expected).toLatin1());
    }
    // And made whole at the end, after the moves.
    QCOMPARE(path.text(), DiskNames::toText(expected));
    QCOMPARE(path.linkText(), ListFormat::hrefPath(state, expected));
}

QTEST_GUILESS_MAIN(TestFolderWalk)
#include "tst_folderwalk.moc"
