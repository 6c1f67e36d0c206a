// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeViews.h"
#include "support/FaultSupport.h"
#include "support/TestTree.h"

#include "listing/ListRun.h"
#include "listing/MainFormState.h"
#include "listing/ProgramInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Drives runList() on real temporary folders with FakeViews in place of a window, then compares
// the list file's bytes, the RunOutcome, the ordered event log and the MainFormState left behind.
// Data and control take one path: init() makes a new source and destination, a test fills the
// source, prepare() sets the destination and clock, and runList() follows. Tests that need a
// change in the middle of a run hang it on the beforeSetPath hook, called as the walk is about to
// enter a folder. The expected texts and event lists below are shared by several tests, so an edit
// to one changes what all its users demand.
const QString address = ProgramInfo::downloadPage;
// The status line goes back to this text once a run is over, so the event lists for finished runs
// end with it.
const QString buildName = ProgramInfo::buildName;

// The two files of the worked examples, in this order in the file list.
const QStringList twoTracks {u"Morning Walk.mp3"_s, u"Track 02.mp3"_s};

// Lines end in CR LF, except the last, which stops right after the address. The frame is as wide
// as its heading: FICHIERS has 8 letters, plus "# " and " #" makes 12 signs. The date is month
// first, so 2 June 1998 reads 06-02-1998.
const QString textFrenchDated = u"Liste générée le 06-02-1998 à 14:05:09 par QUOR v1.50.1012\r\n"
                                "\r\n"
                                "############\r\n"
                                "# FICHIERS #\r\n"
                                "############\r\n"
                                "\r\n"
                                "Morning Walk\r\n"
                                "Track 02\r\n"
                                "\r\n"
                                "Téléchargez Quillorn Build v1.50.1012 à cette adresse: "_s
    + address;

// Compared byte for byte, order of closing tags included, so tidying the markup here makes the
// comparison fail. Titles appear without their ".mp3", each after a <br>, and the only line breaks
// are the two before the footer.
const QString htmlEnglishUndated
    = u"<html><head><meta charset=\"utf-8\"><title>"
      "My MP3 files"
      "</title><meta name=\"GENERATOR\" content=\"OSK QUOR v1.42.1011\"></head><p "
      "align=\"center\"><big>"
      "List created by QUOR v1.50.1012</p>"
      "</big></p><hr><p align=\"center\"><big>FILES</big></p><hr><big>"
      "<br>Morning Walk"
      "<br>Track 02"
      "\r\n\r\n<p>&nbsp;</p><hr><p align=\"center\">Download Quillorn Build v1.50.1012 @ <a href=\""_s
    + address + u"\">"_s + address + u"</a></p>"_s;

// Also what a MainFormState gives when its style fields are left alone: oldList() sets neither
// HTMLsupply nor SHOWtime and still expects this text. The frame has 9 signs here, for the 5
// letters of FILES and 4 around them.
const QString textEnglishUndated = u"List created by QUOR v1.50.1012\r\n"
                                   "\r\n"
                                   "#########\r\n"
                                   "# FILES #\r\n"
                                   "#########\r\n"
                                   "\r\n"
                                   "Morning Walk\r\n"
                                   "Track 02\r\n"
                                   "\r\n"
                                   "Download Quillorn Build v1.50.1012 @ "_s
    + address;

// What a run without any option shows on its way: no old list, no question.
const QStringList plainRunEvents {
    u"timer off"_s,          u"name box off"_s, u"list button off"_s, u"status Morning Walk"_s,
    u"status Track 02"_s,    u"name box on"_s,  u"list button on"_s,  u"message Completed Done !"_s,
    u"status "_s + buildName};

// The events with the list path written as "L", so that tables stay readable.
QStringList withPathAsL(const FakeViews &views, const QString &listPath)
{
    // The folder is new for each row, and QTest calls a _data function before init() has made it,
    // so the tables cannot hold the real path. Each event is copied first because replace() edits
    // in place and the log is const.
    QStringList out;
    for (const QString &event : views.events)
        out.append(QString(event).replace(listPath, u"L"_s));
    return out;
}

// Picks the timer events out of the log in their order. An empty result means that the run left
// the timer as it was, which timerSwitch() tells apart from switching it off.
QStringList timerEvents(const FakeViews &views)
{
    QStringList out;
    for (const QString &event : views.events) {
        if (event.startsWith(u"timer "_s))
            out.append(event);
    }
    return out;
}

// Makes writes beyond the current length of a file fail, as on a full disk.
class FileSizeLimit final
{
public:
    // Saves the soft and the hard limit, both needed by restore(). Build it before the run whose
    // writes should fail, and only one at a time, as limits and signal handlers belong to the
    // whole process.
    FileSizeLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit returns the error EFBIG instead, which the code under test can then report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    // Covers an early return too: a failing QVERIFY or QCOMPARE leaves the test function at once,
    // and the limit must not stay for later tests.
    ~FileSizeLimit() { restore(); }
    // May be called more than once, as it sets the same saved values each time.
    // writeFailsMidWalk() calls it by hand and the destructor calls it again.
    void restore()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        // Put back after the limit, so that no write can meet the low limit while the signal's
        // earlier action is in force.
        std::signal(SIGXFSZ, m_handler);
    }
    void limitTo(qint64 bytes)
    {
        // Starts from the saved pair so that the hard limit stays unchanged. An unprivileged
        // process may raise its soft limit again only up to the hard one, so lowering both would
        // make restore() fail.
        rlimit limit = m_saved;
        // Counted from the start of the file, not from its present end. With 0, no regular file
        // takes another byte, whatever it already holds.
        limit.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

private:
    // The limits as they were at construction; limitTo() copies them and leaves them as they are.
    rlimit m_saved {};
    // What SIGXFSZ did before, handed back by restore().
    void (*m_handler)(int) = nullptr;
};

} // namespace

// The one operation that makes a list file, through a window of plain values.
class TestListRun final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init() and cleanup() around each data row, not once per test function, so rows
    // share no files.
    void init();
    void cleanup();

    // QTest finds the table of a test by its name plus "_data" and does not run that slot as a
    // test. Renaming one of a pair without the other leaves the test without its rows.
    void workedExamples_data();
    void workedExamples();
    void stylesRebuiltEveryRun();
    void titleAsTypedEveryRun();
    void emptySource_data();
    void emptySource();
    void oldList_data();
    void oldList();
    void timerSwitch_data();
    void timerSwitch();
    void eventsOfARun_data();
    void eventsOfARun();
    void unreadFolders_data();
    void unreadFolders();
    void listCannotBeWritten_data();
    void listCannotBeWritten();
    void writeFailsMidWalk_data();
    void writeFailsMidWalk();
    void oldListWholeDuringRun_data();
    void oldListWholeDuringRun();

private:
    // Call it before setting fields of the view that differ from the usual: listCannotBeWritten()
    // replaces the destination afterwards.
    void prepare(FakeViews &views) const;
    // Where the list lands when a test leaves views.name and the destination from prepare() alone.
    // Built from m_dest at each call, so it holds only after init().
    QString listPath() const { return m_dest + u"/mp3.txt"_s; }

    // Owns the folder on disk and deletes it when replaced or destroyed. The folder of a row
    // therefore lives on past cleanup(), until the next init() or the end of the test object.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_source;
    QString m_dest;
};

// The destination lies beside the source, not in it, so list files and their neighbours do not
// become part of the walked tree. A failure here makes QTest skip the test body for that row.
void TestListRun::init()
{
    // Assigning deletes the folder of the row before, which needs the permissions that cleanup()
    // has given back by then.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_source = m_tmp->path() + u"/Music"_s;
    m_dest = m_tmp->path() + u"/www"_s;
    QVERIFY(QDir().mkpath(m_source));
    QVERIFY(QDir().mkpath(m_dest));
}

// Runs after failed and skipped rows as well. The results of chmod are ignored on purpose of the
// simplest kind: most rows have no Pop folder, and a missing path merely makes the call fail.
void TestListRun::cleanup()
{
    // A failed test may leave a folder without its permissions.
    ::chmod(QFile::encodeName(m_dest).constData(), 0755);
    ::chmod(QFile::encodeName(m_source + u"/Pop"_s).constData(), 0755);
    // The default locale is process-wide and workedExamples() changes it, so without this the
    // Arabic row would reach into the tests after it.
    QLocale::setDefault(QLocale::c());
}

void TestListRun::prepare(FakeViews &views) const
{
    views.destination = m_dest;
    // A fixed time makes dated lists repeatable. Its values show mistakes: day 2 and month 6 tell
    // 06-02 from 02-06, hour 14 tells a 24-hour clock from a 12-hour one, and minute 5 and second
    // 9 need a leading zero.
    views.clock = QDateTime(QDate(1998, 6, 2), QTime(14, 5, 9));
}

// Each of the three switches takes both values over the rows, though French and dated always go
// together. The expected column is the whole file, not a part of it.
void TestListRun::workedExamples_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("french");
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    QTest::addRow("text, French, dated") << false << true << true << u"C"_s << textFrenchDated;
    // Month first and Western digits whatever the regional settings.
    QTest::addRow("text, French, dated, Arabic locale")
        << false << true << true << u"ar_EG"_s << textFrenchDated;
    QTest::addRow("html, English, undated")
        << true << false << false << u"C"_s << htmlEnglishUndated;
    QTest::addRow("text, English, undated")
        << false << false << false << u"C"_s << textEnglishUndated;
}

void TestListRun::workedExamples()
{
    QFETCH(bool, html);
    QFETCH(bool, french);
    QFETCH(bool, showTime);
    QFETCH(QString, locale);
    QFETCH(QString, expected);

    QVERIFY(TestTree::make(m_source, twoTracks));
    // Must come before the run, since a default-built QLocale takes the default in force at that
    // moment.
    QLocale::setDefault(QLocale(locale));
    MainFormState state;
    state.HTMLsupply = html;
    // The language is a number in the state: these tests use 1 for French and 0 for English.
    state.QUOlangue = french ? 1 : 0;
    state.SHOWtime = showTime;
    FakeViews views(m_source);
    prepare(views);
    // Set for every row but visible only in HTML. The expected plain texts do not contain it, so a
    // title leaking into a text list fails here.
    views.title = u"My MP3 files"_s;

    const RunOutcome outcome = runList(state, views);
    QCOMPARE(outcome.status, RunOutcome::Status::Written);
    QCOMPARE(outcome.listPath, listPath());
    // Compares bytes, so the encoding counts too: the "é" of "générée" must be two UTF-8 bytes,
    // and no byte order mark may come first.
    QCOMPARE(TestTree::read(listPath()), expected.toUtf8());
}

// One state and one view go through text, HTML and text again. Anything a run leaves in the
// state's style strings and the next does not rebuild would show up in the file or in the fields
// checked between runs.
void TestListRun::stylesRebuiltEveryRun()
{
    QVERIFY(TestTree::make(m_source, twoTracks));
    MainFormState state;
    FakeViews views(m_source);
    prepare(views);
    views.title = u"My MP3 files"_s;

    // Changes the switches only and keeps the rest of the state. The second and third run meet the
    // list of the run before and must still come out as Written, so the test counts on FakeViews
    // answering Yes when no answer is set.
    const auto runAs = [&](bool html, bool french, bool showTime) {
        state.HTMLsupply = html;
        state.QUOlangue = french ? 1 : 0;
        state.SHOWtime = showTime;
        return runList(state, views).status == RunOutcome::Status::Written;
    };
    QVERIFY(runAs(false, true, true));
    QVERIFY(runAs(true, false, false));
    QCOMPARE(TestTree::read(listPath()), htmlEnglishUndated.toUtf8());
    // Checked straight after the HTML run, while the strings of that style are still in the state.
    QCOMPARE(state.Finl, u"</p>"_s);
    QVERIFY(state.Debutl.isEmpty());
    QVERIFY(runAs(false, true, true));
    QCOMPARE(TestTree::read(listPath()), textFrenchDated.toUtf8());
    // Both must be empty in the text style even though the run just before was HTML.
    QVERIFY(state.FinEntetHtml.isEmpty());
    QVERIFY(state.EnTete.isEmpty());
}

void TestListRun::titleAsTypedEveryRun()
{
    QVERIFY(TestTree::make(m_source, twoTracks));
    MainFormState state;
    state.HTMLsupply = true;
    FakeViews views(m_source);
    prepare(views);

    // The user's own text: not escaped, and read afresh at each run.
    for (const QString &title : {u"Tom & <Jerry>"_s, u"Second"_s}) {
        // The same state serves both passes, so a title kept from the first would make the second
        // fail. Only the start of the file is compared, as workedExamples() covers the rest.
        views.title = title;
        QCOMPARE(runList(state, views).status, RunOutcome::Status::Written);
        QVERIFY(TestTree::read(listPath())
                    .startsWith(QString(u"<html><head><meta charset=\"utf-8\"><title>"_s + title
                                        + u"</title>"_s)
                                    .toUtf8()));
    }
}

// Only type 0 stops when there is no mp3. Types 1 and 2 go on, ask about the old list and write
// one that holds the headings and the footer alone.
void TestListRun::emptySource_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("french");
    QTest::addColumn<bool>("autoUpdate");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("expected"); // the list file afterwards

    const QString old = u"old list"_s;
    // No "ask" event appears: the run stops before it comes to the old list, which therefore keeps
    // its content.
    QTest::addRow("type 0") << 0 << false << false
                            << QStringList {u"timer off"_s, u"message EmptySource No mp3 found"_s}
                            << old;
    QTest::addRow("type 0, French")
        << 0 << true << false
        << QStringList {u"timer off"_s, u"message EmptySource Aucun mp3 trouvé"_s} << old;
    // The message comes back at every period: the run asks nothing else.
    QTest::addRow("type 0, AutoUpdate")
        << 0 << false << true << QStringList {u"message EmptySource No mp3 found"_s} << old;

    // Ends after the lower rule of the frame. With no titles to add, the directories part follows
    // directly.
    const QString header
        = u"List created by QUOR v1.50.1012\r\n\r\n#########\r\n# FILES #\r\n#########\r\n"_s;
    const QString dirs = u"\r\n\r\n##############\r\n# DIRECTORIES #\r\n##############"_s;
    const QString footer = u"\r\n\r\nDownload Quillorn Build v1.50.1012 @ "_s + address;
    // No "status" event stands between switching the controls off and on, since no title or folder
    // is there to show.
    const QStringList walked {u"timer off"_s,
                              u"ask L\r\nThis file exists, overwrite ?"_s,
                              u"name box off"_s,
                              u"list button off"_s,
                              u"name box on"_s,
                              u"list button on"_s,
                              u"message Completed Done !"_s,
                              u"status "_s + buildName};
    QTest::addRow("type 1") << 1 << false << false << walked << header + dirs + footer;
    QTest::addRow("type 2") << 2 << false << false << walked << header + dirs + footer;
}

// The source holds one file that is not an mp3, so what counts as empty is the lack of tracks, not
// of files.
void TestListRun::emptySource()
{
    QFETCH(int, type);
    QFETCH(bool, french);
    QFETCH(bool, autoUpdate);
    QFETCH(QStringList, events);
    QFETCH(QString, expected);

    QVERIFY(TestTree::make(m_source, {u"notes.txt"_s}));
    QVERIFY(TestTree::write(listPath(), "old list"));
    MainFormState state;
    state.LISTINGtype = qint16(type);
    state.QUOlangue = french ? 1 : 0;
    state.AutoUpdate = autoUpdate;
    FakeViews views(m_source);
    prepare(views);

    const RunOutcome outcome = runList(state, views);
    QCOMPARE(outcome.status,
             type == 0 ? RunOutcome::Status::EmptySource : RunOutcome::Status::Written);
    QCOMPARE(withPathAsL(views, listPath()), events);
    QCOMPARE(TestTree::read(listPath()), expected.toUtf8());
    // Stopped or not, the run has reset the walk's stack and its style strings.
    if (type == 0) {
        // The stack holds just its bottom entry "0" again, so the next walk starts from a clean
        // base even though this one did not take place.
        QCOMPARE(views.stack().items(), QStringList {u"0"_s});
        QCOMPARE(state.Sep, u"\r\n"_s);
    }
}

void TestListRun::oldList_data()
{
    QTest::addColumn<bool>("oldExists");
    QTest::addColumn<bool>("autoUpdate");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("french");
    QTest::addColumn<RunOutcome::Status>("status");
    QTest::addColumn<QStringList>("events");

    const QString ask = u"ask L\r\nThis file exists, overwrite ?"_s;
    QTest::addRow("answered No") << true << false << false << false << RunOutcome::Status::Declined
                                 << QStringList {u"timer off"_s, ask};
    QTest::addRow("answered No, French")
        << true << false << false << true << RunOutcome::Status::Declined
        << QStringList {u"timer off"_s,
                        u"ask L\r\nCe fichier existe déjà, voulez-vous le remplacer ?"_s};
    QStringList replaced = plainRunEvents;
    // Index 1 puts the question after "timer off" and before "name box off": the controls are
    // still usable while the user is asked.
    replaced.insert(1, ask);
    QTest::addRow("answered Yes") << true << false << true << false << RunOutcome::Status::Written
                                  << replaced;
    // Regeneration replaces the old list silently, or makes a new one; no
    // message and no editor either way.
    const QStringList silent {
        u"name box off"_s, u"list button off"_s, u"status Morning Walk"_s, u"status Track 02"_s,
        u"name box on"_s,  u"list button on"_s,  u"status "_s + buildName};
    QTest::addRow("AutoUpdate") << true << true << false << false << RunOutcome::Status::Written
                                << silent;
    QTest::addRow("AutoUpdate, no old list")
        << false << true << false << false << RunOutcome::Status::Written << silent;
}

// RUNnote is on in every row, so the missing editor event in the AutoUpdate rows comes from
// AutoUpdate and not from the setting.
void TestListRun::oldList()
{
    QFETCH(bool, oldExists);
    QFETCH(bool, autoUpdate);
    QFETCH(bool, answer);
    QFETCH(bool, french);
    QFETCH(RunOutcome::Status, status);
    QFETCH(QStringList, events);

    QVERIFY(TestTree::make(m_source, twoTracks));
    const QByteArray old = "an old list\r\nlonger than nothing";
    if (oldExists)
        QVERIFY(TestTree::write(listPath(), old));
    MainFormState state;
    state.AutoUpdate = autoUpdate;
    state.QUOlangue = french ? 1 : 0;
    state.RUNnote = true;
    FakeViews views(m_source);
    prepare(views);
    // Has an effect only where the run asks. The AutoUpdate rows set it to No and are still
    // Written, which shows that no answer was used.
    views.overwriteAnswer = answer;

    const RunOutcome outcome = runList(state, views);
    QCOMPARE(outcome.status, status);
    if (status == RunOutcome::Status::Declined) {
        QCOMPARE(TestTree::read(listPath()), old);
        // The refusal comes before the controls are switched off, so they are still enabled
        // without any event that says so.
        QVERIFY(views.nameBoxEnabled && views.listButtonEnabled);
        QCOMPARE(withPathAsL(views, listPath()), events);
        return;
    }
    // The tables leave out the editor so that they can share plainRunEvents. It belongs just
    // before the last event: message, editor, then the status reset.
    if (!autoUpdate)
        events.insert(events.size() - 1, u"editor L"_s);
    QCOMPARE(withPathAsL(views, listPath()), events);
    QCOMPARE(TestTree::read(listPath()), textEnglishUndated.toUtf8());
}

// The four settings of AutoUpdate and NeverBe, each with and without tracks, give eight rows. The
// expected values do not depend on the source, so the timer is settled before the run finds out
// that there is nothing to list.
void TestListRun::timerSwitch_data()
{
    QTest::addColumn<bool>("autoUpdate");
    QTest::addColumn<bool>("neverBe");
    QTest::addColumn<bool>("emptySource");
    QTest::addColumn<QStringList>("timer");
    QTest::addColumn<bool>("neverBeAfter");

    for (const bool empty : {false, true}) {
        const char *source = empty ? "empty source" : "two tracks";
        QTest::addRow("off, %s", source)
            << false << false << empty << QStringList {u"timer off"_s} << false;
        // Only a run made while regeneration is on clears the flag.
        QTest::addRow("off, never run, %s", source)
            << false << true << empty << QStringList {u"timer off"_s} << true;
        // Regeneration on and NeverBe set: the run starts the timer and clears the flag, so the
        // next run falls under the row below.
        QTest::addRow("on, first run, %s", source)
            << true << true << empty << QStringList {u"timer on"_s} << false;
        // An empty list of events: the timer already runs, and a second start is not wanted at
        // each period.
        QTest::addRow("on, later run, %s", source)
            << true << false << empty << QStringList() << false;
    }
}

void TestListRun::timerSwitch()
{
    QFETCH(bool, autoUpdate);
    QFETCH(bool, neverBe);
    QFETCH(bool, emptySource);
    QFETCH(QStringList, timer);
    QFETCH(bool, neverBeAfter);

    if (!emptySource)
        QVERIFY(TestTree::make(m_source, twoTracks));
    MainFormState state;
    state.AutoUpdate = autoUpdate;
    state.NeverBe = neverBe;
    FakeViews views(m_source);
    prepare(views);

    const RunOutcome outcome = runList(state, views);
    QCOMPARE(outcome.status,
             emptySource ? RunOutcome::Status::EmptySource : RunOutcome::Status::Written);
    QCOMPARE(timerEvents(views), timer);
    // The timer event, if there is one, must be the very first of the run. value(0) gives an empty
    // string for an empty log where at(0) would not be allowed.
    QCOMPARE(views.events.value(0).startsWith(u"timer"_s), !timer.isEmpty());
    QCOMPARE(state.NeverBe, neverBeAfter);
}

// The status line names folders as well as titles, a folder before what lies in it: Pop comes
// first, then its track Hit.
void TestListRun::eventsOfARun_data()
{
    QTest::addColumn<bool>("runNote");
    QTest::addColumn<QStringList>("events");

    const QStringList walk {u"timer off"_s,    u"name box off"_s,   u"list button off"_s,
                            u"status Alpha"_s, u"status Beta"_s,    u"status Jazz"_s,
                            u"status Blue"_s,  u"status Live"_s,    u"status Night"_s,
                            u"status Pop"_s,   u"status Hit"_s,     u"status Rock"_s,
                            u"name box on"_s,  u"list button on"_s, u"message Completed Done !"_s};
    // The editor opens after the closing message and before the status goes back to the build
    // name.
    QTest::addRow("editor") << true << walk + QStringList {u"editor L"_s, u"status "_s + buildName};
    QTest::addRow("no editor") << false << walk + QStringList {u"status "_s + buildName};
}

void TestListRun::eventsOfARun()
{
    QFETCH(bool, runNote);
    QFETCH(QStringList, events);

    QVERIFY(TestTree::make(m_source, TestTree::musicTree()));
    MainFormState state;
    state.LISTINGtype = 2;
    state.RUNnote = runNote;
    FakeViews views(m_source);
    prepare(views);

    const RunOutcome outcome = runList(state, views);
    QCOMPARE(outcome.status, RunOutcome::Status::Written);
    QVERIFY(outcome.unreadFolders.isEmpty());
    QCOMPARE(withPathAsL(views, listPath()), events);
    QVERIFY(views.nameBoxEnabled && views.listButtonEnabled);
    // The walk moves this folder object along as it steps into subfolders, so it must be back at
    // the source when the run ends.
    QCOMPARE(views.sourceFolders().path(), m_source);
}

// An unreadable folder does not fail the run: the list is still Written, and the folder is named
// in the outcome and reported.
void TestListRun::unreadFolders_data()
{
    QTest::addColumn<bool>("vanishes"); // else its permissions are taken away
    QTest::addColumn<bool>("autoUpdate");
    QTest::addRow("vanished") << true << false;
    QTest::addRow("vanished, AutoUpdate") << true << true;
    QTest::addRow("no permission") << false << false;
}

void TestListRun::unreadFolders()
{
    QFETCH(bool, vanishes);
    QFETCH(bool, autoUpdate);
    // Root would read the folder whatever its permissions: not while this lives.
    const Faults::PermissionsBinding binding;
    // Where permissions cannot be made to count, the folder would be read after all, so the test
    // is skipped with the reason given.
    if (!binding.unavailable().isEmpty())
        QSKIP(qPrintable(u"permissions do not bind here: "_s + binding.unavailable()));

    QVERIFY(TestTree::make(m_source, TestTree::musicTree()));
    const QString pop = m_source + u"/Pop"_s;
    MainFormState state;
    state.LISTINGtype = 2;
    state.AutoUpdate = autoUpdate;
    state.RUNnote = true;
    FakeViews views(m_source);
    prepare(views);
    if (vanishes) {
        // Deletes Pop at the moment the walk is about to enter it. By then the parent has already
        // been listed with Pop in it, which deleting it before the run would not bring about.
        views.beforeSetPath = [pop](const QString &path) {
            if (path == pop)
                QDir(pop).removeRecursively();
        };
    } else {
        // Mode 0 stops reading and entering the folder, but its name stays visible in the parent.
        // cleanup() gives the permissions back so that the tree can be deleted.
        QVERIFY(::chmod(QFile::encodeName(pop).constData(), 0) == 0);
    }

    const RunOutcome outcome = runList(state, views);
    QCOMPARE(outcome.status, RunOutcome::Status::Written);
    QCOMPARE(outcome.unreadFolders, QStringList {pop});
    // Pop itself is still announced, while its track Hit is not: listed, but as empty.
    QVERIFY(views.statusTexts().contains(u"Pop"_s));
    QVERIFY(!views.statusTexts().contains(u"Hit"_s));

    const QString report = u"These folders could not be read; they are listed as empty:"_s;
    const QStringList tail = views.events.mid(views.events.size() - 4);
    if (autoUpdate) {
        QVERIFY(views.messages().isEmpty());
        // An unattended run opens no message. The report stays in the status line instead of the
        // build name, on one line, with a space where the message has a line break.
        QCOMPARE(views.statusText, report + u' ' + pop);
    } else {
        // The report is a message of its own after the closing one, and the list still opens in
        // the editor.
        QCOMPARE(tail,
                 (QStringList {u"message Completed Done !"_s,
                               u"message UnreadFolders "_s + report + u'\n' + pop,
                               u"editor "_s + listPath(), u"status "_s + buildName}));
    }
}

// Each row puts a different obstacle before the writing. The path must be named in every failure,
// and the message follows the chosen language, while the system's own words stay in English.
void TestListRun::listCannotBeWritten_data()
{
    QTest::addColumn<QString>("folder"); // the destination, under the temporary folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("oldList");
    QTest::addColumn<bool>("autoUpdate");
    QTest::addColumn<bool>("french");
    QTest::addColumn<QString>("message"); // how the report begins
    QTest::addColumn<QString>("reason"); // the system's words, when it gave some

    const QString cannotWrite = u"The list could not be written:\n"_s;
    QTest::addRow("missing destination") << u"missing"_s << u"mp3.txt"_s << false << false << false
                                         << false << cannotWrite << u"No such file or directory"_s;
    QTest::addRow("missing destination, French")
        << u"missing"_s << u"mp3.txt"_s << false << false << false << true
        << u"La liste n'a pas pu être écrite :\n"_s << u"No such file or directory"_s;
    QTest::addRow("missing destination, AutoUpdate")
        << u"missing"_s << u"mp3.txt"_s << false << false << true << false << cannotWrite
        << u"No such file or directory"_s;
    QTest::addRow("read-only destination") << u"www"_s << u"mp3.txt"_s << true << false << false
                                           << false << cannotWrite << u"Permission denied"_s;
    QTest::addRow("old list in a read-only destination")
        << u"www"_s << u"mp3.txt"_s << true << true << false << false << cannotWrite
        << u"Permission denied"_s;
    // 300 characters are more than the 255 bytes that usual Unix file systems allow in one name,
    // so the system refuses it.
    QTest::addRow("name too long") << u"www"_s << QString(300, u'x') << false << false << false
                                   << false << cannotWrite << u"File name too long"_s;
    QTest::addRow("name of a folder")
        << u"www"_s << u"taken"_s << false << false << false << false << cannotWrite
        << u"it names a folder, which is never replaced"_s;
    QTest::addRow("name of a folder, French")
        << u"www"_s << u"taken"_s << false << false << false << true
        << u"La liste n'a pas pu être écrite :\n"_s
        << u"ce chemin désigne un répertoire, qui n'est jamais remplacé"_s;
    // Through a link, as a web root often is: the device is never replaced.
    QTest::addRow("link to a device")
        << u"www"_s << u"null.txt"_s << false << false << true << false << cannotWrite
        << u"it names a device, which is never replaced"_s;
    // Opening a pipe for writing normally waits for a reader, so a run that opened it could hang
    // here instead of failing.
    QTest::addRow("named pipe") << u"www"_s << u"fifo.txt"_s << false << false << false << false
                                << cannotWrite
                                << u"it names a named pipe (FIFO), which is never replaced"_s;
    const QString invalid = u"The list file name is not valid:\n"_s;
    // The folder "sub" does exist, so it is the slash in the name that is refused and not a
    // missing folder.
    QTest::addRow("name with a slash")
        << u"www"_s << u"sub/mp3.txt"_s << false << false << false << false << invalid << QString();
    QTest::addRow("empty name") << u"www"_s << QString() << false << false << false << false
                                << invalid << QString();
}

void TestListRun::listCannotBeWritten()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, readOnly);
    QFETCH(bool, oldList);
    QFETCH(bool, autoUpdate);
    QFETCH(bool, french);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    // Root would write into the folder whatever its permissions: not while this lives.
    const Faults::PermissionsBinding binding;
    if (!binding.unavailable().isEmpty())
        QSKIP(qPrintable(u"permissions do not bind here: "_s + binding.unavailable()));

    QVERIFY(TestTree::make(m_source, twoTracks));
    // All the obstacles are made for every row, whichever one it uses. The check of the folder's
    // content at the end can then be the same for all of them, apart from the old list.
    QVERIFY(QDir().mkpath(m_dest + u"/sub"_s));
    QVERIFY(QDir().mkpath(m_dest + u"/taken"_s));
    QVERIFY(TestTree::symlink(u"/dev/null"_s, m_dest + u"/null.txt"_s));
    QVERIFY(::mkfifo(QFile::encodeName(m_dest + u"/fifo.txt"_s).constData(), 0644) == 0);
    if (oldList)
        QVERIFY(TestTree::write(listPath(), "old"));
    // Must come last of the preparations: mode 0555 lets the folder be listed but nothing be
    // created in it.
    if (readOnly)
        QVERIFY(::chmod(QFile::encodeName(m_dest).constData(), 0555) == 0);

    MainFormState state;
    state.AutoUpdate = autoUpdate;
    state.QUOlangue = french ? 1 : 0;
    state.RUNnote = true;
    FakeViews views(m_source);
    prepare(views);
    views.destination = m_tmp->path() + u'/' + folder;
    views.name = name;
    // Joined as plain text, so that it matches what the failure shows even for the empty name,
    // where the path ends in a slash.
    const QString path = views.destination + u'/' + name;

    const RunOutcome outcome = runList(state, views);
    QCOMPARE(outcome.status, RunOutcome::Status::Failed);
    QVERIFY2(outcome.failure.startsWith(message), qPrintable(outcome.failure));
    QVERIFY2(outcome.failure.contains(path), qPrintable(outcome.failure));
    // contains() is true for a null string, so the rows without a reason check only the beginning
    // and the path.
    QVERIFY2(outcome.failure.contains(reason), qPrintable(outcome.failure));

    // The controls come back and the status is reset; nothing claims success.
    QVERIFY(views.nameBoxEnabled && views.listButtonEnabled);
    QVERIFY(!views.events.contains(u"message Completed Done !"_s));
    QVERIFY(!views.events.contains(u"editor "_s + path));
    if (autoUpdate) {
        QVERIFY(views.messages().isEmpty());
        // The failure takes the place of the build name, its line breaks turned into spaces. The
        // copy is needed because replace() edits in place and the outcome is const.
        QCOMPARE(views.statusText, QString(outcome.failure).replace(u'\n', u' '));
    } else {
        // Compares all messages of the run, so the failure must be told exactly once.
        QCOMPARE(views.messages(), QStringList {u"message Failure "_s + outcome.failure});
        QCOMPARE(views.statusText, buildName);
    }
    if (oldList)
        QCOMPARE(TestTree::read(listPath()), QByteArray("old"));
    // Nothing new beside what was there, and what was there is the same kind.
    const QStringList names = QDir(m_dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                     | QDir::System | QDir::Hidden);
    // The System filter is needed for the pipe and the link to a device, which QDir otherwise
    // leaves out, and Hidden shows temporary files with a leading dot. The names come sorted, so
    // the order in the lists matters.
    QCOMPARE(names,
             oldList
                 ? QStringList({u"fifo.txt"_s, u"mp3.txt"_s, u"null.txt"_s, u"sub"_s, u"taken"_s})
                 : QStringList({u"fifo.txt"_s, u"null.txt"_s, u"sub"_s, u"taken"_s}));
    QVERIFY(QFileInfo(m_dest + u"/taken"_s).isDir());
    QCOMPARE(QFileInfo(m_dest + u"/null.txt"_s).symLinkTarget(), u"/dev/null"_s);
    struct stat fifo;
    // lstat() looks at the entry itself: it neither follows a link nor opens the pipe.
    QVERIFY(::lstat(QFile::encodeName(m_dest + u"/fifo.txt"_s).constData(), &fifo) == 0);
    QVERIFY(S_ISFIFO(fifo.st_mode));
}

void TestListRun::writeFailsMidWalk_data()
{
    QTest::addColumn<int>("jobs"); // more than one: a pool writes the full buffers
    QTest::addColumn<bool>("beside"); // a playlist and an index too
    QTest::addRow("one job") << 1 << false;
    QTest::addRow("four jobs") << 4 << false;
    QTest::addRow("four jobs, files beside the list") << 4 << true;
}

// Makes the disk fill up after the run has begun to write, with the writing done by the walk
// itself or by a pool. Either way the failure must reach the outcome and the old list must
// survive.
void TestListRun::writeFailsMidWalk()
{
    QFETCH(int, jobs);
    QFETCH(bool, beside);
    // After Jazz, more than a buffer's worth: with a pool, the write that
    // fails is the pool's, and the walk learns of it later.
    QStringList tree = TestTree::musicTree();
    // Each title has at least 51 characters, so 5000 of them come to more than 250,000 bytes.
    for (int i = 0; i < 5000; ++i)
        tree.append(u"Pop/A track whose name is long enough to fill buffers %1.mp3"_s.arg(i));
    QVERIFY(TestTree::make(m_source, tree));
    const QByteArray old = "the old list, whole";
    QVERIFY(TestTree::write(listPath(), old));
    MainFormState state;
    state.LISTINGtype = 2;
    state.AutoUpdate = false;
    // With these on, the run has more files to clear away; the listing of the folder below expects
    // no trace of them.
    state.Playlist = beside;
    state.JsonIndex = beside;
    FakeViews views(m_source);
    prepare(views);
    views.disk()->dir.setJobs(jobs);

    // The disk fills up as the walk steps into Jazz: no byte more fits.
    FileSizeLimit limit;
    // Captures the limit by reference, so the hook may only be called while it lives; runList()
    // returns before that ends.
    views.beforeSetPath = [&](const QString &path) {
        if (path == m_source + u"/Jazz"_s)
            limit.limitTo(0);
    };
    const RunOutcome outcome = runList(state, views);
    // Done before the checks, because the limit holds for the whole process and would also stop
    // test output that goes to a file.
    limit.restore();

    QCOMPARE(outcome.status, RunOutcome::Status::Failed);
    QVERIFY2(outcome.failure.contains(listPath()), qPrintable(outcome.failure));
    // The system's text for EFBIG, the error of a write beyond the limit.
    QVERIFY2(outcome.failure.contains(u"File too large"_s), qPrintable(outcome.failure));
    // The old list is as it was, and nothing else is left beside it.
    QCOMPARE(TestTree::read(listPath()), old);
    QCOMPARE(QDir(m_dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {u"mp3.txt"_s});
    // The controls come back and the status is reset before the failure is shown, so the message
    // is the last event.
    const QStringList events = views.events.mid(views.events.size() - 4);
    QCOMPARE(events,
             (QStringList {u"name box on"_s, u"list button on"_s, u"status "_s + buildName,
                           u"message Failure "_s + outcome.failure}));
}

void TestListRun::oldListWholeDuringRun_data()
{
    QTest::addColumn<bool>("oldExists");
    QTest::addRow("old list replaced") << true;
    QTest::addRow("new list") << false;
}

// A reader during the run finds the old list whole, or no list where there
// was none; the new one appears whole at the end, in the old one's place.
void TestListRun::oldListWholeDuringRun()
{
    QFETCH(bool, oldExists);
    QVERIFY(TestTree::make(m_source, TestTree::musicTree()));
    const QByteArray old = "the old list, whole";
    if (oldExists)
        QVERIFY(TestTree::write(listPath(), old));
    MainFormState state;
    state.LISTINGtype = 2;
    // No question is asked about the old list, so the rows differ only in whether one exists.
    state.AutoUpdate = true;
    FakeViews views(m_source);
    prepare(views);

    QStringList seen;
    // Takes a sample as the walk is about to enter each folder, by reading the list as an outside
    // program would. Each entry is the folder's name, a space, then the list's content or "none".
    views.beforeSetPath = [&](const QString &path) {
        const QFileInfo list(listPath());
        seen.append(QFileInfo(path).fileName() + u' '
                    + (list.exists() ? QString::fromUtf8(TestTree::read(listPath())) : u"none"_s));
    };
    const RunOutcome outcome = runList(state, views);
    QCOMPARE(outcome.status, RunOutcome::Status::Written);
    // Keeps the loop below from passing on an empty list, should the hook not be called.
    QVERIFY(seen.size() >= 4);
    for (const QString &reading : std::as_const(seen))
        QVERIFY2(reading.endsWith(oldExists ? QString::fromUtf8(old) : u"none"_s),
                 qPrintable(reading));
    // The address is the last thing in a list, so finding it at the end shows that the new file is
    // complete.
    QVERIFY(TestTree::read(listPath()).endsWith(address.toUtf8()));
    QCOMPARE(QDir(m_dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {u"mp3.txt"_s});
}

// Starts only a QCoreApplication, so the tests need no display; FakeViews stands in for the
// window. The moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestListRun)
#include "tst_listrun.moc"
