#include "support/FaultSupport.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace Faults;

namespace {

enum class Damage {
    Contents, // the file holds the bytes given
    Unreadable, // the bytes given, but nobody may read them
    ReadOnly, // the bytes given, read-only
    Folder, // OSK.conf is a folder
    ConfigFile, // the configuration folder is a file
};

} // namespace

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

    const auto row = [](const char *name, Damage damage, const QByteArray &contents) {
        QTest::newRow(name) << int(damage) << contents;
    };
    row("empty file", Damage::Contents, {});
    row("empty numbers", Damage::Contents, "[QUOR]\nListingType=\nLangue=\n");
    row("out of range", Damage::Contents, "[QUOR]\nListingType=3\nLangue=2\n");
    row("negative", Damage::Contents, "[QUOR]\nListingType=-1\nLangue=-1\n");
    // Cut to 16 bits these would read as 2 and 1.
    row("beyond 16 bits", Damage::Contents, "[QUOR]\nListingType=65538\nLangue=-65535\n");
    row("not numbers", Damage::Contents,
        "[QUOR]\nListingType=two\nLangue=0x1\nHTML=1\nDownAllow=true\nTitleHTML=T\nBaseUrl=u\n");
    row("numbers in other forms", Damage::Contents,
        "[QUOR]\nListingType=2e0\nLangue=\xef\xbc\x91\n");
    row("Qt's typed values", Damage::Contents,
        "[QUOR]\nListingType=@Variant(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xf0)\nLangue=@ByteArray("
        "\\xff)\n"
        "HTML=@Rect(1 2 3 "
        "4)\nDownAllow=@Invalid()\nTitleHTML=@Variant(\\0\\0\\0\\n\\0\\x7f\\xff\\xff\\xf0)\n");
    row("lines without keys", Damage::Contents,
        "[QUOR\nListingType\n=2\n[QUOR]]\n\\\n\"ListingType=2\n");
    row("binary junk", Damage::Contents, junkStore(4096));
    row("unreadable", Damage::Unreadable, "[QUOR]\nListingType=2\nLangue=1\n");
    row("read-only junk", Damage::ReadOnly, junkStore(512));
    row("store is a folder", Damage::Folder, {});
    row("configuration folder is a file", Damage::ConfigFile, "[QUOR]\nListingType=2\n");
}

void TestSettings::damagedStore()
{
    QFETCH(int, damage);
    QFETCH(QByteArray, contents);
    const auto kind = Damage(damage);
    const bool unprivileged = kind == Damage::Unreadable || kind == Damage::ReadOnly;
    if (unprivileged && !unprivilegedUnavailable().isEmpty())
        QSKIP(qPrintable(u"file permissions bind only an unprivileged user: "_s
                         + unprivilegedUnavailable()));

    const QString home
        = path(u"home-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    const QString config = home + u"/.config"_s;
    const QString store = config + u"/OSK.conf"_s;
    QVERIFY(QDir().mkpath(home));
    if (kind == Damage::ConfigFile) {
        QVERIFY(TestTree::write(config, contents));
    } else {
        QVERIFY(QDir().mkpath(kind == Damage::Folder ? store : config));
        if (kind != Damage::Folder)
            QVERIFY(TestTree::write(store, contents));
    }
    if (kind == Damage::Unreadable)
        QVERIFY(::chmod(QFile::encodeName(store).constData(), 0) == 0);
    if (kind == Damage::ReadOnly)
        QVERIFY(::chmod(QFile::encodeName(store).constData(), 0444) == 0);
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
