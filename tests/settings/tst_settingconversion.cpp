// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QLocale>
#include <QTest>

#include <clocale>

using namespace Qt::StringLiterals;

// The two value forms of the store: "Oui"/"Non" switches and decimal numbers.
class TestSettingConversion final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchValue_data();
    void switchValue();
    void switchTextReadsBack();

    void number_data();
    void number();
    void numberIgnoresLocale();

    void keyDefaultsReadInTheirOwnForm();
};

void TestSettingConversion::switchValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");

    // Just the exact text "Oui" means on. Near misses read as off and raise no error, so a
    // misspelt switch in the file turns its feature off.
    QTest::addRow("Oui") << u"Oui"_s << true;
    QTest::addRow("Non") << u"Non"_s << false;
    QTest::addRow("lower case") << u"oui"_s << false;
    QTest::addRow("capitals") << u"OUI"_s << false;
    QTest::addRow("empty") << QString() << false;
    QTest::addRow("leading blank") << u" Oui"_s << false;
    QTest::addRow("trailing blank") << u"Oui "_s << false;
    QTest::addRow("accented") << u"Ouï"_s << false;
    QTest::addRow("English") << u"Yes"_s << false;
    QTest::addRow("true") << u"true"_s << false;
    QTest::addRow("one") << u"1"_s << false;
}

void TestSettingConversion::switchValue()
{
    QFETCH(QString, text);
    QFETCH(bool, on);
    QCOMPARE(SettingsConversion::switchValue(text), on);
}

void TestSettingConversion::switchTextReadsBack()
{
    // The written forms are part of the store's format.
    QCOMPARE(SettingsConversion::switchText(true), u"Oui"_s);
    // The literals pin the spelling; the round trip below would also pass if both functions
    // changed together.
    QCOMPARE(SettingsConversion::switchText(false), u"Non"_s);
    QVERIFY(SettingsConversion::switchValue(SettingsConversion::switchText(true)));
    QVERIFY(!SettingsConversion::switchValue(SettingsConversion::switchText(false)));
}

void TestSettingConversion::number_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converts");
    // Filled with 0 and not compared in rows that do not convert.
    QTest::addColumn<int>("expected");

    // The name is passed as an argument because addRow() takes a printf format first.
    const auto yes = [](const char *name, const QString &text, int value) {
        QTest::addRow("%s", name) << text << true << value;
    };
    const auto no = [](const char *name, const QString &text) {
        QTest::addRow("%s", name) << text << false << 0;
    };

    yes("zero", u"0"_s, 0);
    yes("plain", u"60"_s, 60);
    yes("leading zeros", u"007"_s, 7);
    yes("plus sign", u"+3"_s, 3);
    yes("minus sign", u"-5"_s, -5);
    yes("minus zero", u"-0"_s, 0);
    yes("spaces around", u" 7 "_s, 7);
    yes("tabs around", u"\t7\t"_s, 7);
    yes("blanks before the sign", u"  -12"_s, -12);

    // Rounding goes to the nearest whole number and a tie goes to the even one: 2.5 gives 2, but
    // 1.5 gives 2 and 3.5 gives 4.
    yes("below half", u"2.4"_s, 2);
    yes("above half", u"2.6"_s, 3);
    yes("half to even, down", u"2.5"_s, 2);
    yes("half to even, up", u"3.5"_s, 4);
    yes("half of zero", u"0.5"_s, 0);
    yes("one and a half", u"1.5"_s, 2);
    yes("negative half, down", u"-2.5"_s, -2);
    yes("negative half, up", u"-3.5"_s, -4);
    yes("negative below half", u"-0.4"_s, 0);
    // A double cannot hold this many digits and would read exactly 2.5, a tie that gives 2. The
    // expected 3 therefore requires looking at the digits themselves.
    yes("just above half", u"2.5000000000000000000001"_s, 3);
    yes("just below half", u"2.4999999999999999999999"_s, 2);
    yes("half with trailing zeros", u"2.50000"_s, 2);
    yes("nothing after the point", u"5."_s, 5);
    yes("nothing before the point", u".5"_s, 0);
    yes("nothing before the point, above half", u".6"_s, 1);
    // The value has to fit, not the number of digits.
    yes("many leading zeros", u"000000000000000000000000001"_s, 1);

    // The range is that of qint16 and applies after rounding: 32767.4 becomes 32767 and fits,
    // while 32767.5 ties to the even 32768 and is refused. On the negative side -32768.5 ties to
    // -32768 and still fits.
    yes("largest", u"32767"_s, 32767);
    yes("smallest", u"-32768"_s, -32768);
    yes("rounds down to the largest", u"32767.4"_s, 32767);
    yes("half rounds to the even smallest", u"-32768.5"_s, -32768);
    yes("half rounds down to even", u"32766.5"_s, 32766);
    no("just too large", u"32768"_s);
    no("just too small", u"-32769"_s);
    no("rounds past the largest", u"32767.5"_s);
    no("rounds past the smallest", u"-32768.6"_s);
    no("far too many digits", u"99999999999999999999999"_s);
    no("2^32 + 5, which wraps to 5 in 32 bits", u"4294967301"_s);

    // At least one digit is required: "5." and ".5" convert above, a lone point does not.
    no("empty", QString());
    no("blanks only", u" \t "_s);
    no("sign alone", u"-"_s);
    no("plus alone", u"+"_s);
    no("point alone", u"."_s);
    no("sign and point", u"-."_s);
    no("letters", u"abc"_s);
    no("trailing letters", u"12abc"_s);
    // General number parsers accept some of these forms; the store's format is a sign, digits and
    // one point.
    no("exponent", u"1e2"_s);
    no("hexadecimal", u"0x10"_s);
    no("comma as decimal point", u"2,5"_s);
    no("two points", u"1.2.3"_s);
    no("blank inside", u"1 000"_s);
    no("blank after the sign", u"- 3"_s);
    no("two signs", u"+-3"_s);
    // Surrounding blanks are limited to space and tab, so a line break or a no-break space makes
    // the text invalid.
    no("line break around", u"\n7\n"_s);
    no("no-break space around", u"\u00a07"_s);
    // Digits are ASCII 0 to 9; a test for Unicode digits would let these through.
    no("Arabic-Indic digits", u"\u0661\u0662"_s);
    no("full-width digits", u"\uff11\uff12"_s);
    no("Unicode minus", u"\u22123"_s);
}

void TestSettingConversion::number()
{
    QFETCH(QString, text);
    QFETCH(bool, converts);
    QFETCH(int, expected);

    const std::optional<qint16> n = SettingsConversion::number(text);
    // A failing QCOMPARE returns from the test, so the value below is not read from an empty
    // optional.
    QCOMPARE(n.has_value(), converts);
    if (converts)
        QCOMPARE(int(*n), expected);
}

void TestSettingConversion::numberIgnoresLocale()
{
    // A French locale reads "2,5" as a number and groups thousands with
    // blanks; neither may leak into the store's conversion.
    const QLocale previous;
    // Qt and the C library keep separate locales, and a conversion could depend on either, so both
    // are switched.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    std::setlocale(LC_ALL, "fr_FR.UTF-8");

    const std::optional<qint16> comma = SettingsConversion::number(u"2,5"_s);
    const std::optional<qint16> point = SettingsConversion::number(u"2.5"_s);
    // U+202F is the blank French puts between thousands; a locale-aware reading would give 1000.
    const std::optional<qint16> grouped = SettingsConversion::number(u"1\u202f000"_s);

    // Both locales are put back before the first check, because a failing check returns at once
    // and would leave the French ones to later tests.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(previous);

    QVERIFY(!comma);
    QCOMPARE(point, std::optional<qint16>(2));
    QVERIFY(!grouped);
}

void TestSettingConversion::keyDefaultsReadInTheirOwnForm()
{
    // A default that did not read in its own form would turn "absent" into
    // "off" or into an out-of-range fallback.
    QStringList names;
    for (const SettingKey &key : SettingKeys::all) {
        const QString name = key.nameString();
        // Two keys under one name would overwrite each other's value in the file.
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.append(name);
        switch (key.form) {
        case SettingForm::Number: {
            const std::optional<qint16> n = SettingsConversion::number(key.defaultString());
            // n is tested first, so a default that is no number fails here instead of being
            // dereferenced.
            QVERIFY2(n && *n >= key.minimum && *n <= key.maximum, qPrintable(name));
            break;
        }
        case SettingForm::Switch:
            // Compared as text, because switchValue() reads any misspelling as off and would hide
            // it.
            QVERIFY2(key.defaultText == u"Oui" || key.defaultText == u"Non", qPrintable(name));
            break;
        // Any text is a valid default here, so there is nothing to check.
        case SettingForm::Text:
            break;
        }
    }
}

// The conversions need no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSettingConversion)
#include "tst_settingconversion.moc"
