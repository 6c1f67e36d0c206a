#include "support/TestTree.h"

#include "core/PieceFile.h"
#include "core/TextEditorLauncher.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The two platform services the list run leans on: piece append to the list
// file, and the command line that opens it in the text editor.
class TestCore final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void appendCreatesThenAppends();
    void appendNeverTruncates();
    void appendFailure_data();
    void appendFailure();
    void existsAndRemove();

    void commandForExec_data();
    void commandForExec();
    void execOfDesktopEntry();

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_root;
};

void TestCore::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_root = m_tmp->path();
}

void TestCore::appendCreatesThenAppends()
{
    const QString path = m_root + u"/list.txt"_s;
    QVERIFY(PieceFile::appendPiece(path, {}).ok);
    QVERIFY(QFile::exists(path));
    QCOMPARE(TestTree::read(path), QByteArray());

    const QByteArray first("Liste g\xC3\xA9n\xC3\xA9r\xC3\xA9"
                           "e\r\n",
                           18);
    const QByteArray second("\0\r\n<br>", 7); // bytes go through untouched
    QVERIFY(PieceFile::appendPiece(path, first).ok);
    QVERIFY(PieceFile::appendPiece(path, second).ok);
    QCOMPARE(TestTree::read(path), first + second);
}

void TestCore::appendNeverTruncates()
{
    const QString path = m_root + u"/list.txt"_s;
    QVERIFY(TestTree::write(path, "already here"));
    QVERIFY(PieceFile::appendPiece(path, " and more").ok);
    QCOMPARE(TestTree::read(path), QByteArray("already here and more"));
}

void TestCore::appendFailure_data()
{
    QTest::addColumn<QString>("path"); // under the temporary folder
    QTest::addColumn<QString>("reason");
    QTest::addRow("missing folder") << u"missing/list.txt"_s << u"No such file or directory"_s;
    QTest::addRow("a folder") << u"folder"_s << u"Is a directory"_s;
    QTest::addRow("name too long") << QString(300, u'n') << u"File name too long"_s;
}

void TestCore::appendFailure()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QVERIFY(QDir().mkpath(m_root + u"/folder"_s));

    const PieceFile::Result result = PieceFile::appendPiece(m_root + u'/' + path, "piece");
    QVERIFY(!result.ok);
    QCOMPARE(result.reason, reason);
}

void TestCore::existsAndRemove()
{
    const QString file = m_root + u"/list.txt"_s;
    QVERIFY(TestTree::make(m_root, {u"list.txt"_s, u"folder/"_s}));
    QVERIFY(TestTree::symlink(u"list.txt"_s, m_root + u"/link.txt"_s));

    QVERIFY(PieceFile::exists(file));
    QVERIFY(PieceFile::exists(m_root + u"/link.txt"_s));
    QVERIFY(!PieceFile::exists(m_root + u"/folder"_s));
    QVERIFY(!PieceFile::exists(m_root + u"/missing.txt"_s));

    QVERIFY(PieceFile::remove(file).ok);
    QVERIFY(!PieceFile::exists(file));
    const PieceFile::Result again = PieceFile::remove(file);
    QVERIFY(!again.ok);
    QCOMPARE(again.reason, u"No such file or directory"_s);
}

void TestCore::commandForExec_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");

    const QString list = u"/srv/www/mp3.txt"_s;
    QTest::addRow("single file") << u"gedit %f"_s << list << QStringList {u"gedit"_s, list};
    QTest::addRow("url list") << u"mousepad %U"_s << list << QStringList {u"mousepad"_s, list};
    QTest::addRow("options kept") << u"kate -b  --new\t%F"_s << list
                                  << QStringList {u"kate"_s, u"-b"_s, u"--new"_s, list};
    QTest::addRow("no field code: path appended")
        << u"nano"_s << list << QStringList {u"nano"_s, list};
    QTest::addRow("quoted program") << u"\"/opt/My Editor/edit\" --new %f"_s << list
                                    << QStringList {u"/opt/My Editor/edit"_s, u"--new"_s, list};
    QTest::addRow("escapes inside quotes")
        << u"edit \"say \\\"hi\\\" \\$HOME \\`x\\` \\\\\" %f"_s << list
        << QStringList {u"edit"_s, u"say \"hi\" $HOME `x` \\"_s, list};
    QTest::addRow("path with spaces and quotes stays one argument")
        << u"gedit %f"_s << u"/tmp/My \"best\" list's $HOME.txt"_s
        << QStringList {u"gedit"_s, u"/tmp/My \"best\" list's $HOME.txt"_s};
    QTest::addRow("empty quoted argument kept")
        << u"edit \"\" %f"_s << list << QStringList {u"edit"_s, QString(), list};
    QTest::addRow("percent sign") << u"edit --title=100%% %f"_s << list
                                  << QStringList {u"edit"_s, u"--title=100%"_s, list};
    QTest::addRow("file code inside a word")
        << u"edit --file=%f"_s << list << QStringList {u"edit"_s, u"--file="_s + list};
    QTest::addRow("other codes dropped")
        << u"edit %i %c %k %f"_s << list << QStringList {u"edit"_s, list};
    QTest::addRow("one file only") << u"edit %f %U"_s << list << QStringList {u"edit"_s, list};
    QTest::addRow("unbalanced quote") << u"edit \"%f"_s << list << QStringList();
    QTest::addRow("empty") << QString() << list << QStringList();
    QTest::addRow("no program") << u"%f"_s << list << QStringList();
}

void TestCore::commandForExec()
{
    QFETCH(QString, exec);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    QCOMPARE(TextEditorLauncher::commandForExec(exec, path), expected);
}

void TestCore::execOfDesktopEntry()
{
    // The entry's value escapes are undone before the Exec line is split.
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QVERIFY(QDir().mkpath(folder));
    QFile entry(folder + u"/quillorn-test-editor.desktop"_s);
    QVERIFY(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write("[Desktop Action new]\nExec=wrong\n[Desktop Entry]\nName=Editor\n"
                "Exec=\"/opt/my\\sedit/bin/edit\" --title \"a\\\\\\\\b\" %F\n");
    entry.close();

    const QString exec = TextEditorLauncher::execOfDesktopEntry(u"quillorn-test-editor.desktop"_s);
    QCOMPARE(
        TextEditorLauncher::commandForExec(exec, u"/m/my list.txt"_s),
        (QStringList {u"/opt/my edit/bin/edit"_s, u"--title"_s, u"a\\b"_s, u"/m/my list.txt"_s}));
    QVERIFY(entry.remove());
    QCOMPARE(TextEditorLauncher::execOfDesktopEntry(u"quillorn-test-editor.desktop"_s), QString());
}

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
