// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/DiskName.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

DiskName DiskName::fromBytes(const QByteArray &bytes)
{
    return DiskName {bytes, DiskNames::toText(bytes)};
}

DiskName DiskName::fromText(const QString &text)
{
    return DiskName {DiskNames::fromText(text), text};
}

namespace DiskNames {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

} // namespace

QString toText(const QByteArray &bytes)
{
    // Plain ASCII, as most names are: no decoder needed for it.
    if (!bytes.isEmpty() && isAscii(bytes))
        return QString::fromLatin1(bytes);
    // The system's 8-bit encoding (UTF-8 here). QString::fromLocal8Bit()
    // drops a byte order mark at the start, which is a character of the
    // name like any other. Stateless: one decoder per thread serves all.
    thread_local QStringDecoder decoder(QStringConverter::System,
                                        QStringConverter::Flag::ConvertInitialBom
                                            | QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
}

int utf8SequenceLength(const uchar *data, qsizetype left)
{
    const uchar lead = data[0];
    if (lead < 0x80)
        return 1;
    // The bounds of the second byte shut out overlong forms, surrogates
    // and what lies past U+10FFFF.
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < length || data[1] < low || data[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if ((data[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

bool isUtf8(QByteArrayView bytes)
{
    const auto *at = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = at + bytes.size();
    while (at < end) {
        // ASCII, as most of a name is, eight bytes at a time.
        if (end - at >= 8) {
            quint64 word;
            std::memcpy(&word, at, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const int length = utf8SequenceLength(at, end - at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

QByteArray fromText(const QString &text)
{
    return text.toLocal8Bit();
}

QString printable(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isControl(c.unicode()); }))
        return text;
    static const char16_t hex[] = u"0123456789abcdef";
    QString out;
    out.reserve(text.size() + 12);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u)) {
            out += c;
            continue;
        }
        out += u"\\x";
        out += QChar(hex[u >> 4]);
        out += QChar(hex[u & 0xf]);
    }
    return out;
}

} // namespace DiskNames
