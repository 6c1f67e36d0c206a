// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/names/DiskName.h"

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
    // Eight bytes at a time: every name of every folder read is tested.
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    quint64 seen = 0;
    for (; left >= 8; p += 8, left -= 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        seen |= word;
    }
    for (; left > 0; ++p, --left)
        seen |= uchar(*p);
    return (seen & 0x8080808080808080ULL) == 0;
}

bool isUtf8(QByteArrayView bytes)
{
    // Qt's check refuses exactly what its decoder would replace.
    return bytes.isValidUtf8();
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
