// SPDX-License-Identifier: GPL-3.0-or-later
// A page listing names that hold control characters, held against the Nu
// HTML checker's rule on code points, where it is installed.
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

class TestPageChecker final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlsInNames_data();
    void controlsInNames();
};

namespace {

// Where npm installed the checker's jar; empty where it did not.
QString checkerJar()
{
    if (QStandardPaths::findExecutable(u"java"_s).isEmpty()
        || QStandardPaths::findExecutable(u"npm"_s).isEmpty())
        return {};
    QProcess npm;
    npm.start(u"npm"_s, {u"root"_s, u"-g"_s});
    if (!npm.waitForFinished(30000))
        return {};
    const QString jar = QString::fromLocal8Bit(npm.readAll()).trimmed()
        + u"/vnu-jar/build/dist/vnu.jar"_s;
    return QFile::exists(jar) ? jar : QString();
}

} // namespace

void TestPageChecker::controlsInNames_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addRow("links") << QStringList {u"--links"_s, u"http://example.org/m/"_s};
    QTest::addRow("no links") << QStringList {u"--no-links"_s};
}

void TestPageChecker::controlsInNames()
{
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const QByteArray source = QFile::encodeName(dir.filePath(u"Music"_s));
    // U+0001, ESC, DEL, a C1 control, a tab and a line end, in files and
    // in a folder.
    for (const QByteArray &name :
         {QByteArray("one \x01 esc \x1b del \x7f.mp3"), QByteArray("c1 \xc2\x85 tab \t.mp3"),
          QByteArray("line\nend \x1b/inner \x02.mp3")}) {
        const QByteArray path = source + '/' + name;
        QVERIFY(QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/')))));
        QVERIFY(TestTree::write(QFile::decodeName(path), QByteArray(512, '\0')));
    }
    const QString page = dir.filePath(u"list.htm"_s);
    QProcess list;
    list.setProcessChannelMode(QProcess::MergedChannels);
    list.start(QStringLiteral(QUILLORN_LIST_BINARY),
               QStringList {u"--type"_s, u"2"_s, u"--html"_s, u"--details"_s, u"--force"_s,
                            u"--quiet"_s}
                   + options + QStringList {QFile::decodeName(source), page});
    QVERIFY(list.waitForFinished(60000));
    QVERIFY2(list.exitCode() == 0, list.readAll().constData());

    // No control byte but the line ends before the footer.
    const QByteArray bytes = TestTree::read(page);
    const bool controls = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        return (uchar(c) < 0x20 && c != '\r' && c != '\n') || c == '\x7f';
    });
    QVERIFY2(!controls, bytes.constData());
    QVERIFY2(!bytes.contains("\xc2\x85"), bytes.constData());

    const QString jar = checkerJar();
    if (jar.isEmpty())
        QSKIP("the Nu HTML checker (npm's vnu-jar, with Java) is not installed; scripts/setup "
              "installs it");
    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start(u"java"_s, {u"-jar"_s, jar, u"--format"_s, u"text"_s, page});
    QVERIFY(checker.waitForFinished(120000));
    const QString report = QString::fromUtf8(checker.readAll());
    // The page's other findings (no doctype, old attributes) are its
    // format's, kept as it always was.
    QVERIFY2(!report.contains(u"code point"_s, Qt::CaseInsensitive), qPrintable(report));
}

QTEST_GUILESS_MAIN(TestPageChecker)
#include "tst_pagechecker.moc"
