// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultSupport.h"
#include "support/OddNames.h"
#include "support/TestTree.h"
#include "support/WebServer.h"
#include "support/WindowSession.h"

#include "gui/controls/DirListBox.h"
#include "gui/controls/FileListBox.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Faults;

namespace {

// Opens the row that shows text, as a user does: select it, press Enter.
bool openRow(DirListBox *list, const QString &text)
{
    // Rows are compared by their whole displayed text, and the first match is opened. With no
    // match nothing is pressed and the result is false, which lets a caller try again until the
    // model has been filled.
    QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data().toString() == text) {
            list->setCurrentIndex(index);
            QTest::keyClick(list, Qt::Key_Return);
            return true;
        }
    }
    return false;
}

} // namespace

// The window on folders whose names are not UTF-8: chosen in its folder
// lists as source and as destination, listed, and every link served.
class TestWindowNames final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { TestTree::removeTree(m_tmp.path()); }
    void foldersShownAreOpenedByTheirBytes_data();
    void foldersShownAreOpenedByTheirBytes();

private:
    QTemporaryDir m_tmp;
    // The temporary folder as bytes, the form in which names that are not UTF-8 can be appended
    // and compared.
    QByteArray m_root;
};

void TestWindowNames::initTestCase()
{
    // Sends the standard locations to Qt's test folders, so it comes before anything that looks up
    // a path there.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_tmp.isValid());
    m_root = QFile::encodeName(m_tmp.path());
    // A lone 0xe9 is not valid UTF-8, and neither is the 0xff below. Both folders therefore show
    // U+FFFD in the lists, and their text alone cannot lead back to their names.
    QVERIFY(!OddNames::make(m_root, "lib\xe9").isEmpty());
    QVERIFY(::mkdir(QByteArray(m_root + "/dest\xff").constData(), 0755) == 0);
}

void TestWindowNames::foldersShownAreOpenedByTheirBytes_data()
{
    QTest::addColumn<bool>("html");
    QTest::addRow("html") << true;
    QTest::addRow("text") << false;
}

void TestWindowNames::foldersShownAreOpenedByTheirBytes()
{
    QFETCH(bool, html);
    const QString noFetch = LoopbackWebServer::fetchUnavailable();
    if (!noFetch.isEmpty())
        QSKIP(qPrintable(noFetch));
    LoopbackWebServer server;
    const QString failed = server.start(m_tmp.path());
    if (!failed.isEmpty())
        QSKIP(qPrintable(failed));
    // The server's root is the temporary folder, one level above the source, so the base has to
    // name the source itself. Its odd byte is written as %E9 because the setting is text.
    const QString base = server.base() + u"lib%E9/"_s;

    WindowSession session;
    const QList<QPair<QString, QString>> values {
        {u"ListingType"_s, u"2"_s}, {u"ShowTime"_s, u"Non"_s},
        {u"RunNote"_s, u"Non"_s},   {u"HTML"_s, html ? u"Oui"_s : u"Non"_s},
        {u"DownAllow"_s, u"Oui"_s}, {u"BaseUrl"_s, base},
        {u"AutoUpdate"_s, u"Non"_s}};
    for (const auto &[key, value] : values)
        session.settings().write(SettingKeys::named(key).value(), value);
    session.start();
    // Both lists start in the temporary folder, where the source and the destination appear as
    // rows to open.
    session.chooseFolders(m_tmp.path(), m_tmp.path());

    auto *dir1 = session.control<DirListBox>(u"Dir1"_s);
    auto *dir2 = session.control<DirListBox>(u"Dir2"_s);
    // The rows show the decoded text; the model is refreshed on the next
    // turn of the event loop.
    QTRY_VERIFY(openRow(dir1, u"lib\uFFFD"_s));
    // The bytes are what count here: a path rebuilt from the row's text would hold EF BF BD in
    // place of E9 and name a folder that does not exist.
    QCOMPARE(dir1->nativePath(), m_root + "/lib\xe9");
    QTRY_VERIFY(openRow(dir2, u"dest\uFFFD"_s));
    QCOMPARE(dir2->nativePath(), m_root + "/dest\xff");
    const auto *file1 = session.control<FileListBox>(u"File1"_s);
    QCOMPARE(file1->files().names(), (QStringList {u"bad\uFFFDname.mp3"_s, u"plain.mp3"_s}));

    // A typed name is text, stored as its UTF-8 bytes.
    session.control<QLineEdit>(u"Text4"_s)->setText(html ? u"liste é.htm"_s : u"liste é.txt"_s);
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
    // The number is checked before the text, as constFirst needs a list that is not empty.
    QCOMPARE(session.boxes.boxes().size(), 1);
    QCOMPARE(session.boxes.boxes().constFirst().text, u"Done !"_s);

    // The path mixes two kinds of name: the folder keeps its raw 0xff, while the typed é is the
    // two bytes C3 A9.
    const QByteArray list
        = OddNames::read(m_root + "/dest\xff/liste \xc3\xa9" + (html ? ".htm" : ".txt"));
    QVERIFY(!list.isEmpty());
    const QByteArrayList all = OddNames::files();
    QSet<QByteArray> reached;
    for (qsizetype at = list.indexOf("<a href=\""); at >= 0;
         at = list.indexOf("<a href=\"", at + 1)) {
        // The opening is 9 bytes long, so the target runs from there to the next quote. The
        // ampersand entity is undone before the target is compared with the base or fetched.
        const QByteArray href
            = list.mid(at + 9, list.indexOf('"', at + 9) - at - 9).replace("&amp;", "&");
        if (!href.startsWith(base.toLatin1()))
            continue; // the footer's link to the program's page
        QByteArray body;
        QString error;
        QVERIFY2(LoopbackWebServer::fetch(href, &body, &error),
                 qPrintable(QString::fromLatin1(href) + u": "_s + error));
        // Each file is expected to hold its own path below the source, so decoding what follows
        // the base must give the body, byte for byte.
        QCOMPARE(body, QByteArray::fromPercentEncoding(href.mid(base.size())));
        reached.insert(body);
    }
    // Also fails when the loop found no links, which would otherwise pass unnoticed.
    QCOMPARE(reached, QSet<QByteArray>(all.begin(), all.end()));
}

// The test drives real widgets, which need a QApplication; the variant without a GUI creates only
// a QCoreApplication.
QTEST_MAIN(TestWindowNames)
#include "tst_windownames.moc"
