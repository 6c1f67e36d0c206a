// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/WorkPool.h"
#include "listing/MainFormState.h"
#include "listing/format/ListFormat.h"
#include "listing/names/NaturalOrder.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <clocale>

using namespace Qt::StringLiterals;

// The pure rules of the list: name order, entry texts and their escaping.
class TestListFormat final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots as test functions. A slot whose name ends in _data is not a test
    // itself: it fills the table of rows for the slot it is named after, which then runs once per
    // row. The two names must therefore match, or the test finds no data to fetch.
    void naturalOrder_data();
    void naturalOrder();
    void naturalOrderInParts();
    void naturalOrderIgnoresLocale_data();
    void naturalOrderIgnoresLocale();
    void latinKeysFollowTheGeneralRule();

    void stem_data();
    void stem();
    void escapeHtml_data();
    void escapeHtml();
    void encodePath_data();
    void encodePath();

    void fileEntry_data();
    void fileEntry();
    void bytesLink_data();
    void bytesLink();
    void printable_data();
    void printable();
    void folderEntry_data();
    void folderEntry();

    void everyTextInBothLanguages_data();
    void everyTextInBothLanguages();
};

namespace {

// Gives the names themselves in order, so that a row can be compared with a plain list.
// NaturalOrder::sortedIndices returns positions in the input, which are mapped back here; no bytes
// are passed, so names that look alike are told apart by their text alone.
QStringList sorted(const QStringList &names)
{
    QStringList out;
    for (const int i : NaturalOrder::sortedIndices(names))
        out.append(names.at(i));
    return out;
}

} // namespace

void TestListFormat::naturalOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    // Compared character by character, "Track 10" would come before "Track 2", since "1" sorts
    // before "2". Taken as values the runs are 1, 2 and 10.
    QTest::addRow("digit runs by value") << QStringList {u"Track 10"_s, u"Track 2"_s, u"Track 1"_s}
                                         << QStringList {u"Track 1"_s, u"Track 2"_s, u"Track 10"_s};
    // The zeros add nothing to the value: 02, 9 and 010 are ordered as 2, 9 and 10, although "0"
    // sorts before "9" as a character.
    QTest::addRow("leading zeros") << QStringList {u"Track 010"_s, u"Track 9"_s, u"Track 02"_s}
                                   << QStringList {u"Track 02"_s, u"Track 9"_s, u"Track 010"_s};
    // Both runs have more than twenty digits and do not fit in 64 bits. Converting them to an
    // integer would overflow, so the order has to come from the digits: the longer run is the
    // larger number.
    QTest::addRow("longer than any integer")
        << QStringList {u"x 100000000000000000000001"_s, u"x 99999999999999999999999"_s}
        << QStringList {u"x 99999999999999999999999"_s, u"x 100000000000000000000001"_s};
    // A run's count of digits is itself written in digits, nine at a time.
    QTest::addRow("runs of nine digits and more")
        << QStringList {u"x 1000000000"_s, u"x 123456789012345678"_s, u"x 999999999"_s,
                        u"x 99999999999999999"_s, u"x 0000000001"_s}
        << QStringList {u"x 0000000001"_s, u"x 999999999"_s, u"x 1000000000"_s,
                        u"x 99999999999999999"_s, u"x 123456789012345678"_s};
    // In ASCII "." and "/" come just before "0", and ":" just after "9", so a digit run must sort
    // exactly between them. "a0" and "a00" are equal in value and still need a fixed order, here
    // the shorter first.
    QTest::addRow("digits beside punctuation")
        << QStringList {u"a:"_s, u"a00"_s, u"a/"_s, u"a0"_s, u"a 9"_s, u"a."_s}
        << QStringList {u"a 9"_s, u"a."_s, u"a/"_s, u"a0"_s, u"a00"_s, u"a:"_s};
    // A name that starts with a number comes before one that starts with a letter, and "a" comes
    // before "a1", as it is the beginning of it.
    QTest::addRow("number first") << QStringList {u"10 Songs"_s, u"9 Lives"_s, u"a"_s, u"a1"_s}
                                  << QStringList {u"9 Lives"_s, u"10 Songs"_s, u"a"_s, u"a1"_s};
    // The names compare as "alpha", "alpha2", "alpha10" and "beta". With case taken into account
    // "ALPHA2" would come before "Alpha", because capitals have the lower codes.
    QTest::addRow("case ignored") << QStringList {u"beta"_s, u"alpha10"_s, u"ALPHA2"_s, u"Alpha"_s}
                                  << QStringList {u"Alpha"_s, u"ALPHA2"_s, u"alpha10"_s, u"beta"_s};
    // By code, "é" (U+00E9) would come after "z" and "école" after "ezra". Without its accent it
    // falls between "Eagle" and "elan", and "Ça va" comes before "Cb" because "a" is less than
    // "b".
    QTest::addRow("accents next to their letter")
        << QStringList {u"Zoë"_s, u"ezra"_s, u"école"_s, u"Eagle"_s, u"elan"_s, u"Ça va"_s, u"Cb"_s}
        << QStringList {u"Ça va"_s, u"Cb"_s,   u"Eagle"_s, u"école"_s,
                        u"elan"_s,  u"ezra"_s, u"Zoë"_s};
    // Names that differ only in case or accents still come in one fixed order.
    QTest::addRow("twins, one order")
        << QStringList {u"abc"_s, u"Abc"_s, u"ABC"_s} << QStringList {u"ABC"_s, u"Abc"_s, u"abc"_s};
    // The same three names as in the row above, given in another order. A sort that left such
    // names as tied could return them as they came in; the two rows together show that the result
    // depends on the names and not on the input order.
    QTest::addRow("twins, other order")
        << QStringList {u"ABC"_s, u"abc"_s, u"Abc"_s} << QStringList {u"ABC"_s, u"Abc"_s, u"abc"_s};
    // Digits of any script compare by value, and against other characters
    // like the ASCII digits, so that the order stays one order.
    QTest::addRow("digits of other scripts")
        << QStringList {u"a~"_s, u"a\u0663"_s, u"a3"_s, u"a-"_s}
        << QStringList {u"a-"_s, u"a3"_s, u"a\u0663"_s, u"a~"_s};
    // U+0663 is the Arabic-Indic digit three, equal in value to "3". If it met "~" by its code it
    // would come after it, while "3" comes before: two equal names would then stand on different
    // sides of a third, and the result would vary with the input order.
    QTest::addRow("digits of other scripts, other order")
        << QStringList {u"a\u0663"_s, u"a3"_s, u"a~"_s, u"a-"_s}
        << QStringList {u"a-"_s, u"a3"_s, u"a\u0663"_s, u"a~"_s};
    // With the accents dropped the two names are equal, so the tie is settled by the original
    // characters: "e" (U+0065) comes before "é" (U+00E9).
    QTest::addRow("accent twins") << QStringList {u"été"_s, u"ete"_s}
                                  << QStringList {u"ete"_s, u"été"_s};
    // One character whose key is eighteen letters, among ASCII names whose
    // keys are written beside it.
    QTest::addRow("a ligature of many letters")
        << QStringList {u"b"_s, u"\uFDFA 2"_s, u"a"_s, u"\uFDFA"_s, u"c"_s}
        << QStringList {u"a"_s, u"b"_s, u"c"_s, u"\uFDFA"_s, u"\uFDFA 2"_s};
}

// Checks the order in two ways: the sorted list as a whole, then NaturalOrder::lessThan on
// neighbours of the expected list. Both must follow the same rule, since a caller may use either.
// A row must not hold the same name twice, because neighbours have to be strictly ordered.
void TestListFormat::naturalOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);

    QCOMPARE(sorted(names), expected);
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QVERIFY2(NaturalOrder::lessThan(expected.at(i - 1), expected.at(i)),
                 qPrintable(expected.at(i)));
        // The reverse comparison must be false as well. Sorting needs a strict order, and a
        // comparison that said yes both ways for one pair could not be used for it.
        QVERIFY(!NaturalOrder::lessThan(expected.at(i), expected.at(i - 1)));
    }
}

void TestListFormat::naturalOrderInParts()
{
    // A folder of thousands is sorted in parts by several threads and
    // merged: the order must be the one a single sort gives, twins
    // (names alike as text, told apart by their bytes) included.
    const QStringList stems {u"Track"_s,    u"track"_s,  u"TRACK"_s,       u"école"_s,
                             u"Ecole"_s,    u"Zoë"_s,    u"a\u0663"_s,     u"a3"_s,
                             u"10 Songs"_s, u"\uFFFD"_s, u"v0000000009"_s, u"v1234567890:"_s};
    // Twelve stems with 700 numbers each make 8400 names. The stems mix twins in case, accents and
    // digit script with runs of leading zeros and of ten digits, so that equal keys are spread
    // over the whole list and have to be put in order across the parts when these are merged.
    QStringList names;
    // One entry per name, at the same index. Each is the name in UTF-8 followed by the loop number
    // i, so it is not the plain encoding of the name; the decoding further down has to cut that
    // number off again.
    QVector<QByteArray> bytes;
    // Since 1009 is prime and the loop stops at 700, no number comes twice for one stem. The first
    // are 0, 856, 703 and 550, so they neither rise nor fall steadily.
    for (int i = 0; i < 700; ++i) {
        for (const QString &stem : stems) {
            // Numbers scrambled so that no part comes in order already.
            const QString name = stem + u' ' + QString::number((i * 7919) % 1009);
            names << name;
            bytes << name.toUtf8() + QByteArray::number(i);
        }
    }
    // Guards the test's own data. With fewer names the sort might not be split at all, and the
    // comparisons below would set a single sort against itself and pass without showing anything.
    QVERIFY(names.size() > 4 * 1024);
    // Sorted without a pool, this is the reference that the runs with a pool are compared with.
    // Its own correctness is checked at the end, pair by pair.
    const QVector<int> one = NaturalOrder::sortedIndices(names, bytes);
    // Two pools of different sizes, as the number of threads may change where the list is cut and
    // how the parts are merged. Neither may show in the result.
    WorkPool eight(8);
    WorkPool two(2);
    QCOMPARE(NaturalOrder::sortedIndices(names, bytes, &eight), one);
    QCOMPARE(NaturalOrder::sortedIndices(names, bytes, &two), one);
    // Names made by each part's own thread just before it sorts them, as a
    // folder's are decoded: every part must be made, and made in time.
    for (WorkPool *pool : {static_cast<WorkPool *>(nullptr), &two, &eight}) {
        // Starts with the full number of empty strings, because the threads fill in places by
        // index and cannot append. It is made anew for each pool, so names left from the run
        // before cannot hide a part that was not made.
        QStringList made(names.size());
        // Fills the names from begin up to, but not including, end. Each call writes just the
        // places of its own range, so ranges that do not overlap touch different strings. The
        // index divided by the twelve stems gives back the loop number appended to the bytes: for
        // index 8399 that is 699, so three characters are cut off.
        const auto make = [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i)
                made[i] = QString::fromUtf8(bytes.at(i))
                              .chopped(QByteArray::number(i / stems.size()).size());
        };
        // A part sorted before its names were made would have compared empty strings, and its
        // order would differ from the reference.
        QCOMPARE(NaturalOrder::sortedIndices(made, bytes, pool, make), one);
        // Checks the names as well as the order: a place that was skipped would still be empty,
        // and one filled from the wrong index would hold another name.
        QCOMPARE(made, names);
    }
    // Goes through the reference in sorted order and asks the comparison that takes names and
    // bytes together to confirm each step. No two entries may be equal here, since lessThan has to
    // be true for every neighbouring pair.
    for (qsizetype i = 1; i < one.size(); ++i) {
        QVERIFY(NaturalOrder::lessThan(names.at(one.at(i - 1)), bytes.at(one.at(i - 1)),
                                       names.at(one.at(i)), bytes.at(one.at(i))));
    }
}

// Each row is a locale name as the C library takes it. The expected order is the same for all of
// them and is therefore written in the test itself and not in the table.
void TestListFormat::naturalOrderIgnoresLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addRow("C") << u"C"_s;
    QTest::addRow("C.UTF-8") << u"C.UTF-8"_s;
    QTest::addRow("fr_FR") << u"fr_FR.UTF-8"_s;
    // Swedish collation puts "å" after "z"; the list keeps it next to "a".
    QTest::addRow("sv_SE") << u"sv_SE.UTF-8"_s;
}

// Sets the locale of both the C library and Qt, since a sort could depend on either, and expects
// one order throughout. "Été" comes before "eve" because "t" is less than "v" once the accent is
// dropped, and "track 2" before "Track 10" by value.
void TestListFormat::naturalOrderIgnoresLocale()
{
    QFETCH(QString, locale);
    const QStringList names {u"Zed"_s, u"Track 10"_s, u"åsa"_s, u"track 2"_s,
                             u"Été"_s, u"Apple"_s,    u"eve"_s};
    const QStringList expected {u"Apple"_s,   u"åsa"_s,      u"Été"_s, u"eve"_s,
                                u"track 2"_s, u"Track 10"_s, u"Zed"_s};

    // The pointer that setlocale returns may be overwritten by the next call, so the name is
    // copied into a QByteArray before the locale is changed.
    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    // The C library may not have this locale installed; Qt's own locale data is always there.
    std::setlocale(LC_ALL, locale.toLatin1().constData());
    // QLocale gets the part before the dot, without the encoding: "sv_SE.UTF-8" becomes "sv_SE".
    QLocale::setDefault(QLocale(locale.section(u'.', 0, 0)));
    // Sorted under the changed locale but compared only after it has been put back: a failing
    // QCOMPARE returns at once and would leave the locale changed for the tests that follow.
    const QStringList result = sorted(names);
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, previous.constData());

    QCOMPARE(result, expected);
}

void TestListFormat::stem_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    QTest::addRow("lower case") << u"Alpha.mp3"_s << u"Alpha"_s;
    QTest::addRow("upper case") << u"SONG.MP3"_s << u"SONG"_s;
    QTest::addRow("mixed case") << u"x.Mp3"_s << u"x"_s;
    // Just the last extension is removed; a dot inside the name belongs to it.
    QTest::addRow("dots inside") << u"a.b.mp3"_s << u"a.b"_s;
    // Nothing is left of a name that is all extension. QString treats null and empty as equal, so
    // the row accepts either from the function.
    QTest::addRow("extension alone") << u".mp3"_s << QString();
}

void TestListFormat::stem()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QCOMPARE(ListFormat::stem(fileName), expected);
}

void TestListFormat::escapeHtml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addRow("ampersand") << u"Rock & Roll"_s << u"Rock &amp; Roll"_s;
    QTest::addRow("angle brackets") << u"<b>"_s << u"&lt;b&gt;"_s;
    QTest::addRow("double quotes") << u"say \"hi\""_s << u"say &quot;hi&quot;"_s;
    // The text is not searched for entities that are already there: its "&" is escaped like any
    // other, so a file name that contains "&amp;" is shown on the page as it stands on disk.
    QTest::addRow("entity stays text") << u"&amp;"_s << u"&amp;amp;"_s;
    QTest::addRow("apostrophe and accents kept") << u"l'été"_s << u"l'été"_s;
    // Only those four, of all ASCII: the test is made by character.
    QString ascii;
    QString escaped;
    // Runs over the ASCII characters from 1 to 127 and builds the expected text with
    // ListFormat::htmlEntity, which returns null for a character that needs no escape.
    for (char16_t c = 1; c < 0x80; ++c) {
        ascii += QChar(c);
        const char *entity = ListFormat::htmlEntity(c);
        escaped += entity ? QString::fromLatin1(entity) : QString(QChar(c));
    }
    // This row's expected text comes from the code under test, so its length is checked against
    // numbers written by hand. "&amp;" adds four characters, "&lt;" and "&gt;" three each and
    // "&quot;" five: 127 characters become 142. A fifth escaped character or a missing one would
    // change the sum.
    QVERIFY(escaped.size() == ascii.size() + 4 + 3 + 3 + 5);
    QTest::addRow("every ASCII character") << ascii << escaped;
}

void TestListFormat::escapeHtml()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ListFormat::escapeHtml(text), expected);
}

void TestListFormat::encodePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::addRow("plain segments") << u"Jazz/Live/Night"_s << u"Jazz/Live/Night"_s;
    QTest::addRow("space") << u"Morning Walk"_s << u"Morning%20Walk"_s;
    // Left as they are, "#" would start a fragment, "?" a query and "%" an escape, and the link
    // would point to another file.
    QTest::addRow("hash percent question") << u"a#b%c?d"_s << u"a%23b%25c%3Fd"_s;
    // The escapes are those of the UTF-8 bytes and not of the character code: "é" is U+00E9 but
    // gives the two bytes C3 A9.
    QTest::addRow("accents as UTF-8") << u"Café/Élan"_s << u"Caf%C3%A9/%C3%89lan"_s;
    // In a QString this character is a pair of surrogates. The pair has to be encoded as one
    // character, which gives four bytes; each half taken alone is not valid text.
    QTest::addRow("outside the BMP") << u"🎵"_s << u"%F0%9F%8E%B5"_s;
    QTest::addRow("pchar kept") << u"!$&'()*+,;=@-._~AZaz09"_s << u"!$&'()*+,;=@-._~AZaz09"_s;
    // Kept, a ":" would let a link's first segment read as a scheme.
    QTest::addRow("colon encoded")
        << u"javascript:alert(1)/a:b"_s << u"javascript%3Aalert(1)/a%3Ab"_s;
    // The slash separates the segments and stays, also at the end. A folder path that ends in one
    // can then be followed directly by a file name.
    QTest::addRow("slashes kept") << u"A/B/"_s << u"A/B/"_s;
    QTest::addRow("quotes and brackets") << u"\"<>"_s << u"%22%3C%3E"_s;
    QTest::addRow("other delimiters") << u"[]\\^`{|}"_s << u"%5B%5D%5C%5E%60%7B%7C%7D"_s;
    // Both hexadecimal digits are written even for a small value: a tab is %09 and not %9.
    QTest::addRow("control character") << u"a\tb"_s << u"a%09b"_s;
}

void TestListFormat::encodePath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(ListFormat::encodePath(path), expected);
}

void TestListFormat::fileEntry_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("baseUrl"); // null: no links; empty: links under no base
    QTest::addColumn<QString>("relPath");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    const QString base = u"http://your.ip/your.dir/"_s;
    const QString odd = u"Tom & \"Jerry\" <1>.mp3"_s;

    QTest::addRow("text, plain name")
        << false << QString() << u"Jazz/"_s << odd << u"Tom & \"Jerry\" <1>"_s;
    QTest::addRow("html, escaped name")
        << true << QString() << u"Jazz/"_s << odd << u"Tom &amp; &quot;Jerry&quot; &lt;1&gt;"_s;
    // The two halves of a link follow different rules. The address is percent-encoded, the shown
    // name is not, and as this is a text list "&" stays raw in both. The row below has the same
    // names with HTML on, where "&" becomes "&amp;" in both halves.
    QTest::addRow("text link: href encoded, name raw")
        << false << base << u"R&B #1/"_s << u"Tom & Jerry?.mp3"_s
        << u"<a href=\"http://your.ip/your.dir/R&B%20%231/Tom%20&%20Jerry%3F.mp3\" > Tom & Jerry?</a>"_s;
    QTest::addRow("html link: href encoded then escaped")
        << true << base << u"R&B #1/"_s << u"Tom & Jerry?.mp3"_s
        << u"<a href=\"http://your.ip/your.dir/R&amp;B%20%231/Tom%20&amp;%20Jerry%3F.mp3\" > Tom &amp; Jerry?</a>"_s;
    // In the address quotes and brackets are already percent-encoded, so HTML escaping finds
    // nothing more to do there. In the shown name the same characters become entities.
    QTest::addRow("html link: quotes and brackets")
        << true << base << QString() << u"say \"hi\" <now>.mp3"_s
        << u"<a href=\"http://your.ip/your.dir/say%20%22hi%22%20%3Cnow%3E.mp3\" > say &quot;hi&quot; &lt;now&gt;</a>"_s;
    QTest::addRow("link: accents and percent")
        << true << base << u"Café/"_s << u"Été 100%.mp3"_s
        << u"<a href=\"http://your.ip/your.dir/Caf%C3%A9/%C3%89t%C3%A9%20100%25.mp3\" > Été 100%</a>"_s;
    QTest::addRow("html link: accents beside what is escaped")
        << true << base << QString() << u"Été & <Nuit> \"ü\".mp3"_s
        << u"<a href=\"http://your.ip/your.dir/%C3%89t%C3%A9%20&amp;%20%3CNuit%3E%20%22%C3%BC%22.mp3\" > Été &amp; &lt;Nuit&gt; &quot;ü&quot;</a>"_s;
    QTest::addRow("html, no link: accents beside what is escaped")
        << true << QString() << QString() << u"Été & <Nuit>.mp3"_s << u"Été &amp; &lt;Nuit&gt;"_s;
    QTest::addRow("no link: accents")
        << false << QString() << QString() << u"Près de toi.mp3"_s << u"Près de toi"_s;
    // The shown part ends four characters before the end, whatever they are.
    QTest::addRow("link: last four not ASCII")
        << true << base << QString() << u"Señor ñandú.mp3é"_s
        << u"<a href=\"http://your.ip/your.dir/Se%C3%B1or%20%C3%B1and%C3%BA.mp3%C3%A9\" > Señor ñandú.</a>"_s;
    // The folder path ends in a slash and is put before the file name with no separator added, so
    // a row that left out the last slash would run the two together.
    QTest::addRow("link: nested folders")
        << false << base << u"Jazz/Live/"_s << u"Night.mp3"_s
        << u"<a href=\"http://your.ip/your.dir/Jazz/Live/Night.mp3\" > Night</a>"_s;
    // The link names the file on disk, for servers that mind letter case.
    QTest::addRow("link: extension as on disk")
        << true << base << QString() << u"SONG.MP3"_s
        << u"<a href=\"http://your.ip/your.dir/SONG.MP3\" > SONG</a>"_s;
    QTest::addRow("link: mixed-case extension")
        << false << base << u"Up/"_s << u"Up.Mp3"_s
        << u"<a href=\"http://your.ip/your.dir/Up/Up.Mp3\" > Up</a>"_s;
    // Without a base the link is relative: no scheme may start it.
    QTest::addRow("link: scheme-like name, empty base")
        << true << u""_s << QString() << u"javascript:alert(1).mp3"_s
        << u"<a href=\"javascript%3Aalert(1).mp3\" > javascript:alert(1)</a>"_s;
    // The shown name is empty, but the link is still written and still names the file.
    QTest::addRow("link: empty name") << true << base << QString() << u".mp3"_s
                                      << u"<a href=\"http://your.ip/your.dir/.mp3\" > </a>"_s;
    // Controls are shown escaped, in text as in a page, where HTML forbids
    // them; the link keeps the bytes.
    QTest::addRow("text, no link: controls")
        << false << QString() << QString() << u"a\x01-b\x1b[2J\tc\x7f\r\n.mp3"_s
        << u"a\\x01-b\\x1b[2J\\x09c\\x7f\\x0d\\x0a"_s;
    QTest::addRow("html link: controls")
        << true << base << QString() << u"a\x01<b>\x7f.mp3"_s
        << u"<a href=\"http://your.ip/your.dir/a%01%3Cb%3E%7F.mp3\" > a\\x01&lt;b&gt;\\x7f</a>"_s;
    QTest::addRow("html link: C1 control beside accents")
        << true << base << QString() << u"\u00e9\u009b2J.mp3"_s
        << u"<a href=\"http://your.ip/your.dir/%C3%A9%C2%9B2J.mp3\" > \u00e9\\x9b2J</a>"_s;
    QTest::addRow("text link: C1 control alone")
        << false << base << QString() << u"x\u0085.mp3"_s
        << u"<a href=\"http://your.ip/your.dir/x%C2%85.mp3\" > x\\x85</a>"_s;
    // The base is the user's own text: neither encoded nor escaped.
    QTest::addRow("link: base as typed") << true << u"http://h/a b&c/"_s << QString() << u"x.mp3"_s
                                         << u"<a href=\"http://h/a b&c/x.mp3\" > x</a>"_s;
}

// Checks three ways to the same entry: from text, from the bytes read with a ready-made folder
// address, and appended as bytes to a buffer. They must agree, because the list is written from
// bytes while the rows are stated as text.
void TestListFormat::fileEntry()
{
    QFETCH(bool, html);
    QFETCH(QString, baseUrl);
    QFETCH(QString, relPath);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);

    MainFormState state;
    state.HTMLsupply = html;
    // A null base turns links off, an empty one keeps them on and makes them relative. The rows
    // rely on QString() being null and u""_s being empty but not null, so one cannot be replaced
    // by the other.
    state.DownAllow = !baseUrl.isNull();
    state.BaseUrl = baseUrl;
    QCOMPARE(ListFormat::fileEntry(state, relPath, fileName), expected);
    // The walk's way, from the bytes read: a UTF-8 name links as its text does.
    const QString href
        = state.DownAllow ? ListFormat::hrefPath(state, relPath.toUtf8()) : QString();
    QCOMPARE(ListFormat::fileEntryUnder(state, href, DiskName::fromBytes(fileName.toUtf8())),
             expected);
    // The bytes the walk writes are those of the text.
    QByteArray bytes;
    // The folder's address holds only ASCII in these rows, everything else being percent-encoded,
    // so toLatin1 loses nothing. When links are off it is empty.
    ListFormat::appendFileEntry(bytes, state, ListFormat::encode(baseUrl), href.toLatin1(),
                                DiskName::fromBytes(fileName.toUtf8()));
    QCOMPARE(bytes, ListFormat::encode(expected));
}

// Names that are not valid UTF-8. The address must give the bytes as they are on disk, or the file
// could not be found, while the shown name can only put U+FFFD for a byte that does not decode.
// The text alone would not do for the link, as the original byte cannot be recovered from U+FFFD.
void TestListFormat::bytesLink_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<QByteArray>("relPath");
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::addRow("latin-1 name") << false << QByteArray() << QByteArray("Caf\xe9.mp3")
                                  << u"<a href=\"http://h/Caf%E9.mp3\" > Caf\uFFFD</a>"_s;
    QTest::addRow("latin-1 folder, html")
        << true << QByteArray("d\xe9 & \xff/") << QByteArray("x.mp3")
        << u"<a href=\"http://h/d%E9%20&amp;%20%FF/x.mp3\" > x</a>"_s;
    // Here U+FFFD is really part of the file name, as the bytes EF BF BD, and the address keeps
    // these three. The folder's byte 80 does not decode either and appears in the address as it
    // is.
    QTest::addRow("lone continuation byte, real U+FFFD")
        << false << QByteArray("\x80/") << QByteArray("\xef\xbf\xbd.MP3")
        << u"<a href=\"http://h/%80/%EF%BF%BD.MP3\" > \uFFFD</a>"_s;
    QTest::addRow("latin-1 and a control")
        << true << QByteArray() << QByteArray("\x1b\xe9.mp3")
        << u"<a href=\"http://h/%1B%E9.mp3\" > \\x1b\uFFFD</a>"_s;
}

void TestListFormat::bytesLink()
{
    QFETCH(bool, html);
    QFETCH(QByteArray, relPath);
    QFETCH(QByteArray, fileName);
    QFETCH(QString, expected);

    MainFormState state;
    state.HTMLsupply = html;
    state.DownAllow = true;
    state.BaseUrl = u"http://h/"_s;
    const QString href = ListFormat::hrefPath(state, relPath);
    QCOMPARE(ListFormat::fileEntryUnder(state, href, DiskName::fromBytes(fileName)), expected);
    // The buffer already holds something, so the comparison also shows that the entry is added
    // after what is there and does not replace it.
    QByteArray bytes("<br>");
    ListFormat::appendFileEntry(bytes, state, ListFormat::encode(state.BaseUrl), href.toLatin1(),
                                DiskName::fromBytes(fileName));
    QCOMPARE(bytes, "<br>" + ListFormat::encode(expected));
}

void TestListFormat::printable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addRow("plain and accents") << u"Été #1 \uFFFD"_s << u"Été #1 \uFFFD"_s;
    // The first sequence sets the title of a terminal window, the second clears the screen;
    // without their control characters they are plain text. The literal is split because a \x
    // escape takes every hexadecimal digit that follows: "\x07b" in one piece would be read as the
    // single character 0x7B.
    QTest::addRow("title and clear") << u"a\x1b]0;owned\x07"
                                        u"b\x1b[2J"_s
                                     << u"a\\x1b]0;owned\\x07b\\x1b[2J"_s;
    QTest::addRow("line ends, tab, DEL") << u"1\r2\n3\t4\x7f"_s << u"1\\x0d2\\x0a3\\x094\\x7f"_s;
    // C1 controls: U+009B is a CSI of its own on some terminals.
    QTest::addRow("C1") << u"x\u009b2Jy\u0085"_s << u"x\\x9b2Jy\\x85"_s;
}

void TestListFormat::printable()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(DiskNames::printable(text), expected);
}

void TestListFormat::folderEntry_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<QByteArray>("name"); // as on disk
    QTest::addColumn<QString>("expected");
    QTest::addRow("text") << false << QByteArray("R&B <\"live\">") << u"R&B <\"live\">"_s;
    QTest::addRow("html") << true << QByteArray("R&B <\"live\">")
                          << u"R&amp;B &lt;&quot;live&quot;&gt;"_s;
    QTest::addRow("utf-8, html") << true << u"Été & Noël"_s.toUtf8() << u"Été &amp; Noël"_s;
    // Bytes that do not decode show as U+FFFD, in the list as in the window.
    QTest::addRow("latin-1, html")
        << true << QByteArray("Caf\xe9 & \xff") << u"Caf\uFFFD &amp; \uFFFD"_s;
    QTest::addRow("latin-1, text") << false << QByteArray("<Caf\xe9>") << u"<Caf\uFFFD>"_s;
    // C0 AF is an overlong form of "/", which UTF-8 does not allow. It must not turn into a slash,
    // so each of the two bytes gives a U+FFFD of its own.
    QTest::addRow("overlong slash") << true << QByteArray("a\xc0\xaf!") << u"a\uFFFD\uFFFD!"_s;
    QTest::addRow("controls, text") << false << QByteArray("a\tb\nc\x1b") << u"a\\x09b\\x0ac\\x1b"_s;
    // E9 would start a longer sequence, but the byte after it does not continue one, so it alone
    // becomes U+FFFD. C2 9F is valid and decodes to the control character U+009F, which is then
    // shown escaped.
    QTest::addRow("controls and latin-1, html")
        << true << QByteArray("\x01&\xe9\xc2\x9f") << u"\\x01&amp;\uFFFD\\x9f"_s;
}

// Checks the entry as text and as bytes, as fileEntry does. Links are switched on in the state, so
// a folder entry that took them into account would fail here.
void TestListFormat::folderEntry()
{
    QFETCH(bool, html);
    QFETCH(QByteArray, name);
    QFETCH(QString, expected);

    MainFormState state;
    state.HTMLsupply = html;
    // Folder entries are never links.
    state.DownAllow = true;
    state.BaseUrl = u"http://your.ip/your.dir/"_s;
    const DiskName folder = DiskName::fromBytes(name);
    QCOMPARE(ListFormat::folderEntry(state, folder.text), expected);
    // The bytes the walk writes are those of the text.
    QByteArray bytes("<br>");
    ListFormat::appendFolderEntry(bytes, state, folder);
    QCOMPARE(bytes, "<br>" + ListFormat::encode(expected));
}

void TestListFormat::latinKeysFollowTheGeneralRule()
{
    // Latin names are keyed character by character; a trailing combining
    // mark (dropped by the rule) sends the same name down the general path.
    for (char16_t u = 0x80; u < 0x250; ++u) {
        // The character stands between letters and a digit run, so the key must also carry on
        // correctly after it, whether it gives one letter, several or none.
        const QString name = u"Ab"_s + QChar(u) + u"9z"_s;
        // U+0301, the combining acute accent, is added at the very end, where it changes nothing
        // in the key. Two equal keys mean that both paths treat the character in between alike; if
        // they differed, a name's place could depend on what else it contains.
        QCOMPARE(NaturalOrder::sortKey(name), NaturalOrder::sortKey(name + QChar(0x0301)));
    }
}

void TestListFormat::everyTextInBothLanguages_data()
{
    // A short name for the text under test, not the text itself. The chain of comparisons in the
    // test function turns it into a call, so a new name here needs a branch there.
    QTest::addColumn<QString>("piece");
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("french");
    QTest::addColumn<QString>("expected");
    const QString address = u"https://quillorn.example.org/download/"_s;
    const QString bigP = u"<p align=\"center\"><big>"_s;

    QTest::addRow("header, en") << u"header"_s << false << false
                                << u"List created by QUOR v1.50.1012"_s;
    QTest::addRow("header, fr") << u"header"_s << false << true
                                << u"Liste générée par QUOR v1.50.1012"_s;
    // The month is written before the day, in French too: month 3 and day 9 give 03-09. Numbers
    // below ten get a leading zero.
    QTest::addRow("timed header, en")
        << u"timed header"_s << false << false
        << u"List created the 03-09-2026 at 07:05:04 by QUOR v1.50.1012"_s;
    QTest::addRow("timed header, fr")
        << u"timed header"_s << false << true
        << u"Liste générée le 03-09-2026 à 07:05:04 par QUOR v1.50.1012"_s;
    QTest::addRow("files, text, en")
        << u"files"_s << false << false << u"\r\n\r\n#########\r\n# FILES #\r\n#########\r\n"_s;
    QTest::addRow("files, text, fr")
        << u"files"_s << false << true
        << u"\r\n\r\n############\r\n# FICHIERS #\r\n############\r\n"_s;
    // Unlike the heading of the files, this one ends without a line break.
    QTest::addRow("folders, text, en")
        << u"folders"_s << false << false
        << u"\r\n\r\n##############\r\n# DIRECTORIES #\r\n##############"_s;
    QTest::addRow("folders, text, fr")
        << u"folders"_s << false << true
        << u"\r\n\r\n###############\r\n# REPERTOIRES #\r\n###############"_s;
    // The tags run on from one piece to the next. The page head ends with an open centred
    // paragraph and an open "big", which this heading closes first; it then opens a "big" of its
    // own for the entries, which the folder heading closes in turn. Changing the tags of one piece
    // means changing its neighbour.
    QTest::addRow("files, html, en") << u"files"_s << true << false
                                     << u"</big></p><hr>"_s + bigP + u"FILES</big></p><hr><big>"_s;
    QTest::addRow("files, html, fr")
        << u"files"_s << true << true
        << u"</big></p><hr>"_s + bigP + u"FICHIERS</big></p><hr><big>"_s;
    QTest::addRow("folders, html, en")
        << u"folders"_s << true << false
        << u"</big><hr>"_s + bigP + u"DIRECTORIES</big></p><hr><big>"_s;
    QTest::addRow("folders, html, fr")
        << u"folders"_s << true << true
        << u"</big><hr>"_s + bigP + u"REPERTOIRES</big></p><hr><big>"_s;
    QTest::addRow("footer, text, en")
        << u"footer"_s << false << false
        << u"\r\n\r\nDownload Quillorn Build v1.50.1012 @ "_s + address;
    QTest::addRow("footer, text, fr")
        << u"footer"_s << false << true
        << u"\r\n\r\nTéléchargez Quillorn Build v1.50.1012 à cette adresse: "_s + address;
    QTest::addRow("footer, html, en")
        << u"footer"_s << true << false
        << u"\r\n\r\n<p>&nbsp;</p><hr><p align=\"center\">Download Quillorn Build v1.50.1012 @ "
           u"<a href=\""_s
            + address + u"\">"_s + address + u"</a></p>"_s;
    QTest::addRow("footer, html, fr")
        << u"footer"_s << true << true
        << u"\r\n\r\n<p>&nbsp;</p><hr><p align=\"center\">Téléchargez Quillorn Build v1.50.1012 "
           u"sur le <a href=\""_s
            + address + u"\">"_s + address + u"</a></p>"_s;
    // The generator tag carries its own version number, which is not the one in the header and the
    // footer.
    QTest::addRow("generator tag")
        << u"page head"_s << true << false
        << u"<html><head><meta charset=\"utf-8\"><title>T</title><meta name=\"GENERATOR\" "
           u"content=\"OSK QUOR v1.42.1011\"></head>"_s
            + bigP;

    QTest::addRow("no mp3, en") << u"empty"_s << false << false << u"No mp3 found"_s;
    QTest::addRow("no mp3, fr") << u"empty"_s << false << true << u"Aucun mp3 trouvé"_s;
    QTest::addRow("overwrite, en")
        << u"overwrite"_s << false << false << u"/L\r\nThis file exists, overwrite ?"_s;
    QTest::addRow("overwrite, fr") << u"overwrite"_s << false << true
                                   << u"/L\r\nCe fichier existe déjà, voulez-vous le remplacer ?"_s;
    QTest::addRow("done, en") << u"done"_s << false << false << u"Done !"_s;
    QTest::addRow("done, fr") << u"done"_s << false << true << u"Liste créée !"_s;
    QTest::addRow("invalid name, en")
        << u"invalid name"_s << false << false
        << u"The list file name is not valid:\n/L\nA name can be neither empty nor contain \"/\"."_s;
    QTest::addRow("invalid name, fr")
        << u"invalid name"_s << false << true
        << u"Nom de fichier de liste invalide :\n/L\nUn nom ne peut être ni vide ni contenir « / »."_s;
    QTest::addRow("refused folder, en")
        << u"refused folder"_s << false << false << u"it names a folder, which is never replaced"_s;
    QTest::addRow("refused folder, fr")
        << u"refused folder"_s << false << true
        << u"ce chemin désigne un répertoire, qui n'est jamais remplacé"_s;
    QTest::addRow("refused FIFO, en") << u"refused fifo"_s << false << false
                                      << u"it names a named pipe (FIFO), which is never replaced"_s;
    QTest::addRow("refused FIFO, fr")
        << u"refused fifo"_s << false << true
        << u"ce chemin désigne un tube nommé (FIFO), qui n'est jamais remplacé"_s;
    QTest::addRow("refused socket, en")
        << u"refused socket"_s << false << false << u"it names a socket, which is never replaced"_s;
    // The French word for socket is feminine here, so the participle changes with it: "remplacée",
    // not "remplacé". The sentence cannot be made by exchanging the noun alone.
    QTest::addRow("refused socket, fr")
        << u"refused socket"_s << false << true
        << u"ce chemin désigne une socket, qui n'est jamais remplacée"_s;
    QTest::addRow("refused device, en")
        << u"refused device"_s << false << false << u"it names a device, which is never replaced"_s;
    QTest::addRow("refused device, fr")
        << u"refused device"_s << false << true
        << u"ce chemin désigne un périphérique, qui n'est jamais remplacé"_s;
    // The link and who made it: by name where the user has one.
    QTest::addRow("refused link, en")
        << u"refused link"_s << false << false
        << u"the link /w/mp3.htm was made by nobody (uid 65534) in a folder others may write "
           u"to, and is not followed"_s;
    QTest::addRow("refused link, fr")
        << u"refused link"_s << false << true
        << u"le lien /w/mp3.htm a été créé par nobody (uid 65534) dans un répertoire où "
           u"d'autres peuvent écrire, et n'est pas suivi"_s;
    // Without a name the user is given by number alone, with no brackets: "uid 4321" in place of
    // "nobody (uid 65534)".
    QTest::addRow("refused link of a user without a name")
        << u"refused link, no name"_s << false << false
        << u"the link /w/mp3.htm was made by uid 4321 in a folder others may write to, and is "
           u"not followed"_s;
    QTest::addRow("write failed, en")
        << u"write failed"_s << false << false << u"The list could not be written:\n/L\nwhy"_s;
    QTest::addRow("write failed, fr")
        << u"write failed"_s << false << true << u"La liste n'a pas pu être écrite :\n/L\nwhy"_s;
    QTest::addRow("unread, en")
        << u"unread"_s << false << false
        << u"These folders could not be read; they are listed as empty:\n/a\n/b"_s;
    QTest::addRow("unread, fr")
        << u"unread"_s << false << true
        << u"Ces répertoires n'ont pas pu être lus ; ils sont listés vides :\n/a\n/b"_s;
    // The name in quotes is the last sub-folder before the gap, so the reader knows from where on
    // the list is incomplete.
    QTest::addRow("partly read, en")
        << u"partly read"_s << false << false
        << u"These folders could not be read again; they are listed in part:\n"
           u"/a (its sub-folders after \"x\" are missing)"_s;
    QTest::addRow("partly read, fr")
        << u"partly read"_s << false << true
        << u"Ces répertoires n'ont pas pu être relus ; ils sont listés en partie :\n"
           u"/a (ses sous-répertoires après « x » manquent)"_s;
}

// The words of the list and the run's messages, written out here rather
// than taken from the table they are built from.
void TestListFormat::everyTextInBothLanguages()
{
    QFETCH(QString, piece);
    QFETCH(bool, html);
    QFETCH(bool, french);
    QFETCH(QString, expected);

    MainFormState state;
    state.HTMLsupply = html;
    // 1 selects French and 0 English.
    state.QUOlangue = french ? 1 : 0;
    state.SHOWtime = piece == u"timed header"_s;
    // Fills in the headings and the page head that are read from the state below. It comes after
    // the HTML, language and time settings because these texts depend on the output kind and the
    // language; "T" is the title the page head row expects.
    ListFormat::setStyleStrings(state, u"T"_s);
    // A fixed moment in UTC, so that the timed header does not depend on the clock or the time
    // zone of the machine. Day and month are different numbers, so exchanging them would show.
    const QDateTime moment(QDate(2026, 3, 9), QTime(7, 5, 4), QTimeZone::utc());
    const QString path = u"/L"_s;

    // Stays empty if no branch below knows the piece. No row expects an empty text, so a misspelt
    // piece fails and does not pass unnoticed.
    QString actual;
    if (piece == u"header"_s || piece == u"timed header"_s)
        actual = ListFormat::headerLine(state, moment);
    else if (piece == u"files"_s)
        actual = state.IntFichier;
    else if (piece == u"folders"_s)
        actual = state.IntDir;
    else if (piece == u"footer"_s)
        actual = ListFormat::footerPiece(state);
    else if (piece == u"page head"_s)
        actual = state.EnteteHtml;
    else if (piece == u"empty"_s)
        actual = ListFormat::emptySourceMessage(state);
    else if (piece == u"overwrite"_s)
        actual = ListFormat::overwriteQuestion(state, path);
    else if (piece == u"done"_s)
        actual = ListFormat::completedMessage(state);
    else if (piece == u"invalid name"_s)
        actual = ListFormat::invalidNameMessage(state, path);
    else if (piece == u"refused folder"_s)
        actual = ListFormat::refusedTargetReason(state, PublishTarget::Kind::Folder);
    else if (piece == u"refused fifo"_s)
        actual = ListFormat::refusedTargetReason(state, PublishTarget::Kind::Fifo);
    else if (piece == u"refused socket"_s)
        actual = ListFormat::refusedTargetReason(state, PublishTarget::Kind::Socket);
    else if (piece == u"refused device"_s)
        actual = ListFormat::refusedTargetReason(state, PublishTarget::Kind::Device);
    else if (piece.startsWith(u"refused link"_s)) {
        // Both link rows come here, as their pieces begin alike. The full piece then decides
        // whether the owner has a name: 65534 goes with "nobody", 4321 with an empty name.
        PublishTarget target;
        target.kind = PublishTarget::Kind::PlantedLink;
        target.linkPath = "/w/mp3.htm";
        const bool named = piece == u"refused link"_s;
        target.linkOwner = named ? 65534 : 4321;
        target.linkOwnerName = named ? u"nobody"_s : QString();
        actual = ListFormat::refusedTargetReason(state, target);
    } else if (piece == u"write failed"_s)
        actual = ListFormat::writeFailedMessage(state, path, u"why"_s);
    else if (piece == u"unread"_s)
        actual = ListFormat::unreadFoldersMessage(state, {u"/a"_s, u"/b"_s});
    else if (piece == u"partly read"_s)
        actual = ListFormat::partlyReadMessage(state, {{u"/a"_s, u"x"_s}});
    QCOMPARE(actual, expected);
}

QTEST_GUILESS_MAIN(TestListFormat)
#include "tst_listformat.moc"
