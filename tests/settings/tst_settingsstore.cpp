// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultSupport.h"

#include "listing/MainFormState.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

// The store over real files: texts in and out, start-up's reading of the
// state, hand-edited and damaged files, and places that cannot be written.
// Every store lives in a temporary folder of its own: QSettings caches files
// by path, so a path is never reused with other contents.
class TestSettingsStore final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() once before the first test; init() and cleanup() surround each
    // test function and each data row, and cleanup() runs after a failure too.
    void initTestCase();
    void init();
    void cleanup();

    void userStoreIsOskConf();
    void userStoreIgnoresSystemWideFile();

    void textRoundTrip_data();
    void textRoundTrip();
    void writtenFileIsPlainIni();
    void handEditedValues_data();
    void handEditedValues();

    void startup_data();
    void startup();
    void storedLanguage_data();
    void storedLanguage();

    void damagedFile_data();
    void damagedFile();

    void storeUnderARegularFile();
    void readOnlyStore_data();
    void readOnlyStore();

private:
    // Builds a name inside the current test's folder; nothing is created.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // OSK.conf in the test's folder, holding exactly these bytes.
    QString storeFile(const QByteArray &contents) const;
    // A byte copy under a new name: a store opened on it reads the disk, not
    // the cache of the store that wrote the original.
    QString copyOf(const QString &file) const;
    // Gives an empty array for an unreadable or missing file as well as for an empty one, so
    // callers compare with contents that are not empty.
    static QByteArray bytesOf(const QString &file);

    // A member of the test object, so the folder outlives the single tests, unlike m_dir.
    QTemporaryDir m_systemDir; // stands in for /etc/xdg
    // Replaced by init() for each row, which makes every path built by path() new to QSettings.
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_toRestore; // paths whose permissions a test took away
};

void TestSettingsStore::initTestCase()
{
    // Before any QSettings exists: Qt fixes its folders on first use.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_systemDir.isValid());
    QFile systemWide(m_systemDir.filePath(u"OSK.conf"_s));
    QVERIFY(systemWide.open(QIODevice::WriteOnly));
    // The planted section bears the name the store writes its own keys under.
    systemWide.write("[QUOR]\nSystemWideProbe=system\n");
    // Closing flushes the text to disk before any store can look for it.
    systemWide.close();
    // On Unix, Qt searches the folders named here for system-wide settings. Setting the variable
    // puts the planted file in the place of whatever this machine has installed.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_systemDir.path()));
}

void TestSettingsStore::init()
{
    // With a new folder per row, storeFile() can use the name OSK.conf each time and still give a
    // path QSettings has not cached.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettingsStore::cleanup()
{
    // Has to come before m_dir.reset(): the temporary folder cannot delete its contents while it
    // is read-only, and would stay behind. as_const keeps the loop from detaching the list.
    for (const QString &p : std::as_const(m_toRestore))
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_toRestore.clear();
    m_dir.reset();
}

QString TestSettingsStore::storeFile(const QByteArray &contents) const
{
    // The name is fixed, so a second call within one test would overwrite the first file.
    const QString file = path(u"OSK.conf"_s);
    QFile f(file);
    // QVERIFY returns without a value and so cannot be used in a function that returns a QString;
    // qFatal stops the run instead. The count is in bytes, so contents with NUL bytes are checked
    // in full. The file closes when f goes out of scope, before a caller opens a store on it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contents) != contents.size())
        qFatal("cannot write the test store");
    return file;
}

QString TestSettingsStore::copyOf(const QString &file) const
{
    // Static, so the number goes on rising from test to test. QFile::copy() refuses to overwrite,
    // so a repeated name within one folder would fail.
    static int copies = 0;
    const QString copy = path(u"copy%1.conf"_s.arg(++copies));
    if (!QFile::copy(file, copy))
        qFatal("cannot copy the test store");
    return copy;
}

QByteArray TestSettingsStore::bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestSettingsStore::userStoreIsOskConf()
{
    // Test mode points the user's folder away from the real one.
    const SettingsStore store;
    // Without a path the store opens the user's own file, directly in the general configuration
    // folder and not in a subfolder named after the program.
    QCOMPARE(store.fileName(),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 + u"/OSK.conf"_s);
}

void TestSettingsStore::userStoreIgnoresSystemWideFile()
{
    // An absent key reads as its default, whatever an administrator put
    // into the system-wide OSK.conf.
    const SettingsStore store;
    QVERIFY(!store.contains(SettingKeys::TitleHTML));
    // read() puts the key's default in the place of an absent value; stored(), used further down,
    // returns an empty optional instead.
    QCOMPARE(store.read(SettingKeys::TitleHTML), u"Quillorn v1.50.1012"_s);
}

void TestSettingsStore::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");

    // A null string must come back as stored and empty, not as absent.
    QTest::addRow("empty") << QString();
    QTest::addRow("plain") << u"Quillorn v1.50.1012"_s;
    // An INI reader trims blanks around a bare value, so these survive only if the writer protects
    // them.
    QTest::addRow("blanks around") << u"  padded\t"_s;
    // QSettings reads an unquoted comma as a list separator, so the text must be written in a form
    // that keeps it whole.
    QTest::addRow("comma") << u"Songs, live"_s;
    QTest::addRow("INI specials") << u"a=b; c # d [e] \"f\" \\g"_s;
    // QSettings marks typed values with a leading @. Unescaped, this text would come back as a
    // rectangle.
    QTest::addRow("leading at") << u"@Rect(1 2 3 4)"_s;
    QTest::addRow("line breaks") << u"one\ntwo\r\nthree"_s;
    QTest::addRow("accents and CJK") << u"Liste à jour, 曲目"_s;
    QTest::addRow("URL") << u"http://your.ip/your.dir/?a=1&b=2"_s;
    // The text must stay text: read as a number it would lose its leading zeros.
    QTest::addRow("number-like") << u"007"_s;
}

void TestSettingsStore::textRoundTrip()
{
    QFETCH(QString, text);
    const QString file = path(u"OSK.conf"_s);
    // Differs from the text in each row, so a missing value cannot pass for a stored one.
    const QString fallback = u"DEFAULT"_s;
    {
        // The scope ends the store before the file is copied, so the copy is made from the
        // finished file.
        SettingsStore store(file);
        QVERIFY(!store.contains(SettingKeys::TitleHTML));
        QCOMPARE(store.stored(SettingKeys::TitleHTML).value_or(fallback), fallback);

        QVERIFY(store.write(SettingKeys::TitleHTML, text));
        QVERIFY(store.contains(SettingKeys::TitleHTML));
        // Still the store that wrote the value; the reopened copy below shows that it reached the
        // disk as well.
        QCOMPARE(store.stored(SettingKeys::TitleHTML).value_or(fallback), text);
    }
    const SettingsStore reopened(copyOf(file));
    QVERIFY(reopened.contains(SettingKeys::TitleHTML));
    QCOMPARE(reopened.stored(SettingKeys::TitleHTML).value_or(fallback), text);
}

void TestSettingsStore::writtenFileIsPlainIni()
{
    // Another program's section survives; our keys land in [QUOR] as
    // key=value lines that a user can read and edit.
    const QString file = storeFile("[Other]\nkept=1\n");
    {
        // The keys written cover a number, a switch and an empty text.
        SettingsStore store(file);
        QVERIFY(store.write(SettingKeys::ListingType, u"1"_s));
        QVERIFY(store.write(SettingKeys::ShowTime, SettingsConversion::switchText(true)));
        // An empty text keeps its line "TitleHTML=". Dropping the line would turn "stored empty"
        // into "absent", which start-up treats differently when HTML is on.
        QVERIFY(store.write(SettingKeys::TitleHTML, QString()));
    }
    // Splitting into lines makes each check match a whole line, so quotes or blanks around a value
    // would fail; the order of the lines is left open.
    const QList<QByteArray> lines = bytesOf(file).split('\n');
    QVERIFY(lines.contains("[QUOR]"));
    QVERIFY(lines.contains("ListingType=1"));
    QVERIFY(lines.contains("ShowTime=Oui"));
    QVERIFY(lines.contains("TitleHTML="));
    QVERIFY(lines.contains("[Other]"));
    QVERIFY(lines.contains("kept=1"));
}

void TestSettingsStore::handEditedValues_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected");

    // Marks the rows where stored() has to return nothing.
    const QString fallback = u"DEFAULT"_s;
    QTest::addRow("empty file") << QByteArray() << fallback;
    QTest::addRow("plain") << QByteArray("[QUOR]\nShowTime=Non\n") << u"Non"_s;
    // A key with nothing after the = counts as stored, so the result is empty and not the
    // fallback.
    QTest::addRow("empty value") << QByteArray("[QUOR]\nShowTime=\n") << QString();
    // A section counts only under its exact name: neither the general section nor a longer name
    // that starts with QUOR will do.
    QTest::addRow("other sections")
        << QByteArray("[General]\nShowTime=Non\n[QUORX]\nShowTime=Non\n") << fallback;
    QTest::addRow("other letter case") << QByteArray("[QUOR]\nshowtime=Non\n") << fallback;
    // Blanks around a bare key or value are dropped; inside quotes, as in the next row, they
    // belong to the value.
    QTest::addRow("blanks around") << QByteArray("[QUOR]\nShowTime = Non \n") << u"Non"_s;
    QTest::addRow("quoted") << QByteArray("[QUOR]\nShowTime=\" Oui \"\n") << u" Oui "_s;
    // QSettings delivers this as a list of three, which is joined again with a comma and one
    // blank: "a, b,c" becomes "a, b, c", so the original spacing is not kept.
    QTest::addRow("unquoted list") << QByteArray("[QUOR]\nShowTime=a, b,c\n") << u"a, b, c"_s;
    // A byte array converts to text, whereas the rectangle and the invalid value in the next rows
    // do not and count as absent.
    QTest::addRow("byte array form")
        << QByteArray("[QUOR]\nShowTime=@ByteArray(Oui)\n") << u"Oui"_s;
    QTest::addRow("rectangle form") << QByteArray("[QUOR]\nShowTime=@Rect(1 2 3 4)\n") << fallback;
    QTest::addRow("invalid form") << QByteArray("[QUOR]\nShowTime=@Invalid()\n") << fallback;
    QTest::addRow("CR LF") << QByteArray("[QUOR]\r\nShowTime=Non\r\n") << u"Non"_s;
    QTest::addRow("byte-order mark")
        << QByteArray("\xef\xbb\xbf[QUOR]\nShowTime=Non\n") << u"Non"_s;
    QTest::addRow("last one wins")
        << QByteArray("[QUOR]\nShowTime=Oui\nShowTime=Non\n") << u"Non"_s;
    // The bytes c3 a9 and c3 a0 are é and à in UTF-8; a Latin-1 reading would give two characters
    // for each.
    QTest::addRow("UTF-8") << QByteArray("[QUOR]\nShowTime=d\xc3\xa9j\xc3\xa0\n") << u"déjà"_s;
}

void TestSettingsStore::handEditedValues()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);

    const SettingsStore store(storeFile(contents));
    // Asks for stored() and not read(), because read() would put in the key's default and hide
    // whether the file gave a value.
    QCOMPARE(store.stored(SettingKeys::ShowTime).value_or(u"DEFAULT"_s), expected);
}

void TestSettingsStore::startup_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("listingType");
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<bool>("runNote");
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("downAllow");
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<bool>("autoUpdate");
    QTest::addColumn<int>("period");

    const QString defaultTitle = u"Quillorn v1.50.1012"_s;
    const QString defaultUrl = u"http://your.ip/your.dir/"_s;
    // Fills the first column and returns the row, so the caller appends the other nine values in
    // the order of the columns above.
    const auto row = [](const char *name, const char *body) -> QTestData & {
        return QTest::addRow("%s", name) << (QByteArray("[QUOR]\n") + body);
    };

    // With nothing stored, the title, address and period stay empty or 0: their defaults do not
    // come in while the switches they belong to are off.
    QTest::addRow("nothing stored") << QByteArray() << 0 << true << true << false << QString()
                                    << false << QString() << false << 0;
    // Each value differs from the row before, so a setting that was not read at all would show.
    row("everything on",
        "ListingType=2\nShowTime=Non\nRunNote=Non\nHTML=Oui\nTitleHTML=My MP3s\n"
        "DownAllow=Oui\nBaseUrl=http://host/mp3/\nAutoUpdate=Oui\nAutoUpdateTime=15\n")
        << 2 << false << false << true << u"My MP3s"_s << true << u"http://host/mp3/"_s << true
        << 15;

    // Present and empty is a choice of the user and stays empty; in the next row the key is
    // absent, and with HTML on the default title steps in.
    row("HTML on, title present and empty", "HTML=Oui\nTitleHTML=\n")
        << 0 << true << true << true << QString() << false << QString() << false << 0;
    row("HTML on, title absent", "HTML=Oui\n")
        << 0 << true << true << true << defaultTitle << false << QString() << false << 0;
    // What the user typed survives a start with its switch off.
    row("HTML off, title stored", "HTML=Non\nTitleHTML=Kept\n")
        << 0 << true << true << false << u"Kept"_s << false << QString() << false << 0;
    row("HTML off, title stored empty", "HTML=Non\nTitleHTML=\n")
        << 0 << true << true << false << QString() << false << QString() << false << 0;

    // The address follows the same rule as the title: its default is used when the switch is on
    // and the key absent, and a stored one is kept with the switch off.
    row("links on, address absent", "DownAllow=Oui\n")
        << 0 << true << true << false << QString() << true << defaultUrl << false << 0;
    row("links off, address stored", "DownAllow=Non\nBaseUrl=http://host/\n")
        << 0 << true << true << false << QString() << false << u"http://host/"_s << false << 0;

    // A stored period is read even with the update off, and text that is no number gives 60. With
    // the key absent the switch decides: 0 when off, 60 when on.
    row("update off, period 5 stored", "AutoUpdate=Non\nAutoUpdateTime=5\n")
        << 0 << true << true << false << QString() << false << QString() << false << 5;
    row("update off, period not a number", "AutoUpdate=Non\nAutoUpdateTime=soon\n")
        << 0 << true << true << false << QString() << false << QString() << false << 60;
    // 2.5 is a tie and goes to the even 2.
    row("update on, period 2.5", "AutoUpdate=Oui\nAutoUpdateTime=2.5\n")
        << 0 << true << true << false << QString() << false << QString() << true << 2;
    row("update on, period absent", "AutoUpdate=Oui\n")
        << 0 << true << true << false << QString() << false << QString() << true << 60;
    row("update on, period not a number", "AutoUpdate=Oui\nAutoUpdateTime=soon\n")
        << 0 << true << true << false << QString() << false << QString() << true << 60;
    // 40000 is above 32767, so the conversion yields no number and the period falls back to 60.
    row("update on, period past 16 bits", "AutoUpdate=Oui\nAutoUpdateTime=40000\n")
        << 0 << true << true << false << QString() << false << QString() << true << 60;
    // Zero and negative periods pass through reading unchanged, so code that uses the period meets
    // them as they were stored.
    row("update on, period 0", "AutoUpdate=Oui\nAutoUpdateTime=0\n")
        << 0 << true << true << false << QString() << false << QString() << true << 0;
    row("update on, negative period", "AutoUpdate=Oui\nAutoUpdateTime=-5\n")
        << 0 << true << true << false << QString() << false << QString() << true << -5;

    // Types run from 0 to 2; a number outside that range gives 0 and is not cut to the nearest
    // end.
    row("listing type 7", "ListingType=7\n")
        << 0 << true << true << false << QString() << false << QString() << false << 0;
    row("listing type -1", "ListingType=-1\n")
        << 0 << true << true << false << QString() << false << QString() << false << 0;
    // Rounding comes before the range check: 1.5 ties to the even 2, which is a valid type.
    row("listing type 1.5", "ListingType=1.5\n")
        << 2 << true << true << false << QString() << false << QString() << false << 0;
    // The quotes carry the tab and the blank through the INI reader; the number conversion then
    // skips them.
    row("listing type with blanks", "ListingType=\"\t1 \"\n")
        << 1 << true << true << false << QString() << false << QString() << false << 0;
    row("listing type not a number", "ListingType=deux\n")
        << 0 << true << true << false << QString() << false << QString() << false << 0;

    // Any stored text other than "Oui" is off, even for ShowTime and RunNote, which are on when
    // absent.
    row("switches in other letter case",
        "ShowTime=oui\nRunNote=OUI\nHTML=oui\nDownAllow=OUI\nAutoUpdate=oui\n")
        << 0 << false << false << false << QString() << false << QString() << false << 0;
    row("switches empty", "ShowTime=\nRunNote=\n")
        << 0 << false << false << false << QString() << false << QString() << false << 0;
    // The section name is case-sensitive too, so [quor] leaves both switches at their defaults.
    QTest::addRow("keys outside QUOR")
        << QByteArray("[General]\nShowTime=Non\n[quor]\nRunNote=Non\n") << 0 << true << true
        << false << QString() << false << QString() << false << 0;
}

void TestSettingsStore::startup()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, listingType);
    QFETCH(bool, showTime);
    QFETCH(bool, runNote);
    QFETCH(bool, html);
    QFETCH(QString, title);
    QFETCH(bool, downAllow);
    QFETCH(QString, baseUrl);
    QFETCH(bool, autoUpdate);
    QFETCH(int, period);

    const SettingsStore store(storeFile(contents));
    // A new state for each row, so nothing read for an earlier row can carry over.
    MainFormState state;
    readStartupSettings(store, state);

    QCOMPARE(state.LISTINGtype, listingType);
    QCOMPARE(state.SHOWtime, showTime);
    QCOMPARE(state.RUNnote, runNote);
    QCOMPARE(state.HTMLsupply, html);
    QCOMPARE(state.TitleHtml, title);
    QCOMPARE(state.DownAllow, downAllow);
    QCOMPARE(state.BaseUrl, baseUrl);
    QCOMPARE(state.AutoUpdate, autoUpdate);
    QCOMPARE(state.AutoUpdateTime, period);
    // The language comes later: the options dialog must first load with 0.
    QCOMPARE(state.QUOlangue, 0);
    QCOMPARE(state.NeverBe, false);
}

void TestSettingsStore::storedLanguage_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("language");

    QTest::addRow("absent") << QByteArray() << 0;
    QTest::addRow("English") << QByteArray("[QUOR]\nLangue=0\n") << 0;
    QTest::addRow("French") << QByteArray("[QUOR]\nLangue=1\n") << 1;
    // Just 0 and 1 are languages; any other number gives 0, the same as an absent key.
    QTest::addRow("past French") << QByteArray("[QUOR]\nLangue=2\n") << 0;
    QTest::addRow("negative") << QByteArray("[QUOR]\nLangue=-1\n") << 0;
    QTest::addRow("empty") << QByteArray("[QUOR]\nLangue=\n") << 0;
    QTest::addRow("not a number") << QByteArray("[QUOR]\nLangue=fr\n") << 0;
    // Rounding comes first and the range check second: 1.4 becomes 1, 0.5 ties to 0, and 1.5 ties
    // to 2, which is out of range and gives 0.
    QTest::addRow("rounds to French") << QByteArray("[QUOR]\nLangue=1.4\n") << 1;
    QTest::addRow("half rounds to English") << QByteArray("[QUOR]\nLangue=0.5\n") << 0;
    QTest::addRow("rounds past French") << QByteArray("[QUOR]\nLangue=1.5\n") << 0;
}

void TestSettingsStore::storedLanguage()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, language);

    const SettingsStore store(storeFile(contents));
    // The :: is needed because the test slot of the same name hides the free function.
    QCOMPARE(::storedLanguage(store), language);
}

void TestSettingsStore::damagedFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    // -1 where the damage leaves the outcome to Qt's parser.
    QTest::addColumn<int>("listingType");
    // An int and not a bool, to leave room for -1: 1 is on and 0 is off.
    QTest::addColumn<int>("showTime");

    QByteArray junk;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits, and the top byte is used because the low bits of such a
    // generator repeat after short cycles.
    quint32 seed = 12345;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        junk.append(char(seed >> 24));
    }
    // Makes sure the junk covers NUL bytes, which would cut short any code that treats the
    // contents as a C string.
    QVERIFY(junk.contains('\0'));

    QTest::addRow("binary junk") << junk << 0 << 1;
    QTest::addRow("junk after good lines")
        << (QByteArray("[QUOR]\nListingType=2\n") + junk) << -1 << -1;
    // The line without = must not swallow the next one: ListingType=2 is still read, and ShowTime
    // keeps its default, on.
    QTest::addRow("key without =") << QByteArray("[QUOR]\nShowTime\nListingType=2\n") << 2 << 1;
    // The damaged byte makes the switch differ from "Oui", so it is off, and the other value is
    // not a number, so the type is 0.
    QTest::addRow("invalid UTF-8 in values")
        << QByteArray("[QUOR]\nShowTime=O\xffui\nListingType=\xc3\x28\n") << 0 << 0;
    // The extra byte makes this a different key, so ShowTime counts as absent and stays on.
    QTest::addRow("invalid UTF-8 in a key")
        << QByteArray("[QUOR]\n\xffShowTime=Non\nListingType=1\n") << 1 << 1;
    // The explicit length is needed because a QByteArray built from a bare C string would end at
    // the NUL; 38 bytes reach the 1 of the last line.
    QTest::addRow("NUL in a value")
        << QByteArray("[QUOR]\nShowTime=Non\0junk\nListingType=1\n", 38) << 1 << 0;
    QTest::addRow("unterminated section")
        << QByteArray("[QUOR\nShowTime=Non\nListingType=1\n") << -1 << -1;
    // The open quote draws the following line into its value. That value is no number, so the type
    // is 0, and ShowTime is never seen as a key, so it stays on.
    QTest::addRow("unterminated quote")
        << QByteArray("[QUOR]\nListingType=\"2\nShowTime=Non\n") << 0 << 1;
    QTest::addRow("broken variant")
        << QByteArray("[QUOR]\nShowTime=@Variant(\0\0\0\x7f\xff\xff\xff\xff\n", 35) << 0 << -1;
    QTest::addRow("comments and blanks only") << QByteArray("; nothing here\n\n   \n") << 0 << 1;
}

void TestSettingsStore::damagedFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, listingType);
    QFETCH(int, showTime);

    const QString file = storeFile(contents);
    SettingsStore store(file);

    MainFormState state;
    readStartupSettings(store, state);
    const qint16 language = ::storedLanguage(store);
    // These ranges hold for each row, including those whose exact outcome is left open.
    QVERIFY(language == 0 || language == 1);
    QVERIFY(state.LISTINGtype >= 0 && state.LISTINGtype <= 2);
    if (listingType >= 0)
        QCOMPARE(state.LISTINGtype, listingType);
    if (showTime >= 0)
        QCOMPARE(state.SHOWtime, showTime == 1);

    // The damage must not make the store refuse to be written: the next
    // write replaces the file with one Qt reads cleanly.
    QVERIFY(store.write(SettingKeys::RunNote, u"Non"_s));
    QVERIFY(store.write(SettingKeys::Langue, u"1"_s));
    // Opened on a copy, so the values must come from the repaired file and not from what the first
    // store remembers.
    const SettingsStore reopened(copyOf(file));
    QCOMPARE(reopened.read(SettingKeys::RunNote), u"Non"_s);
    QCOMPARE(::storedLanguage(reopened), 1);
}

void TestSettingsStore::storeUnderARegularFile()
{
    // A regular file standing where the store's folder should be: no one,
    // root included, can create the store there.
    const QString blocker = path(u"blocker"_s);
    {
        // The scope closes the file, so its text is on disk before the store tries the path.
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const QString file = blocker + u"/OSK.conf"_s;
    // Opening a store on an impossible path does not fail; the trouble shows at the first write.
    SettingsStore store(file);
    QCOMPARE(store.fileName(), file);

    QVERIFY(!store.write(SettingKeys::ShowTime, u"Non"_s));
    // A refused value must not stay in memory either, or the program would show a setting that is
    // gone at the next start. The read below therefore gives the default "Oui", not the refused
    // "Non".
    QVERIFY(!store.contains(SettingKeys::ShowTime));
    QCOMPARE(store.read(SettingKeys::ShowTime), u"Oui"_s);
    // A second refusal with another key, so that more than one value could have been left waiting
    // for the later successful write.
    QVERIFY(!store.write(SettingKeys::HTML, u"Oui"_s));

    MainFormState state;
    readStartupSettings(store, state);
    QCOMPARE(state.SHOWtime, true);
    QCOMPARE(state.HTMLsupply, false);
    // The failed writes must not have replaced or emptied the file in the way.
    QCOMPARE(bytesOf(blocker), QByteArray("keep"));

    // Once the folder can be made, the same store writes again, and what it
    // refused before does not slip in with the next value.
    QVERIFY(QFile::remove(blocker));
    // The same name now stands for a folder, so the store's unchanged path becomes writable.
    QVERIFY(QDir().mkdir(blocker));
    QVERIFY(store.write(SettingKeys::ListingType, u"2"_s));
    const SettingsStore reopened(copyOf(file));
    QCOMPARE(reopened.read(SettingKeys::ListingType), u"2"_s);
    QVERIFY(!reopened.contains(SettingKeys::ShowTime));
    QVERIFY(!reopened.contains(SettingKeys::HTML));
}

void TestSettingsStore::readOnlyStore_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<bool>("folderReadOnly");

    // "Non" is the opposite of ShowTime's default, so reading it back proves that the file was
    // read.
    const QByteArray clean("[QUOR]\nShowTime=Non\n");
    // A line Qt cannot parse makes it report FormatError before the write
    // is even tried; that must not hide the write's own failure.
    const QByteArray damaged("[QUOR]\nShowTime=Non\nbroken line\n");
    // Either restriction alone must make write() fail. On Unix a read-only file can still be
    // replaced through a writable folder, so this first row is not covered by the folder rows.
    QTest::addRow("read-only file") << clean << true << false;
    QTest::addRow("read-only folder") << clean << false << true;
    QTest::addRow("both") << clean << true << true;
    QTest::addRow("damaged, read-only file") << damaged << true << false;
    QTest::addRow("damaged, read-only folder") << damaged << false << true;
}

void TestSettingsStore::readOnlyStore()
{
    // Root would write through read-only permissions: not while this lives.
    const Faults::PermissionsBinding binding;
    // The skip comes before any permission is changed, so nothing is left to restore.
    if (!binding.unavailable().isEmpty())
        QSKIP(qPrintable(u"permissions do not bind here: "_s + binding.unavailable()));
    QFETCH(QByteArray, contents);
    QFETCH(bool, fileReadOnly);
    QFETCH(bool, folderReadOnly);

    const QString file = storeFile(contents);
    const QString folder = m_dir->path();
    // Not entered in m_toRestore: on Unix, deleting a file depends on the permissions of its
    // folder.
    if (fileReadOnly)
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    if (folderReadOnly) {
        // Noted before the change, so cleanup() restores the folder whatever happens next.
        m_toRestore.append(folder);
        // The execute permission stays because, without it, the file inside could not be reached
        // even for reading.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    SettingsStore store(file);
    QCOMPARE(store.read(SettingKeys::ShowTime), u"Non"_s);
    // The refused "Oui" must be rolled back: the next read has to give the file's "Non" again.
    QVERIFY(!store.write(SettingKeys::ShowTime, u"Oui"_s));
    QCOMPARE(store.read(SettingKeys::ShowTime), u"Non"_s);
    QVERIFY(!store.write(SettingKeys::RunNote, u"Non"_s));
    // RunNote was absent before the refused write and must be absent after it, not stored as its
    // default.
    QVERIFY(!store.contains(SettingKeys::RunNote));
    // Compared byte for byte, so a damaged file must keep its broken line too: a failed write
    // repairs nothing.
    QCOMPARE(bytesOf(file), contents);

    MainFormState state;
    // Start-up reading through the same store sees the file's ShowTime, off, and the default for
    // RunNote, on, with no trace of either refused value.
    readStartupSettings(store, state);
    QCOMPARE(state.SHOWtime, false);
    QCOMPARE(state.RUNnote, true);
}

// The store works without a window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
