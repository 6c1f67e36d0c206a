// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeViews.h"
#include "support/OddNames.h"
#include "support/TestTree.h"

#include "listing/ListRun.h"
#include "listing/MainFormState.h"
#include "listing/format/ModernPage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

// Lists small trees through runList on fake views and checks the bytes of the page that comes out.
// The trees are built once, before the tests, and the tests leave them as they are. A test sets up
// a MainFormState, mostly with the style helper, passes it to list, and compares the bytes it gets
// back with another run's or with markup written out here. between and linkTexts cut out the parts
// to compare. The exception is the media test, which asks ModernPage for its policy directly and
// makes no list.
class TestModernPage final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void offOrTextIsTheListAsBefore_data();
    void offOrTextIsTheListAsBefore();
    void madeAheadOrByTheWalkAlike_data();
    void madeAheadOrByTheWalkAlike();
    void linksAndNamesAreTheClassicPages_data();
    void linksAndNamesAreTheClassicPages();
    void foldersNestAsTheWalkMeetsThem_data();
    void foldersNestAsTheWalkMeetsThem();
    void policyHashesTheInlineTextItHolds();
    void mediaOnlyFromTheLinksOrigin_data();
    void mediaOnlyFromTheLinksOrigin();
    void titleAndHeaderShownAsText();

private:
    QByteArray list(MainFormState state, const QString &source, const QString &title = u"T"_s,
                    bool ahead = false);

    QTemporaryDir m_tmp;
    QString m_tree; // hostile names in UTF-8
    QString m_odd; // names that are not UTF-8
};

void TestModernPage::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_tree = m_tmp.filePath(u"tree"_s);
    // The names carry characters that mean something in HTML or in a URL: angle brackets,
    // ampersand, quotes, percent, hash and question mark, and a folder that would read as a
    // javascript: scheme. A trailing slash makes a folder with nothing in it.
    // foldersNestAsTheWalkMeetsThem spells out these names, so a change here needs one there.
    QVERIFY(TestTree::make(m_tree, {u"Ångström <1> & \"q\".mp3"_s, u"b.mp3"_s,
                                    u"R&B #1 100%/a%b#c ?.mp3"_s, u"R&B #1 100%/Deeper/deep.mp3"_s,
                                    u"javascript:x/in.mp3"_s, u"Empty/"_s}));
    m_odd = QFile::decodeName(OddNames::make(QFile::encodeName(m_tmp.path())));
    QVERIFY(!m_odd.isEmpty());
}

void TestModernPage::cleanupTestCase()
{
    TestTree::removeTree(m_tmp.path());
}

// A run that does not end as Written gives an empty array. Two failed runs would therefore compare
// equal, so tests that compare two runs first check that one of them holds something. The state
// comes by value: what is set on it here does not reach the caller's copy.
QByteArray TestModernPage::list(MainFormState state, const QString &source, const QString &title,
                                bool ahead)
{
    FakeViews views(source);
    // Each entry shown as it is made, or the folders' entries made ahead
    // by the read-ahead's threads.
    views.showsEntries = !ahead;
    views.disk()->dir.setJobs(ahead ? 4 : 1);
    // The list goes beside m_tree, not into it, so a second run over that tree does not meet the
    // first run's list.htm.
    views.destination = m_tmp.path();
    views.name = u"list.htm"_s;
    views.title = title;
    views.recordStatus = false;
    // A fixed time keeps two runs equal byte for byte. Month 6 and day 2 differ, so the order they
    // are printed in shows: titleAndHeaderShownAsText expects 06-02-1998.
    views.clock = QDateTime(QDate(1998, 6, 2), QTime(14, 5, 9), QTimeZone::utc());
    state.AutoUpdate = true;
    if (runList(state, views).status != RunOutcome::Status::Written)
        return {};
    return TestTree::read(m_tmp.filePath(views.name));
}

namespace {

// Type 0 lists the source's own files, 1 adds the names of the folders below, 2 adds their files
// too. ModernPage is left for the caller to set, so one state can give the page without it and
// then with it.
MainFormState style(bool html, bool links, int type)
{
    MainFormState state;
    state.HTMLsupply = html;
    state.DownAllow = links;
    state.BaseUrl = u"http://music.example:8080/m p3/"_s;
    state.LISTINGtype = qint16(type);
    state.SHOWtime = true;
    return state;
}

// What stands between two markers of a page, the first ones found.
QByteArray between(const QByteArray &page, QByteArrayView from, QByteArrayView to)
{
    const qsizetype start = page.indexOf(from);
    // The search starts past the opening marker, so a closing marker that also ends the opening
    // one, as the quote after content= does, is not found too early.
    const qsizetype end = page.indexOf(to, start + from.size());
    // A missing marker and nothing between the two both give an empty array.
    return start < 0 || end < 0 ? QByteArray() : page.mid(start + from.size(), end - start - from.size());
}

// The text of each link of a page, as the page holds it.
QByteArrayList linkTexts(const QByteArray &page)
{
    QByteArrayList texts;
    // The space before the closing bracket is part of the markup matched. A link whose text holds
    // a tag is passed over, while escaped text such as &lt;1&gt; is taken whole.
    static const QRegularExpression link(u"<a href=\"[^\"]*\" >([^<]*)</a>"_s);
    for (const QRegularExpressionMatch &m : link.globalMatch(QString::fromUtf8(page)))
        texts.append(m.captured(1).toUtf8());
    return texts;
}

} // namespace

void TestModernPage::offOrTextIsTheListAsBefore_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("links");
    QTest::addColumn<int>("type");
    QTest::addRow("text, links, type 2") << false << true << 2;
    QTest::addRow("text, type 1") << false << false << 1;
    QTest::addRow("text, type 0") << false << false << 0;
}

void TestModernPage::offOrTextIsTheListAsBefore()
{
    // A text list has no page: the switch on leaves it as it is with it off.
    QFETCH(bool, html);
    QFETCH(bool, links);
    QFETCH(int, type);
    MainFormState state = style(html, links, type);
    const QByteArray off = list(state, m_tree);
    state.ModernPage = true;
    QVERIFY(!off.isEmpty());
    QCOMPARE(list(state, m_tree), off);
}

void TestModernPage::madeAheadOrByTheWalkAlike_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<bool>("links");
    QTest::addRow("hostile names, links") << u"tree"_s << true;
    QTest::addRow("names not UTF-8, links") << u"odd"_s << true;
    QTest::addRow("no links") << u"tree"_s << false;
}

void TestModernPage::madeAheadOrByTheWalkAlike()
{
    QFETCH(QString, tree);
    QFETCH(bool, links);
    MainFormState state = style(true, links, 2);
    state.ModernPage = true;
    const QString source = tree == u"tree"_s ? m_tree : m_odd;
    const QByteArray byTheWalk = list(state, source);
    QVERIFY(byTheWalk.contains("<li>"));
    // The title is repeated just to reach the last argument. It must stay equal to list's default,
    // or the two pages would differ by their titles.
    QCOMPARE(list(state, source, u"T"_s, true), byTheWalk);
}

void TestModernPage::linksAndNamesAreTheClassicPages_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addRow("hostile names") << u"tree"_s;
    QTest::addRow("names not UTF-8") << u"odd"_s;
}

void TestModernPage::linksAndNamesAreTheClassicPages()
{
    QFETCH(QString, tree);
    const QString source = tree == u"tree"_s ? m_tree : m_odd;
    MainFormState state = style(true, true, 2);
    const QByteArray classic = list(state, source);
    state.ModernPage = true;
    const QByteArray modern = list(state, source);
    // The cut ends at the first closing div, so the list itself must hold no div.
    const QByteArray tracks = between(modern, "<main><div id=\"list\">", "</div>");
    QVERIFY(!tracks.isEmpty());
    // The footer's link is the classic page's too.
    QCOMPARE(OddNames::hrefs(tracks) + OddNames::hrefs(between(modern, "<footer>", "</footer>")),
             OddNames::hrefs(classic));
    // The left side has the tracks alone, so the two agree only while linkTexts does not match the
    // footer's link in the classic page.
    QCOMPARE(linkTexts(tracks), linkTexts(classic));
    QVERIFY(!tracks.contains("<1>"));
}

void TestModernPage::foldersNestAsTheWalkMeetsThem_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("main");
    // Names appear without .mp3 and escaped, and the li elements are left open, as HTML allows.
    // Links are off in this test, so the names stand bare.
    const QByteArray files = "<h2>FILES</h2><ul><li>Ångström &lt;1&gt; &amp; &quot;q&quot;<li>b</ul>";
    QTest::addRow("type 0") << 0 << files;
    // The folders below are names only: no tracks.
    QTest::addRow("type 1") << 1
                            << files + "<h2>DIRECTORIES</h2><details open><summary>Empty</summary>"
                                       "</details><details open><summary>javascript:x</summary>"
                                       "</details><details open><summary>R&amp;B #1 100%</summary>"
                                       "<details><summary>Deeper</summary></details></details>";
    // A folder's tracks, then its sub-folders inside it, folded below the first level.
    QTest::addRow("type 2") << 2
                            << files + "<h2>DIRECTORIES</h2><details open><summary>Empty</summary>"
                                       "</details><details open><summary>javascript:x</summary>"
                                       "<ul><li>in</ul></details><details open><summary>R&amp;B #1 "
                                       "100%</summary><ul><li>a%b#c ?</ul><details><summary>Deeper"
                                       "</summary><ul><li>deep</ul></details></details>";
}

void TestModernPage::foldersNestAsTheWalkMeetsThem()
{
    QFETCH(int, type);
    QFETCH(QByteArray, main);
    MainFormState state = style(true, false, type);
    state.ModernPage = true;
    QCOMPARE(between(list(state, m_tree), "<main><div id=\"list\">", "</div>"), main);
}

void TestModernPage::policyHashesTheInlineTextItHolds()
{
    MainFormState state = style(true, true, 2);
    state.ModernPage = true;
    const QByteArray page = list(state, m_tree);
    QVERIFY(page.startsWith("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"));
    QVERIFY(page.contains("<meta name=\"viewport\""));
    QVERIFY(page.endsWith("</script></body></html>"));
    // One style and one script, inline: nothing is loaded from anywhere.
    QCOMPARE(page.count("<style>"), 1);
    // Counted without the closing bracket, so a script tag with attributes would count too.
    QCOMPARE(page.count("<script"), 1);
    QVERIFY(!page.contains(" src="));
    QVERIFY(!page.contains("rel=\"stylesheet\""));
    // The policy is read up to the next double quote, so it can hold single quotes only, as in
    // 'none'.
    const QByteArray policy = between(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    // A policy's hash source is the Base64 of the SHA-256 of the exact bytes between the tags. One
    // added newline there gives another hash, and a browser would refuse the text.
    const auto hash = [](const QByteArray &text) {
        return QByteArray("'sha256-"
                          + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64()
                          + "'");
    };
    const QByteArray style = between(page, "<style>", "</style>");
    const QByteArray script = between(page, "<script>", "</script>");
    QCOMPARE(style, ModernPage::style().toByteArray());
    QCOMPARE(script, ModernPage::script().toByteArray());
    // With the directive's name right before the hash and the semicolon right after, the hash must
    // be its one source.
    QVERIFY2(policy.contains(QByteArray("style-src " + hash(style) + ";")), policy.constData());
    QVERIFY2(policy.contains(QByteArray("script-src " + hash(script) + ";")), policy.constData());
    QVERIFY(policy.startsWith("default-src 'none';"));
    // Covers 'unsafe-inline' and 'unsafe-eval' alike.
    QVERIFY(!policy.contains("unsafe"));
}

void TestModernPage::mediaOnlyFromTheLinksOrigin_data()
{
    QTest::addColumn<bool>("links");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("media");
    QTest::addRow("origin, path left out") << true << u"http://music.example:8080/m p3/"_s
                                           << u"http://music.example:8080"_s;
    QTest::addRow("https, case") << true << u"HTTPS://Music.Example/"_s
                                 << u"https://music.example"_s;
    // A relative or empty base resolves against the page's own address, hence 'self'.
    QTest::addRow("relative") << true << u"music/"_s << u"'self'"_s;
    QTest::addRow("empty") << true << QString() << u"'self'"_s;
    QTest::addRow("another scheme") << true << u"javascript:alert(1)//"_s << u"'self'"_s;
    // In a policy a semicolon ends a directive and a space parts its sources, so this host copied
    // as it stands would add a directive of its own. 'self' is expected instead.
    QTest::addRow("a policy's separators") << true << u"http://a;b c/"_s << u"'self'"_s;
    QTest::addRow("links off") << false << u"http://music.example/"_s << u"'none'"_s;
}

void TestModernPage::mediaOnlyFromTheLinksOrigin()
{
    QFETCH(bool, links);
    QFETCH(QString, base);
    QFETCH(QString, media);
    MainFormState state;
    state.DownAllow = links;
    state.BaseUrl = base;
    const QString policy = ModernPage::contentSecurityPolicy(state);
    // The semicolon after the value makes the match exact: an origin followed by its path, or by a
    // second source, fails.
    QVERIFY2(policy.contains(u"; media-src "_s + media + u";"_s), qPrintable(policy));
}

void TestModernPage::titleAndHeaderShownAsText()
{
    MainFormState state = style(true, false, 0);
    state.ModernPage = true;
    // Switches the page to French, in the lang attribute as in the headings. The other tests leave
    // it unset and expect en and FILES.
    state.QUOlangue = 1;
    const QByteArray page = list(state, m_tree, u"<b>Mes & \"mp3\"</b>"_s);
    const QByteArray title = "&lt;b&gt;Mes &amp; &quot;mp3&quot;&lt;/b&gt;";
    QVERIFY(page.contains(QByteArray("<title>" + title + "</title>")));
    QVERIFY(page.contains(QByteArray("<h1>" + title + "</h1>")));
    QVERIFY(page.contains("<html lang=\"fr\">"));
    // Ends at the v, so what follows it can change without failing the test.
    QVERIFY(page.contains("<p>Liste générée le 06-02-1998 à 14:05:09 par QUOR v"));
    QVERIFY(page.contains("<h2>FICHIERS</h2>"));
    QVERIFY(page.contains("<footer><p>Téléchargez Quillorn Build"));
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestModernPage)
#include "tst_modernpage.moc"
