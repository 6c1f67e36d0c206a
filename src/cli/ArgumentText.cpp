// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ArgumentText.h"

#include <QStringDecoder>

namespace ArgumentText {

namespace {

// The 128 values stand one to one for the bytes 0x80 to 0xFF: byte 0xE9 becomes U+DCE9. Lower
// bytes need none, as each is valid UTF-8 by itself.
constexpr char16_t firstKept = 0xDC80;
constexpr char16_t lastKept = 0xDCFF;

bool isContinuation(uchar c, uchar low = 0x80, uchar high = 0xBF)
{
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence at data[0], 0 when none.
int sequenceLength(const uchar *data, qsizetype left)
{
    const uchar c = data[0];
    if (c < 0x80)
        return 1;
    int length = 0;
    // Only the second byte has a narrower range after some lead bytes: E0 and F0 would otherwise
    // allow overlong forms, ED surrogates and F4 code points past U+10FFFF.
    uchar low = 0x80;
    uchar high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length is compared first, so a sequence cut off by the end of the input is refused
    // without reading past it.
    if (left < length || !isContinuation(data[1], low, high))
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(data[i]))
            return 0;
    }
    return length;
}

// Well-formed UTF-8 as it is. QString::fromUtf8() drops a byte order mark
// at the start, and an argument's bytes must come back whole.
QString decoded(const char *data, qsizetype size)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom
                               | QStringConverter::Flag::Stateless);
    return decoder(QByteArrayView(data, size));
}

// A low surrogate after a high one is half of a real character, not a kept byte: U+1F4A9 is D83D
// DCA9, and DCA9 lies in the kept range.
bool isKept(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    return c >= firstKept && c <= lastKept && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

} // namespace

QString fromBytes(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype run = 0; // start of the valid bytes not yet decoded
    for (qsizetype i = 0; i < size;) {
        const int length = sequenceLength(data + i, size - i);
        if (length > 0) {
            i += length;
            continue;
        }
        out += decoded(bytes.constData() + run, i - run);
        out += QChar(char16_t(firstKept + (data[i] - 0x80)));
        // One byte is given up at a time, so a cut-off E2 82 becomes U+DCE2 U+DC82, and a valid
        // character right after a bad byte still decodes.
        run = ++i;
    }
    out += decoded(bytes.constData() + run, size - run);
    return out;
}

QByteArray toBytes(const QString &text)
{
    QByteArray out;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKept(text, i))
            continue;
        // The text between kept bytes is encoded in whole runs, because toUtf8() cannot give a
        // lone surrogate its byte back.
        out += QStringView(text).mid(run, i - run).toUtf8();
        out += char(0x80 + (text.at(i).unicode() - firstKept));
        run = i + 1;
    }
    out += QStringView(text).mid(run).toUtf8();
    return out;
}

QString shown(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Each unit is replaced by exactly one other, so positions in text and out stay the same.
        if (isKept(text, i))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace ArgumentText
