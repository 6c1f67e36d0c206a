// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include <QString>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>

using namespace Qt::StringLiterals;

// The conversions of stored texts: "Oui"/"Non" switches and decimal numbers
// rounded half to even into 16 bits. Whatever a hand edit left in the store,
// they answer, and they answer what the C library's own decimal reading
// answers where it is exact enough to tell.
//
// Input: one byte of mode, then the text (UTF-8, or raw UTF-16 in mode 1),
// or in mode 2 a 16-bit number and the decorations around its decimal text.

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// What strtold and round-half-even make of a plain decimal text. Known only
// when it has few enough digits that a long double holds it closely: at
// most six before the point (leading zeros aside) and twelve after.
struct Reference
{
    bool known = false;
    std::optional<qint16> value; // empty: refused
};

Reference reference(const std::string &ascii)
{
    static const std::regex form("[ \t]*([+-]?)0*([0-9]*)(\\.([0-9]*))?[ \t]*");
    std::smatch m;
    if (!std::regex_match(ascii, m, form))
        return {true, std::nullopt};
    const std::string whole = m[2];
    const std::string fraction = m[4];
    if (ascii.find_first_of("0123456789") == std::string::npos)
        return {true, std::nullopt};
    if (whole.size() > 6 || fraction.size() > 12)
        return {};
    const std::string plain = (whole.empty() ? std::string("0") : whole) + "." + fraction + "0";
    const long double value
        = std::nearbyintl(std::strtold(plain.c_str(), nullptr)) * (m[1] == "-" ? -1 : 1);
    if (value < -32768 || value > 32767)
        return {true, std::nullopt};
    return {true, qint16(value)};
}

void checkText(const QString &text)
{
    require(SettingsConversion::switchValue(text) == (text == u"Oui"_s));
    const std::optional<qint16> n = SettingsConversion::number(text);

    // Blanks around it and zeros after a point change nothing.
    require(SettingsConversion::number(u" \t"_s + text + u"\t "_s) == n);
    const bool anyDigit
        = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (anyDigit && text.contains(u'.') && !text.endsWith(u' ') && !text.endsWith(u'\t'))
        require(SettingsConversion::number(text + u'0') == n);

    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80 && c.unicode() != 0;
    if (!ascii) {
        // Only ASCII digits, signs, points and blanks make a number.
        bool other = false;
        for (const QChar c : text)
            other = other || !QStringView(u"0123456789+-. \t").contains(c);
        require(!other || !n);
        return;
    }
    const Reference expected = reference(text.toStdString());
    if (expected.known)
        require(expected.value == n);
}

// The decimal text of every 16-bit number reads back as that number; a half
// goes to the even neighbour, anything past it away from zero.
void checkNumber(qint16 value, uint8_t decoration)
{
    QString digits = QString::number(qAbs(int(value)));
    if (decoration & 1)
        digits = u"00"_s + digits;
    const QString sign = value < 0 ? u"-"_s : ((decoration & 2) ? u"+"_s : QString());
    const QString blanks = (decoration & 4) ? u" \t"_s : QString();
    const QString text = blanks + sign + digits + blanks;
    require(SettingsConversion::number(text) == value);
    require(SettingsConversion::number(blanks + sign + digits + u".4999999999999999999999"_s)
            == value);

    const int magnitude = qAbs(int(value));
    const int even = magnitude % 2 == 0 ? magnitude : magnitude + 1;
    const auto inRange = [](int v) {
        return v >= -32768 && v <= 32767 ? std::optional<qint16>(qint16(v)) : std::nullopt;
    };
    const int direction = value < 0 ? -1 : 1;
    require(SettingsConversion::number(sign + digits + u".5"_s) == inRange(direction * even));
    require(SettingsConversion::number(sign + digits + u".50000"_s) == inRange(direction * even));
    require(SettingsConversion::number(sign + digits + u".5000000000000000000001"_s)
            == inRange(direction * (magnitude + 1)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool cLocale = std::setlocale(LC_NUMERIC, "C") != nullptr;
    require(cLocale);
    if (size == 0)
        return 0;
    const char *rest = reinterpret_cast<const char *>(data + 1);
    switch (data[0] % 3) {
    case 0:
        checkText(QString::fromUtf8(rest, qsizetype(size - 1)));
        break;
    case 1: {
        QString text(qsizetype((size - 1) / 2), Qt::Uninitialized);
        std::memcpy(text.data(), rest, size_t(text.size()) * 2);
        checkText(text);
        break;
    }
    default:
        if (size >= 4) {
            qint16 value;
            std::memcpy(&value, rest, 2);
            checkNumber(value, uint8_t(rest[2]));
        }
        break;
    }
    return 0;
}
