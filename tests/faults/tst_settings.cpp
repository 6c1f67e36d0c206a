// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DamagedStores.h"
#include "support/FaultSupport.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace Faults;
using DamagedStores::Damage;

// A store that a hand edit, a crash or a disk error damaged: quillorn-list
// still starts, takes the defaults for whatever it cannot read, and never
// writes the store.
class TestSettings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void damagedStore_data();
    void damagedStore();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_source;
    QByteArray m_defaults; // the list with nothing stored
};

void TestSettings::initTestCase()
{
    ::umask(022);
    QVERIFY(m_dir.isValid());
    QVERIFY(openToAll(m_dir.path()));
    // A sub-folder and a title would show a listing type or an HTML mode
    // read from the damage.
    m_source = path(u"source"_s);
    QVERIFY(TestTree::make(m_source, {u"a.mp3"_s, u"Sub/b.mp3"_s}));
    QVERIFY(QDir().mkpath(path(u"empty/.config"_s)));
    const Finished made = ListCommand(path(u"empty"_s)).run({m_source, path(u"defaults.txt"_s)});
    QCOMPARE(made.exitCode, 0);
    m_defaults = TestTree::read(path(u"defaults.txt"_s));
    QVERIFY(m_defaults.startsWith("List created the 06-02-1998 at 14:05:09"));

    // The store is where the runs look: a sound one changes the list.
    QVERIFY(QDir().mkpath(path(u"sound/.config"_s)));
    QVERIFY(
        TestTree::write(path(u"sound/.config/OSK.conf"_s), "[QUOR]\nListingType=2\nLangue=1\n"));
    QCOMPARE(ListCommand(path(u"sound"_s)).run({m_source, path(u"sound.txt"_s)}).exitCode, 0);
    QVERIFY(TestTree::read(path(u"sound.txt"_s)).contains("# REPERTOIRES #"));
}

void TestSettings::damagedStore_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QByteArray>("contents");
    // quillorn-list never regenerates: a row's sound AutoUpdate changes nothing.
    for (const DamagedStores::Row &row : DamagedStores::defaultsRows())
        QTest::newRow(row.name) << int(row.damage) << row.contents;
}

void TestSettings::damagedStore()
{
    QFETCH(int, damage);
    QFETCH(QByteArray, contents);
    const auto kind = Damage(damage);
    // Root reads and writes whatever the permissions say: those rows run as nobody.
    const bool unprivileged = kind == Damage::Unreadable || kind == Damage::ReadOnly;
    if (unprivileged && !unprivilegedUnavailable().isEmpty())
        QSKIP(qPrintable(u"file permissions bind only an unprivileged user: "_s
                         + unprivilegedUnavailable()));

    const QString home
        = path(u"home-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(QDir().mkpath(home));
    const DamagedStores::DamagedStore store(home + u"/.config/OSK.conf"_s, kind, contents);
    if (!store.unavailable().isEmpty())
        QSKIP(qPrintable(store.unavailable()));
    const QString out = home + u"/out"_s;
    QVERIFY(QDir().mkpath(out));
    QVERIFY(openToAll(out, true));
    const QStringList before = TestTree::snapshot(home);

    ListCommand list(home);
    list.setUnprivileged(unprivileged);
    const Finished run = list.run({m_source, out + u"/mp3.txt"_s});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(TestTree::read(out + u"/mp3.txt"_s), m_defaults);
    QVERIFY(QFile::remove(out + u"/mp3.txt"_s));
    QCOMPARE(TestTree::snapshot(home), before);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
