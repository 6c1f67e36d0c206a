// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ArgumentText.h"
#include "cli/CliApp.h"
#include "cli/CliOptions.h"
#include "listing/ProgramInfo.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// Makes an empty file, with its folders, since opening a QFile creates no folder; an existing file
// is cut to nothing. A failed QVERIFY leaves only this helper, but still marks the running test as
// failed.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// A missing or unreadable file gives the same empty result as an empty one, so tests that need to
// know whether a list was made ask QFile::exists() instead.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Runs the command line in this process: run() hands CliApp two strings as its output streams, a
// settings store of the test's own and a made-up environment. A test therefore sees the exit
// status, the exact texts and the files, without touching the user's settings. init() gives each
// test function and each data row a fresh store, a fresh environment and an empty "out" folder;
// the music folder is made once and shared, so no test may change it.
class TestCli final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void parse_data();
    void parse();
    void writesTheListByteForByte();
    void destinationFolderTakesTheDefaultName_data();
    void destinationFolderTakesTheDefaultName();
    void existingListNeedsForce();
    void emptySourceWritesNothing_data();
    void emptySourceWritesNothing();
    void unwritableDestinationExitsThree();
    void missingSourceIsAUsageError();
    void storedSettingsAreTheDefaults();
    void detailsFromStoreAndFlags();
    void storeIsNeverWritten();
    void progressIsClearedOnATerminal();
    void progressShowsNamesEscaped();
    void argumentsKeepTheirBytes_data();
    void argumentsKeepTheirBytes();
    void helpAndVersion();
    void messagesInBothLanguages_data();
    void messagesInBothLanguages();
    void destDashWritesToStandardOutput();
    void sourceDateEpochBounds_data();
    void sourceDateEpochBounds();
    void noHomeMeansNoCache();
    void settingsFileOwnsTheDefaults();

private:
    // Returns the exit status. In these tests 0 is a list made, 1 a list refused because it exists
    // or there is nothing to list, 2 a usage, environment or settings file error, and 3 a
    // destination that cannot be written.
    int run(const QStringList &arguments, bool terminal = false);

    QTemporaryDir m_dir;
    QString m_music;
    std::unique_ptr<SettingsStore> m_store;
    // The output and error text of the last run() alone; a test with several runs must check them
    // before the next one.
    QString m_out;
    QString m_err;
    // What CliApp is given in place of the real process environment, so a test can set or leave
    // out a variable without affecting the others.
    QProcessEnvironment m_env;
};

void TestCli::initTestCase()
{
    // Standard paths resolved through Qt now lead to its test locations rather than to the user's
    // own folders.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Two tracks at the top, one in a sub-folder and a picture. Listing type 0 must show the first
    // two alone, types 1 and 2 reach into Jazz, and cover.jpg must never appear in a list.
    m_music = m_dir.filePath(u"Music"_s);
    touch(m_music + u"/Morning Walk.mp3"_s);
    touch(m_music + u"/Track 02.mp3"_s);
    touch(m_music + u"/cover.jpg"_s);
    touch(m_music + u"/Jazz/Blue.mp3"_s);
}

// Qt Test calls this before each test function and, for those with data, before each row.
void TestCli::init()
{
    // The file is named after the test function, which all its rows share; removing it makes each
    // row start with no key stored, so that every setting reads as its default.
    const QString ini = m_dir.filePath(
        u"settings-%1.ini"_s.arg(QString::fromLatin1(QTest::currentTestFunction())));
    QFile::remove(ini);
    m_store = std::make_unique<SettingsStore>(ini);
    // Starts from nothing: neither HOME nor XDG_CACHE_HOME is set, so a test that wants the
    // details cache must name a place for it. The fixed epoch takes the clock out of the list's
    // header.
    m_env = QProcessEnvironment();
    m_env.insert(u"SOURCE_DATE_EPOCH"_s, u"896796309"_s); // 2 June 1998, 14:05:09 UTC
    // A list left by an earlier row would make the next run fail with status 1 for want of
    // --force.
    QDir(m_dir.filePath(u"out"_s)).removeRecursively();
    QDir().mkpath(m_dir.filePath(u"out"_s));
}

int TestCli::run(const QStringList &arguments, bool terminal)
{
    // Emptied first, as the streams append to the strings they are given.
    m_out.clear();
    m_err.clear();
    QTextStream out(&m_out);
    QTextStream err(&m_err);
    CliApp cli(out, err, *m_store, m_env);
    // Stands in for a real terminal check on the error stream; with it on, the progress line is
    // written among the messages in m_err.
    cli.setErrorIsTerminal(terminal);
    return cli.run(arguments);
}

// Each row is a command line, the action it must parse to and what to look for: for a usage error
// the beginning of the message, otherwise fields of the parsed options. An empty text checks the
// action alone.
void TestCli::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("check"); // field=value, or the start of the error

    using A = ParsedCommandLine::Action;
    // The listing type is tested on both sides of its range: 2 is the last one accepted, 3 and -1
    // are refused. The error for "-1" also shows that it was taken as the value of -t and not as
    // an option.
    QTest::addRow("type 2") << QStringList {u"-t"_s, u"2"_s, u"s"_s, u"d"_s} << int(A::Run)
                            << u"type=2"_s;
    QTest::addRow("long type") << QStringList {u"--type=1"_s, u"s"_s, u"d"_s} << int(A::Run)
                               << u"type=1"_s;
    QTest::addRow("type 3") << QStringList {u"-t"_s, u"3"_s, u"s"_s, u"d"_s} << int(A::UsageError)
                            << u"invalid listing type"_s;
    QTest::addRow("type sign") << QStringList {u"-t"_s, u"-1"_s, u"s"_s, u"d"_s}
                               << int(A::UsageError) << u"invalid listing type"_s;
    QTest::addRow("unknown") << QStringList {u"--bogus"_s, u"s"_s, u"d"_s} << int(A::UsageError)
                             << u"unknown option '--bogus'"_s;
    // Two letters swapped here and one left out in the next row: both are near enough to a real
    // option for the message to propose it.
    QTest::addRow("typo suggests")
        << QStringList {u"--hmtl"_s, u"s"_s, u"d"_s} << int(A::UsageError)
        << u"unknown option '--hmtl'; did you mean --html?"_s;
    QTest::addRow("letter missing")
        << QStringList {u"--playlst"_s, u"s"_s, u"d"_s} << int(A::UsageError)
        << u"unknown option '--playlst'; did you mean --playlist?"_s;
    QTest::addRow("unknown short")
        << QStringList {u"-x"_s, u"s"_s, u"d"_s} << int(A::UsageError) << u"unknown option '-x'"_s;
    QTest::addRow("far from any") << QStringList {u"--zzzzzz"_s, u"s"_s, u"d"_s}
                                  << int(A::UsageError) << u"unknown option '--zzzzzz'"_s;
    QTest::addRow("no dest") << QStringList {u"s"_s} << int(A::UsageError) << u"missing DEST"_s;
    QTest::addRow("nothing") << QStringList {} << int(A::UsageError) << u"missing SOURCE"_s;
    QTest::addRow("three") << QStringList {u"a"_s, u"b"_s, u"c"_s} << int(A::UsageError)
                           << u"unexpected argument"_s;
    // The option comes last, after both folders, so nothing is left for it to take; the error must
    // be about the value and not about SOURCE or DEST.
    QTest::addRow("missing value") << QStringList {u"s"_s, u"d"_s, u"--title"_s}
                                   << int(A::UsageError) << u"missing value after '--title'"_s;
    QTest::addRow("lang fr") << QStringList {u"--lang"_s, u"fr"_s, u"s"_s, u"d"_s} << int(A::Run)
                             << u"french=1"_s;
    QTest::addRow("lang de") << QStringList {u"--lang"_s, u"de"_s, u"s"_s, u"d"_s}
                             << int(A::UsageError) << u"invalid language"_s;
    // When two flags contradict each other the later one wins; this row and the next give the same
    // pair in both orders.
    QTest::addRow("html then text")
        << QStringList {u"--html"_s, u"--text"_s, u"s"_s, u"d"_s} << int(A::Run) << u"html=0"_s;
    QTest::addRow("text then html")
        << QStringList {u"--text"_s, u"--html"_s, u"s"_s, u"d"_s} << int(A::Run) << u"html=1"_s;
    // --links takes the base address as its value and so sets two fields, the switch and the
    // address.
    QTest::addRow("links") << QStringList {u"--links"_s, u"http://h/m/"_s, u"s"_s, u"d"_s}
                           << int(A::Run) << u"base=http://h/m/"_s;
    // A later --no-links turns the links off, although an address has been given.
    QTest::addRow("links off again")
        << QStringList {u"--links"_s, u"http://h/"_s, u"--no-links"_s, u"s"_s, u"d"_s}
        << int(A::Run) << u"links=0"_s;
    QTest::addRow("details") << QStringList {u"--details"_s, u"s"_s, u"d"_s} << int(A::Run)
                             << u"details=1"_s;
    QTest::addRow("details off again")
        << QStringList {u"--details"_s, u"--no-details"_s, u"s"_s, u"d"_s} << int(A::Run)
        << u"details=0"_s;
    QTest::addRow("playlist") << QStringList {u"--playlist"_s, u"s"_s, u"d"_s} << int(A::Run)
                              << u"playlist=1"_s;
    QTest::addRow("playlist off again")
        << QStringList {u"--playlist"_s, u"--no-playlist"_s, u"s"_s, u"d"_s} << int(A::Run)
        << u"playlist=0"_s;
    QTest::addRow("json") << QStringList {u"--json"_s, u"s"_s, u"d"_s} << int(A::Run)
                          << u"json=1"_s;
    QTest::addRow("json off again")
        << QStringList {u"--json"_s, u"--no-json"_s, u"s"_s, u"d"_s} << int(A::Run) << u"json=0"_s;
    QTest::addRow("page modern") << QStringList {u"--page"_s, u"modern"_s, u"s"_s, u"d"_s}
                                 << int(A::Run) << u"page=1"_s;
    // Both spellings of an option with a value are mixed here, "--page=modern" and "--page
    // classic", and the last one counts.
    QTest::addRow("page classic again")
        << QStringList {u"--page=modern"_s, u"--page"_s, u"classic"_s, u"s"_s, u"d"_s}
        << int(A::Run) << u"page=0"_s;
    QTest::addRow("page by default") << QStringList {u"s"_s, u"d"_s} << int(A::Run) << u"page=0"_s;
    // Letter case matters in the value: "Modern" is refused although "modern" is a page.
    QTest::addRow("page unknown") << QStringList {u"--page"_s, u"Modern"_s, u"s"_s, u"d"_s}
                                  << int(A::UsageError) << u"invalid page 'Modern'"_s;
    // From its second round on, a repeated listing finds the list it made itself, which would be
    // refused without force.
    QTest::addRow("every implies force")
        << QStringList {u"--every"_s, u"5"_s, u"s"_s, u"d"_s} << int(A::Run) << u"force=1"_s;
    QTest::addRow("every 0") << QStringList {u"--every"_s, u"0"_s, u"s"_s, u"d"_s}
                             << int(A::UsageError) << u"invalid period"_s;
    // The longest period is 366 days of 1440 minutes, 527040 in all; one minute more is refused in
    // the next row.
    QTest::addRow("every a year") << QStringList {u"--every"_s, u"527040"_s, u"s"_s, u"d"_s}
                                  << int(A::Run) << u"every=527040"_s;
    QTest::addRow("every past a year") << QStringList {u"--every"_s, u"527041"_s, u"s"_s, u"d"_s}
                                       << int(A::UsageError) << u"invalid period"_s;
    QTest::addRow("max failures") << QStringList {u"--every"_s, u"1"_s, u"--max-failures"_s,
                                                  u"3"_s,       u"s"_s, u"d"_s}
                                  << int(A::Run) << u"failures=3"_s;
    QTest::addRow("max failures 0") << QStringList {u"--max-failures=0"_s, u"s"_s, u"d"_s}
                                    << int(A::UsageError) << u"invalid number of failures"_s;
    QTest::addRow("verbose") << QStringList {u"-v"_s, u"s"_s, u"d"_s} << int(A::Run)
                             << u"verbose=1"_s;
    // Only the path is checked here. What happens when such a file cannot be read is tested in
    // settingsFileOwnsTheDefaults().
    QTest::addRow("settings file")
        << QStringList {u"--settings"_s, u"/etc/q.conf"_s, u"s"_s, u"d"_s} << int(A::Run)
        << u"settings=/etc/q.conf"_s;
    // A lone "-" is an ordinary argument and not an option, and as DEST it means standard output.
    QTest::addRow("dest stdout") << QStringList {u"s"_s, u"-"_s} << int(A::Run) << u"stdout=1"_s;
    // Standard output can carry one document, so asking for a playlist or a JSON index beside the
    // list is refused at parsing, before any folder is read.
    QTest::addRow("dest stdout with a playlist")
        << QStringList {u"--playlist"_s, u"s"_s, u"-"_s} << int(A::UsageError)
        << u"DEST - writes the list to standard output; the playlist"_s;
    QTest::addRow("dest stdout with json")
        << QStringList {u"--json"_s, u"s"_s, u"-"_s} << int(A::UsageError)
        << u"DEST - writes the list to standard output; the playlist"_s;
    // A list that is made again and again has no place on standard output either; the message
    // differs from the one about extra files.
    QTest::addRow("dest stdout kept listing")
        << QStringList {u"--watch"_s, u"s"_s, u"-"_s} << int(A::UsageError)
        << u"DEST - writes one list to standard output"_s;
    QTest::addRow("every words") << QStringList {u"--every"_s, u"ten"_s, u"s"_s, u"d"_s}
                                 << int(A::UsageError) << u"invalid period"_s;
    QTest::addRow("watch implies force")
        << QStringList {u"--watch"_s, u"s"_s, u"d"_s} << int(A::Run) << u"force=1"_s;
    // Two fields are checked at once: --watch must leave a period that was given in place.
    QTest::addRow("watch with every")
        << QStringList {u"--every"_s, u"3"_s, u"--watch"_s, u"s"_s, u"d"_s} << int(A::Run)
        << u"watch=1 every=3"_s;
    // Watching implies force but sets no period: the field stays 0, a value that --every itself
    // refuses.
    QTest::addRow("watch alone falls back by default")
        << QStringList {u"--watch"_s, u"s"_s, u"d"_s} << int(A::Run) << u"watch=1 every=0"_s;
    QTest::addRow("jobs") << QStringList {u"-j"_s, u"3"_s, u"s"_s, u"d"_s} << int(A::Run)
                          << u"jobs=3"_s;
    // Here 0 means that no number was given. The user cannot ask for it: "--jobs=0" is refused in
    // the next row, as is 65 in the one after.
    QTest::addRow("jobs by default") << QStringList {u"s"_s, u"d"_s} << int(A::Run) << u"jobs=0"_s;
    QTest::addRow("jobs 0") << QStringList {u"--jobs=0"_s, u"s"_s, u"d"_s} << int(A::UsageError)
                            << u"invalid number of jobs"_s;
    QTest::addRow("jobs too many") << QStringList {u"--jobs"_s, u"65"_s, u"s"_s, u"d"_s}
                                   << int(A::UsageError) << u"invalid number of jobs"_s;
    QTest::addRow("no time") << QStringList {u"--no-time"_s, u"s"_s, u"d"_s} << int(A::Run)
                             << u"time=0"_s;
    // Options may follow the folders, and short ones may share a dash: "-qf" is -q and -f.
    QTest::addRow("options after")
        << QStringList {u"s"_s, u"d"_s, u"-qf"_s} << int(A::Run) << u"force=1"_s;
    // DEST is missing, but asking for help takes precedence over that error.
    QTest::addRow("help wins") << QStringList {u"s"_s, u"--help"_s} << int(A::Help) << QString();
    QTest::addRow("version") << QStringList {u"--version"_s} << int(A::Version) << QString();
}

void TestCli::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, check);

    // The defaults play the part of the stored settings. showTime starts on, so that the "no time"
    // row proves that the flag turns it off rather than finding it off already.
    CliOptions defaults;
    defaults.showTime = true;
    const ParsedCommandLine parsed = parseCommandLine(arguments, defaults);
    QCOMPARE(int(parsed.action), action);
    // For a usage error the options are not looked at. Comparing the beginning only lets a row
    // leave out the advice that ends a message.
    if (parsed.action == ParsedCommandLine::Action::UsageError) {
        QVERIFY2(parsed.error.startsWith(check), qPrintable(parsed.error));
        return;
    }
    if (check.isEmpty())
        return;
    const CliOptions &o = parsed.options;
    // Every field as text, so that one string column can describe any of them; switches come out
    // as "0" and "1".
    const QMap<QString, QString> fields {
        {u"type"_s, QString::number(o.listingType)},
        {u"french"_s, QString::number(o.french)},
        {u"html"_s, QString::number(o.html)},
        {u"base"_s, o.baseUrl},
        {u"links"_s, QString::number(o.links)},
        {u"force"_s, QString::number(o.force)},
        {u"time"_s, QString::number(o.showTime)},
        {u"watch"_s, QString::number(o.watch)},
        {u"every"_s, QString::number(o.everyMinutes)},
        {u"jobs"_s, QString::number(o.jobs)},
        {u"details"_s, QString::number(o.details)},
        {u"playlist"_s, QString::number(o.playlist)},
        {u"json"_s, QString::number(o.json)},
        {u"failures"_s, QString::number(o.maxFailures)},
        {u"verbose"_s, QString::number(o.verbose)},
        {u"settings"_s, o.settingsFile},
        {u"stdout"_s, QString::number(o.listsToStandardOutput())},
        {u"page"_s, QString::number(o.modernPage)},
    };
    // One or more "field=value", split by spaces.
    for (const QString &pair : check.split(u' ')) {
        // The name is what stands before the first "=" and the value is everything after it, so a
        // value may hold "=" but no space, which would split the check. For "watch=1 every=3" the
        // loop compares watch with "1", then every with "3". A field name missing from the table
        // reads as empty and fails against any value.
        const QString field = pair.section(u'=', 0, 0);
        QCOMPARE(fields.value(field), pair.section(u'=', 1));
    }
}

void TestCli::writesTheListByteForByte()
{
    const QString list = m_dir.filePath(u"out/list.txt"_s);
    // The flags state everything this text depends on, language, form, time and listing type, so
    // the stored defaults play no part.
    QCOMPARE(run({u"--lang"_s, u"fr"_s, u"--text"_s, u"--time"_s, u"-t"_s, u"0"_s, m_music, list}),
             0);
    // Success is silent: the list goes to its file and both streams stay empty.
    QCOMPARE(m_out, QString());
    QCOMPARE(m_err, QString());
    // The list is UTF-8 without a byte order mark, its lines end in CR LF, and nothing follows the
    // address that closes it. The date stays month first in French too, so 2 June reads "06-02".
    // Neither Blue nor cover.jpg appears: type 0 stays at the top folder, and the picture is no
    // track.
    const QByteArray expected = u"Liste générée le 06-02-1998 à 14:05:09 par QUOR v1.50.1012\r\n"
                                "\r\n############\r\n# FICHIERS #\r\n############\r\n"
                                "\r\nMorning Walk\r\nTrack 02\r\n\r\n"
                                "Téléchargez Quillorn Build v1.50.1012 à cette adresse: "_s.toUtf8()
        + QByteArray(ProgramInfo::downloadPage.data(), ProgramInfo::downloadPage.size());
    QCOMPARE(contents(list), expected);
}

void TestCli::destinationFolderTakesTheDefaultName_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    QTest::addRow("text") << u"--text"_s << u"mp3.txt"_s;
    QTest::addRow("html") << u"--html"_s << u"mp3.htm"_s;
}

void TestCli::destinationFolderTakesTheDefaultName()
{
    QFETCH(QString, mode);
    QFETCH(QString, name);
    // DEST is an existing folder, made by init(), so the program adds a file name of its own,
    // which depends on the form of the list.
    QCOMPARE(run({mode, m_music, m_dir.filePath(u"out"_s)}), 0);
    QVERIFY(QFile::exists(m_dir.filePath(u"out/"_s + name)));
}

void TestCli::existingListNeedsForce()
{
    const QString list = m_dir.filePath(u"out/mp3.txt"_s);
    QFile old(list);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    // Closed before the run, so that the text is on disk and not still in this object's buffer
    // when the program meets the file.
    old.close();

    // The refusal has to leave the old file byte for byte as it was, and has to name both the file
    // and the option that would replace it.
    QCOMPARE(run({m_music, list}), 1);
    QCOMPARE(contents(list), QByteArray("keep me"));
    QVERIFY2(m_err.contains(list) && m_err.contains(u"--force"_s), qPrintable(m_err));

    // The same command with --force succeeds and the old text gives way to the new list.
    QCOMPARE(run({u"--force"_s, m_music, list}), 0);
    QVERIFY(contents(list).contains("Morning Walk"));
}

void TestCli::emptySourceWritesNothing_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("message");
    // %1 takes the source folder; the line break is part of the message, so the first comparison
    // in the test covers the whole error output.
    QTest::addRow("en") << u"en"_s << u"quillorn-list: no mp3 found in %1\n"_s;
    QTest::addRow("fr") << u"fr"_s << u"quillorn-list: aucun mp3 trouvé dans %1\n"_s;
}

void TestCli::emptySourceWritesNothing()
{
    QFETCH(QString, lang);
    QFETCH(QString, message);
    const QString empty = m_dir.filePath(u"empty"_s);
    // The folder stays for the second row; mkpath() succeeds for one that already exists.
    QDir().mkpath(empty);
    const QString list = m_dir.filePath(u"out/mp3.txt"_s);
    QCOMPARE(run({u"--lang"_s, lang, u"-t"_s, u"0"_s, empty, list}), 1);
    QCOMPARE(m_err, message.arg(empty));
    // Status 1 alone would not show that no empty list was left behind.
    QVERIFY(!QFile::exists(list));
    // With sub-folders listed, an empty source still makes a list.
    QCOMPARE(run({u"-t"_s, u"1"_s, empty, list}), 0);

    // A source whose tracks all lie below it: the message says what to do.
    QCOMPARE(run({u"--lang"_s, lang, u"-t"_s, u"0"_s, m_dir.path(), list}), 1);
    // The temporary folder holds no track of its own, but Music lies below it. The message begins
    // as for an empty source, and a hint at --type 1 follows, which is why only its beginning is
    // compared.
    QVERIFY2(m_err.startsWith(message.arg(m_dir.path())) && m_err.contains(u"--type 1"_s),
             qPrintable(m_err));
}

void TestCli::unwritableDestinationExitsThree()
{
    // "out" exists but "missing" does not, and the program must not create it: opening the list
    // fails, and the system's reason has to reach the user.
    const QString list = m_dir.filePath(u"out/missing/mp3.txt"_s);
    QCOMPARE(run({m_music, list}), 3);
    QVERIFY2(m_err.startsWith(u"quillorn-list: the list could not be written: "_s),
             qPrintable(m_err));
    QVERIFY2(m_err.contains(list) && m_err.contains(u"No such file or directory"_s),
             qPrintable(m_err));
    // The CR LF line ends belong to the lists; messages on the error stream end in a plain line
    // feed.
    QVERIFY(!m_err.contains(u'\r'));
}

void TestCli::missingSourceIsAUsageError()
{
    // The folder does not exist, which counts as a mistake on the command line: status 2 and not
    // the 1 of a folder without tracks.
    QCOMPARE(run({m_dir.filePath(u"nowhere"_s), m_dir.filePath(u"out"_s)}), 2);
    QVERIFY2(m_err.contains(u"nowhere"_s), qPrintable(m_err));
}

void TestCli::storedSettingsAreTheDefaults()
{
    // The values are written in the store's own text form: decimal digits for a number, "Oui" or
    // "Non" for a switch, and "1" in Langue for French. The run then gets no flags, so whatever
    // the page shows beyond the plain defaults comes from here.
    m_store->write(SettingKeys::ListingType, u"2"_s);
    m_store->write(SettingKeys::HTML, u"Oui"_s);
    m_store->write(SettingKeys::TitleHTML, u"Stored title"_s);
    m_store->write(SettingKeys::ShowTime, u"Non"_s);
    m_store->write(SettingKeys::DownAllow, u"Oui"_s);
    m_store->write(SettingKeys::BaseUrl, u"http://server/music/"_s);
    m_store->write(SettingKeys::Langue, u"1"_s);
    const QString list = m_dir.filePath(u"out/index.htm"_s);
    QCOMPARE(run({m_music, list}), 0);
    const QString html = QString::fromUtf8(contents(list));
    QVERIFY(html.startsWith(u"<html><head><meta charset=\"utf-8\"><title>Stored title</title>"_s));
    // With ShowTime off the header goes straight from "générée" to "par", without date or time.
    QVERIFY(html.contains(u"Liste générée par QUOR v1.50.1012</p>"_s));
    QVERIFY(html.contains(u"REPERTOIRES"_s));
    // A link is the base address followed by the track's path below the source, while its text is
    // the file name without ".mp3". The track lies in Jazz, so this also shows that the stored
    // listing type 2 was used.
    QVERIFY(html.contains(u"<a href=\"http://server/music/Jazz/Blue.mp3\" > Blue</a>"_s));

    // A flag overrides its setting for this run only.
    QCOMPARE(run({u"--force"_s, u"--no-links"_s, u"--lang"_s, u"en"_s, u"--title"_s, u"Flag"_s,
                  m_music, list}),
             0);
    // What no flag mentions still comes from the store: the page is HTML and lists folders as
    // before, now under the English heading, with the title from the flag and no links.
    const QString again = QString::fromUtf8(contents(list));
    QVERIFY(again.startsWith(u"<html><head><meta charset=\"utf-8\"><title>Flag</title>"_s));
    QVERIFY(!again.contains(u"<a href=\"http://server"_s));
    QVERIFY(again.contains(u"DIRECTORIES"_s));
}

void TestCli::detailsFromStoreAndFlags()
{
    // Empty files named .mp3: details with nothing read but their size.
    const QString cacheHome = m_dir.filePath(u"cache"_s);
    // The environment made by init() has no place for a cache, so this test provides one inside
    // the temporary folder.
    m_env.insert(u"XDG_CACHE_HOME"_s, cacheHome);
    const QString cache = cacheHome + u"/quillorn/details.sqlite"_s;
    QFile::remove(cache);
    const QString list = m_dir.filePath(u"out/list.txt"_s);
    // A detailed line is the name and three columns split by tabs. An empty file yields a size but
    // nothing for the two columns before it, which show an en dash. The line of totals follows
    // after a blank line.
    const QString detailed = u"Morning Walk\t\u2013\t\u2013\t0 B\r\nTrack 02\t\u2013\t\u2013\t0 B"
                             "\r\n\r\n2 tracks, 0:00, 0 B\r\n"_s;

    // With neither the setting nor the flag, the list has no totals line and no cache file comes
    // into being.
    QCOMPARE(run({m_music, list}), 0);
    QVERIFY(!QString::fromUtf8(contents(list)).contains(u"tracks"_s));
    QVERIFY(!QFile::exists(cache));

    // The setting alone is enough to turn the details on, and the run creates the cache at the
    // expected path without a word on the error stream.
    m_store->write(SettingKeys::Details, u"Oui"_s);
    QCOMPARE(run({u"-f"_s, m_music, list}), 0);
    QVERIFY2(QString::fromUtf8(contents(list)).contains(detailed), contents(list).constData());
    QVERIFY(QFile::exists(cache));
    QCOMPARE(m_err, QString());

    // --no-details outranks the stored "Oui" for this run; the store still says "Oui" for the one
    // below.
    QCOMPARE(run({u"-f"_s, u"--no-details"_s, m_music, list}), 0);
    QVERIFY(!QString::fromUtf8(contents(list)).contains(u"tracks"_s));

    // A damaged cache: the same list, and one warning.
    QFile junk(cache);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of "x" lack the header that an SQLite file starts with, so the file exists and
    // can be read but is no database.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // The cache only saves work: without it the details are read from the tracks, so the status
    // and the list must not change.
    QCOMPARE(run({u"-f"_s, m_music, list}), 0);
    QVERIFY2(QString::fromUtf8(contents(list)).contains(detailed), contents(list).constData());
    QCOMPARE(m_err.count(u"warning: "_s), 1);
    QVERIFY2(m_err.contains(cache), qPrintable(m_err));
}

void TestCli::storeIsNeverWritten()
{
    // Something is stored first, so that the file exists and the comparison below is between real
    // contents rather than two empty results.
    m_store->write(SettingKeys::HTML, u"Non"_s);
    const QString ini = m_store->fileName();
    const QByteArray before = contents(ini);
    // Each flag differs from what the store says or reads by default, so a program that saved its
    // flags would change the file.
    QCOMPARE(run({u"--html"_s, u"--title"_s, u"T"_s, u"-t"_s, u"2"_s, m_music,
                  m_dir.filePath(u"out"_s)}),
             0);
    QCOMPARE(contents(ini), before);

    // Without TitleHTML stored, the title is the program's name.
    QVERIFY(QString::fromUtf8(contents(m_dir.filePath(u"out/mp3.htm"_s)))
                .startsWith(u"<html><head><meta charset=\"utf-8\"><title>T</title>"_s));
    // --force is needed as the first run left mp3.htm in the same folder. The title is now the
    // declared default of TitleHTML, not the "T" of the run before.
    QCOMPARE(run({u"--force"_s, u"--html"_s, m_music, m_dir.filePath(u"out"_s)}), 0);
    QVERIFY(QString::fromUtf8(contents(m_dir.filePath(u"out/mp3.htm"_s)))
                .startsWith(
                    u"<html><head><meta charset=\"utf-8\"><title>Quillorn v1.50.1012</title>"_s));
}

void TestCli::progressIsClearedOnATerminal()
{
    QCOMPARE(run({u"-t"_s, u"2"_s, m_music, m_dir.filePath(u"out"_s)}, true), 0);
    // A carriage return goes back to the first column and the escape sequence "[K" erases from
    // there to the end of the line: this is how the progress line is redrawn.
    QVERIFY(m_err.contains(u"\r\x1b[K"_s));
    // Erasing must be the very last output, or the shell's prompt would follow the remains of the
    // progress line.
    QVERIFY2(m_err.endsWith(u"\r\x1b[K"_s), qPrintable(m_err));
    // -q silences the progress even on a terminal; -f is there because the first run already made
    // the list.
    QCOMPARE(run({u"-q"_s, u"-f"_s, u"-t"_s, u"2"_s, m_music, m_dir.filePath(u"out"_s)}, true), 0);
    QCOMPARE(m_err, QString());
}

void TestCli::progressShowsNamesEscaped()
{
    // A name that would retitle the terminal, clear it, move the cursor
    // home, and the same through a C1 control (U+009B, a CSI of its own).
    const QString folder = m_dir.filePath(u"Escapes"_s);
    // Linux allows every byte but NUL and "/" in a file name, so such a file can really exist.
    const QString name = u"\x1b]0;owned\x07\x1b[2J\x1b[H\u009b2J\r\n.mp3"_s;
    touch(folder + u'/' + name);
    QCOMPARE(run({u"--text"_s, folder, m_dir.filePath(u"out"_s)}, true), 0);
    QString written = m_err;
    written.remove(u"\r\x1b[K"_s); // the progress line's own redraws
    // Looked at one by one, so that a failure names the control that got through; the output is
    // percent-encoded in the report to keep it off the tester's own terminal.
    for (const char16_t control : {u'\x1b', u'\x07', u'\r', u'\n', u'\u009b'})
        QVERIFY2(!written.contains(QChar(control)),
                 written.toUtf8().toPercentEncoding().constData());
    // Each control becomes "\x" and two hexadecimal digits, U+009B giving "\x9b", while the
    // printable rest such as "[2J" stays as it is. The name stands there once and without ".mp3".
    QCOMPARE(written, u"\\x1b]0;owned\\x07\\x1b[2J\\x1b[H\\x9b2J\\x0d\\x0a"_s);
    // The list shows it escaped alike: no control reaches a line of it.
    QVERIFY(contents(m_dir.filePath(u"out/mp3.txt"_s)).contains(written.toUtf8()));
}

// File names on Linux are bytes and need not be valid UTF-8. Each row gives the bytes of an
// argument and the text a user is shown for them, with one U+FFFD for each byte that cannot be
// decoded.
void TestCli::argumentsKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::addRow("UTF-8") << QByteArray("Caf\xc3\xa9 \xf0\x9f\x8e\xb5") << u"Café 🎵"_s;
    // In UTF-8 the byte E9 opens a sequence of three, but nothing follows it here.
    QTest::addRow("latin-1") << QByteArray("Caf\xe9") << u"Caf\uFFFD"_s;
    QTest::addRow("lone continuation") << QByteArray("\x80x\xbf") << u"\uFFFDx\uFFFD"_s;
    // E2 82 are the first two bytes of a three-byte character. They are replaced one by one, not
    // as a single cut sequence.
    QTest::addRow("cut short") << QByteArray("a\xe2\x82") << u"a\uFFFD\uFFFD"_s;
    // C0 AF spells "/" in two bytes where one is enough. UTF-8 forbids such forms, so it must not
    // be read as a slash in a path.
    QTest::addRow("overlong slash") << QByteArray("\xc0\xaf") << u"\uFFFD\uFFFD"_s;
    // These bytes would encode the surrogate U+D800, which is no character and is invalid in
    // UTF-8.
    QTest::addRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << u"\uFFFD\uFFFD\uFFFD"_s;
    // Decoded, this would be U+110000, one past the last code point.
    QTest::addRow("past U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80") << u"\uFFFD\uFFFD\uFFFD\uFFFD"_s;
    // Looks the same as a bad byte when shown, yet must turn back into its own three bytes, so the
    // inner text has to keep the two apart.
    QTest::addRow("real U+FFFD") << QByteArray("\xef\xbf\xbd") << u"\uFFFD"_s;
    // A byte order mark is a character like any other in a name.
    QTest::addRow("byte order mark first") << QByteArray("\xef\xbb\xbfmusic") << u"\uFEFFmusic"_s;
    QTest::addRow("byte order mark after a bad byte")
        << QByteArray("\xff\xef\xbb\xbf") << u"\uFFFD\uFEFF"_s;
}

void TestCli::argumentsKeepTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString text = ArgumentText::fromBytes(bytes);
    // The round trip has to be exact for any bytes, or the program would look for a file other
    // than the one the user named.
    QCOMPARE(ArgumentText::toBytes(text), bytes);
    QCOMPARE(ArgumentText::shown(text), shown);
    // Valid UTF-8 is the text itself.
    if (QString::fromUtf8(bytes).toUtf8() == bytes && !shown.contains(QChar::ReplacementCharacter))
        QCOMPARE(text, QString::fromUtf8(bytes));

    // Through the parser, as SOURCE and DEST.
    const ParsedCommandLine parsed
        = parseCommandLine({u"--title"_s, text, text, text + u"/x"_s}, CliOptions());
    // Four arguments: the title option with its value, then SOURCE and DEST, all built from the
    // same text.
    QCOMPARE(int(parsed.action), int(ParsedCommandLine::Action::Run));
    QCOMPARE(ArgumentText::toBytes(parsed.options.source), bytes);
    // Joining a path to the text must not disturb the bytes it stands for; "/x" is simply added at
    // the end.
    QCOMPARE(ArgumentText::toBytes(parsed.options.destination), bytes + "/x");
    // A title is text for the page and not a path, so the parser gives it in its shown form, with
    // undecodable bytes already replaced.
    QCOMPARE(parsed.options.title, shown);
}

void TestCli::helpAndVersion()
{
    QCOMPARE(run({u"--help"_s}), 0);
    QVERIFY(m_out.startsWith(u"Usage: quillorn-list [OPTION]... SOURCE DEST"_s));
    QVERIFY(m_out.contains(u"--every <MINUTES>"_s));
    QCOMPARE(run({u"--version"_s}), 0);
    QCOMPARE(m_out, u"quillorn-list 1.50.1012\n"_s);
    // An option that does not exist gives status 2, and the message leads the user to --help.
    QCOMPARE(run({u"--what"_s}), 2);
    QVERIFY(m_err.contains(u"--help"_s));
}

void TestCli::messagesInBothLanguages_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("expected"); // %1 the folder or list named
    // The name goes through "%s" because addRow() expects a format string as its first argument.
    const auto row = [](const char *name, const QString &lang, const QString &scenario,
                        const QString &expected) {
        QTest::addRow("%s", name) << lang << scenario << expected;
    };
    // Ends the messages about the command line itself. Those about folders, existing lists or
    // SOURCE_DATE_EPOCH come without it.
    const QString tryHelp = u"Try 'quillorn-list --help' for more information.\n"_s;
    row("unreadable source, en", u"en"_s, u"no source"_s,
        u"quillorn-list: cannot read the source folder: %1: No such file or directory\n"_s);
    row("unreadable source, fr", u"fr"_s, u"no source"_s,
        u"quillorn-list: répertoire source illisible : %1: No such file or directory\n"_s);
    row("exists, en", u"en"_s, u"exists"_s,
        u"quillorn-list: %1: the file exists; --force replaces it\n"_s);
    row("exists, fr", u"fr"_s, u"exists"_s,
        u"quillorn-list: %1 : le fichier existe déjà ; --force le remplace\n"_s);
    // Two lines, each with the program's name in front: what was found and what to do about it.
    row("type hint, en", u"en"_s, u"folders only"_s,
        u"quillorn-list: no mp3 found in %1\n"
        u"quillorn-list: --type 1 or 2 also lists the folders below SOURCE\n"_s);
    row("type hint, fr", u"fr"_s, u"folders only"_s,
        u"quillorn-list: aucun mp3 trouvé dans %1\n"
        u"quillorn-list: --type 1 ou 2 liste aussi les répertoires sous SOURCE\n"_s);
    // About the command line itself: English whatever the language.
    row("bad type", u"fr"_s, u"-t x"_s,
        u"quillorn-list: invalid listing type 'x': use 0, 1 or 2\n"_s + tryHelp);
    // The scenario is empty, so the test adds no further option: the bad language is itself the
    // error.
    row("bad language", u"de"_s, u""_s,
        u"quillorn-list: invalid language 'de': use en or fr\n"_s + tryHelp);
    row("bad period", u"fr"_s, u"--every 0"_s,
        u"quillorn-list: invalid period '0': use a whole number of minutes from 1 to 527040 "
        u"(a year)\n"_s
            + tryHelp);
    row("no arguments", u"fr"_s, u"nothing"_s,
        u"quillorn-list: missing SOURCE and DEST\n"_s + tryHelp);
    row("no dest", u"fr"_s, u"no dest"_s, u"quillorn-list: missing DEST\n"_s + tryHelp);
    row("extra argument", u"fr"_s, u"extra"_s,
        u"quillorn-list: unexpected argument 'x'\n"_s + tryHelp);
    row("empty arguments", u"fr"_s, u"empty"_s,
        u"quillorn-list: SOURCE and DEST must not be empty\n"_s + tryHelp);
    // The error lies in the environment and not in the arguments, so there is no pointer to
    // --help. The range ends with the last second of the year 9999, and the refused value closes
    // the line.
    row("bad epoch", u"fr"_s, u"epoch"_s,
        u"quillorn-list: SOURCE_DATE_EPOCH is not a number of seconds from 1970 to 9999 "
        u"(0 to 253402300799): soon\n"_s);
}

// quillorn-list's own messages, written out here rather than taken from the
// table they are built from.
void TestCli::messagesInBothLanguages()
{
    QFETCH(QString, lang);
    QFETCH(QString, scenario);
    QFETCH(QString, expected);
    const QString list = m_dir.filePath(u"out/mp3.txt"_s);
    const QString nowhere = m_dir.filePath(u"nowhere"_s);
    // Put first on every command line below; in the "nothing" scenario it is all there is, which
    // leaves both SOURCE and DEST missing.
    const QStringList language {u"--lang"_s, lang};

    // The path that replaces %1 in the expected text; it stays empty for the messages that name
    // none.
    QString named;
    if (scenario == u"no source"_s) {
        run(language + QStringList {nowhere, list});
        named = nowhere;
    } else if (scenario == u"exists"_s) {
        touch(list);
        run(language + QStringList {m_music, list});
        named = list;
    } else if (scenario == u"folders only"_s) {
        run(language + QStringList {u"-t"_s, u"0"_s, m_dir.path(), list});
        named = m_dir.path();
    } else if (scenario == u"nothing"_s) {
        run(language);
    } else if (scenario == u"no dest"_s) {
        run(language + QStringList {m_music});
    } else if (scenario == u"extra"_s) {
        run(language + QStringList {m_music, list, u"x"_s});
    } else if (scenario == u"empty"_s) {
        run(language + QStringList {QString(), list});
    } else if (scenario == u"epoch"_s) {
        // No clean-up is needed, as init() builds a new environment before the next row.
        m_env.insert(u"SOURCE_DATE_EPOCH"_s, u"soon"_s);
        run(language + QStringList {m_music, list});
    } else {
        // Any other scenario is itself a piece of command line: "--every 0" becomes the arguments
        // "--every" and "0", and an empty scenario adds none.
        run(language + scenario.split(u' ', Qt::SkipEmptyParts) + QStringList {m_music, list});
    }
    // arg() is skipped for messages without %1, where Qt would print a warning about a missing
    // place marker. The comparison is with the whole error output, so an extra line would fail
    // too.
    QCOMPARE(m_err, named.isEmpty() ? expected : expected.arg(named));
}

void TestCli::destDashWritesToStandardOutput()
{
    const QString here = QDir::currentPath();
    // The run takes place inside the empty "out" folder, so that a file called "-" or one with a
    // default name would turn up there.
    QVERIFY(QDir::setCurrent(m_dir.filePath(u"out"_s)));
    const int status = run({u"--text"_s, u"--no-time"_s, u"-t"_s, u"2"_s, m_music, u"-"_s});
    // The folder is restored before the result is checked: a failing check leaves the function at
    // once, and the later tests would then run from the wrong folder.
    QVERIFY(QDir::setCurrent(here));
    QCOMPARE(status, 0);
    QCOMPARE(m_err, QString());
    // "by QUOR" right after "created" shows that no time was put in, and Blue on a line of its own
    // that type 2 reached the sub-folder. The line ends stay CR LF on standard output as well.
    QVERIFY2(m_out.startsWith(u"List created by QUOR"_s) && m_out.contains(u"\r\nBlue\r\n"_s),
             qPrintable(m_out));
    QVERIFY(QDir(m_dir.filePath(u"out"_s)).isEmpty());
}

void TestCli::sourceDateEpochBounds_data()
{
    QTest::addColumn<QString>("epoch");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("header");
    // Both ends of the accepted range, 0 and 253402300799, are followed by the first second beyond
    // it. The header is UTC and month first, so the last day of 9999 reads "12-31-9999".
    QTest::addRow("1970") << u"0"_s << 0 << u"01-01-1970 at 00:00:00"_s;
    QTest::addRow("last second of 9999") << u"253402300799"_s << 0 << u"12-31-9999 at 23:59:59"_s;
    QTest::addRow("year 10000") << u"253402300800"_s << 2 << QString();
    // It fits a 64-bit integer and so is refused for its range, not for failing to convert.
    QTest::addRow("largest 64-bit") << u"9223372036854775807"_s << 2 << QString();
    QTest::addRow("before 1970") << u"-1"_s << 2 << QString();
    // A sign is refused even when the number behind it would be in range: only digits count.
    QTest::addRow("signed") << u"+5"_s << 2 << QString();
    // Set but empty is an error too; it does not fall back to the current time.
    QTest::addRow("empty") << QString() << 2 << QString();
}

void TestCli::sourceDateEpochBounds()
{
    QFETCH(QString, epoch);
    QFETCH(int, status);
    QFETCH(QString, header);
    // Replaces the fixed time that init() has set.
    m_env.insert(u"SOURCE_DATE_EPOCH"_s, epoch);
    const QString list = m_dir.filePath(u"out/mp3.txt"_s);
    QCOMPARE(run({u"--time"_s, u"--text"_s, m_music, list}), status);
    if (status != 0) {
        // A bad value stops the run before the list is written, and the message names the
        // variable, which the user may not know is set.
        QVERIFY2(m_err.contains(u"SOURCE_DATE_EPOCH"_s), qPrintable(m_err));
        QVERIFY(!QFile::exists(list));
        return;
    }
    const QByteArray made = contents(list);
    // No language is given, so the stored default applies and the header is English. On failure
    // only the first 60 bytes are printed, enough to show the date.
    QVERIFY2(made.startsWith(QByteArray(QByteArray("List created the ") + header.toUtf8())),
             made.left(60).constData());
}

void TestCli::noHomeMeansNoCache()
{
    // No HOME and no XDG_CACHE_HOME: a cache at /.cache would be shared by
    // every account without a home.
    const QString list = m_dir.filePath(u"out/mp3.txt"_s);
    // init() leaves both variables out, so the details are wanted but have no place for their
    // cache. That costs a warning, not the list: the status stays 0.
    QCOMPARE(run({u"--details"_s, m_music, list}), 0);
    // One line break means one warning, however many tracks were read.
    QCOMPARE(m_err.count(u'\n'), 1);
    QVERIFY2(m_err.startsWith(u"quillorn-list: warning: neither HOME nor XDG_CACHE_HOME"_s),
             qPrintable(m_err));
    QVERIFY(contents(list).contains("Morning Walk"));
    QVERIFY(!QFile::exists(u"/.cache/quillorn/details.sqlite"_s));

    // A relative HOME is no home either; without details nothing is said.
    m_env.insert(u"HOME"_s, u"home"_s);
    // Without details no cache is looked for, so the unusable HOME goes unmentioned; --force is
    // needed for the list made above.
    QCOMPARE(run({u"--force"_s, m_music, list}), 0);
    QCOMPARE(m_err, QString());
}

void TestCli::settingsFileOwnsTheDefaults()
{
    // The user's store says "Non", so an HTML page below can come only from the file given with
    // --settings.
    m_store->write(SettingKeys::HTML, u"Non"_s);
    const QString file = m_dir.filePath(u"service.conf"_s);
    {
        // The block ends this store before the program opens the same file. write() also syncs
        // each value, so both are on disk by then.
        SettingsStore own(file);
        own.write(SettingKeys::HTML, u"Oui"_s);
        own.write(SettingKeys::TitleHTML, u"Service page"_s);
    }
    const QString list = m_dir.filePath(u"out/index.htm"_s);
    // The whole set of defaults is taken from the file, the form of the page as well as its title.
    QCOMPARE(run({u"--settings"_s, file, m_music, list}), 0);
    QVERIFY(contents(list).contains("<title>Service page</title>"));
    // Flags still win over the file.
    QCOMPARE(run({u"--settings"_s, file, u"--text"_s, u"-f"_s, m_music, list}), 0);
    QVERIFY(!contents(list).contains("<title>"));

    // A missing file is no file of defaults: the page would change.
    const QString missing = m_dir.filePath(u"missing.conf"_s);
    // Status 2 stops the run instead of quietly listing with built-in defaults, and the message
    // gives the path and the system's reason.
    QCOMPARE(run({u"--settings"_s, missing, u"-f"_s, m_music, list}), 2);
    QVERIFY2(m_err.startsWith(u"quillorn-list: cannot read the settings file "_s + missing
                              + u": No such file or directory\n"_s),
             qPrintable(m_err));
    // A folder exists and so passes a mere test for presence, but it cannot be read as a file of
    // settings.
    QCOMPARE(run({u"--settings"_s, m_dir.path(), u"-f"_s, m_music, list}), 2);
    QVERIFY2(m_err.contains(u"Is a directory"_s), qPrintable(m_err));
}

// QCoreApplication is enough, as CliApp runs in this process and opens no window.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
