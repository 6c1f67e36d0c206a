// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/details/PlainTrack.h"

#include "listing/details/FrameScan.h"

#include <QStringView>

#include <cstring>

namespace {

// Fills in a track's artist, title, album, duration and bit rate from the first and last bytes of
// its file, already in memory, and gives up with false on any file not of a plain shape. read()
// looks at the tail for tags at the end, walks the ID3v2 frames at the head, lets ID3v1 fill the
// texts still empty, then takes the length from the counting header in the first audio frame. Each
// helper checks its bounds or form before it hands on a value, and a false from one ends the whole
// read, by which time some of the result may already be written.
quint32 bigEndian(const uchar *b)
{
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
}

void appendValue(QString &out, QString value)
{
    // A UTF-16 value of a byte order mark alone decodes to nothing, and would otherwise leave a
    // separator with no text beside it.
    if (value.isEmpty())
        return;
    PlainTrack::blankControls(value);
    if (!out.isEmpty())
        out += QStringLiteral(" / ");
    out += value;
}

// One value of a UTF-16 text with its byte order mark; false where it has none
// or does not decode.
bool utf16Value(QByteArrayView bytes, QString *out)
{
    // The least size also keeps the count of characters below from going negative: the mark takes
    // one unit, so 6 bytes give 2 characters.
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return false;
    const uchar *b = reinterpret_cast<const uchar *>(bytes.data());
    const bool little = b[0] == 0xFF && b[1] == 0xFE;
    if (!little && !(b[0] == 0xFE && b[1] == 0xFF))
        return false;
    QString text(bytes.size() / 2 - 1, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar *u = b + 2 + 2 * i;
        text[i] = QChar(char16_t(little ? u[0] | (u[1] << 8) : (u[0] << 8) | u[1]));
    }
    // A surrogate without its other half is refused, before anything is written to out.
    if (!QStringView(text).isValidUtf16())
        return false;
    *out = text;
    return true;
}

// The values of a text frame's body, as TagLib splits them: the encoding
// byte, then the values apart by a NUL of the encoding, trailing NULs off,
// empty values left out. False for an encoding or text TagLib would read
// otherwise.
bool frameText(QByteArrayView data, QString *out)
{
    out->clear();
    // An encoding byte alone is an empty text, not a failure.
    if (data.size() < 2)
        return true;
    const uchar encoding = uchar(data[0]);
    if (encoding != 0 && encoding != 1 && encoding != 3)
        return false;
    const qsizetype align = encoding == 1 ? 2 : 1;
    // Counted without the encoding byte, so data[length] is the last byte of the text.
    qsizetype length = data.size() - 1;
    while (length > 0 && data[length] == 0)
        --length;
    // In little-endian text the last character's high byte may be a zero taken off above: FF FE 41
    // 00 00 00 is cut to 3 bytes, and goes back to 4 to keep the "A" whole.
    while (length % align != 0)
        ++length;
    const QByteArrayView body = data.sliced(1, length);
    qsizetype from = 0;
    // Runs up to the size itself, so that the last value, with no NUL after it, is ended too.
    // Steps of align keep two zero bytes of neighbouring UTF-16 units from passing for a
    // separator.
    for (qsizetype i = 0; i <= body.size(); i += align) {
        const bool ends = i == body.size() || (body[i] == 0 && (align == 1 || body[i + 1] == 0));
        if (!ends)
            continue;
        const QByteArrayView value = body.sliced(from, i - from);
        from = i + align;
        if (value.isEmpty())
            continue;
        QString text;
        if (encoding == 0) {
            text = QString::fromLatin1(value);
        } else if (encoding == 3) {
            if (!value.isValidUtf8())
                return false;
            text = QString::fromUtf8(value);
        } else if (!utf16Value(value, &text)) {
            // Each UTF-16 value needs a mark of its own: one without it fails the whole frame.
            return false;
        }
        appendValue(*out, text);
    }
    return true;
}

// The three texts of an ID3v2.3 or 2.4 tag of size bytes after its header;
// false for anything TagLib would read otherwise.
bool readId3v2(const uchar *tag, qint64 size, int version, PlainTrack *out)
{
    // The first frame of each id counts, even when its text is empty; later ones are stepped over.
    bool seen[3] = {};
    QString *texts[3] = {&out->artist, &out->title, &out->album};
    static const char *const ids[3] = {"TPE1", "TIT2", "TALB"};
    for (qint64 at = 0; at + 10 <= size;) {
        const uchar *frame = tag + at;
        if (frame[0] == 0)
            break; // padding
        for (int i = 0; i < 4; ++i) {
            if (!((frame[i] >= 'A' && frame[i] <= 'Z') || (frame[i] >= '0' && frame[i] <= '9')))
                return false;
        }
        // Version 2.3 has a plain 32-bit size, version 2.4 seven bits to a byte: 00 00 02 01 is
        // 513 in the first and 257 in the second.
        qint64 length = bigEndian(frame + 4);
        if (version == 4) {
            if ((frame[4] | frame[5] | frame[6] | frame[7]) & 0x80)
                return false;
            length = (qint64(frame[4]) << 21) | (qint64(frame[5]) << 14) | (qint64(frame[6]) << 7)
                | frame[7];
        }
        // Keeps the body inside the tag before it is read.
        if (length == 0 || at + 10 + length > size)
            return false;
        for (int k = 0; k < 3; ++k) {
            if (seen[k] || std::memcmp(frame, ids[k], 4) != 0)
                continue;
            seen[k] = true;
            // Flags may mean a body that is compressed or otherwise changed. They matter only for
            // the three texts: other frames are skipped by their length.
            if (frame[8] != 0 || frame[9] != 0
                || !frameText(QByteArrayView(frame + 10, length), texts[k]))
                return false;
        }
        at += 10 + length;
    }
    return true;
}

// An ID3v1 field: Latin-1 up to its first NUL, blanks off both ends.
QString id3v1Field(const uchar *field, int size)
{
    int end = 0;
    while (end < size && field[end] != 0)
        ++end;
    const auto blank = [](uchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    int begin = 0;
    while (begin < end && blank(field[begin]))
        ++begin;
    while (end > begin && blank(field[end - 1]))
        --end;
    QString text = QString::fromLatin1(reinterpret_cast<const char *>(field) + begin, end - begin);
    PlainTrack::blankControls(text);
    return text;
}

// Gives the header's 32 bits as well as its fields, for two headers to be compared by mask; false
// where the four bytes are not all in head.
bool frameAt(QByteArrayView head, qint64 at, quint32 *raw, FrameHeader *header)
{
    if (at + 4 > head.size())
        return false;
    const uchar *b = reinterpret_cast<const uchar *>(head.data()) + at;
    *raw = bigEndian(b);
    return header->parse(b);
}

// Where TagLib finds a counting header in the first frame: its frames and bytes.
bool countingHeader(QByteArrayView frame, quint32 *frames, quint32 *bytes)
{
    const uchar *b = reinterpret_cast<const uchar *>(frame.data());
    qsizetype at = frame.indexOf("Xing");
    if (at < 0)
        at = frame.indexOf("Info");
    if (at >= 0) {
        // The two low flag bits say that the frame count and the byte count are both there;
        // without either, the fields after the flags would be something else.
        if (frame.size() < at + 16 || (b[at + 7] & 0x03) != 0x03)
            return false;
        *frames = bigEndian(b + at + 8);
        *bytes = bigEndian(b + at + 12);
    } else {
        at = frame.indexOf("VBRI");
        if (at < 0 || frame.size() < at + 32)
            return false;
        *bytes = bigEndian(b + at + 10);
        *frames = bigEndian(b + at + 14);
    }
    // A count of zero frames would make the duration zero, by which read() divides.
    return *frames > 0 && *bytes > 0;
}

} // namespace

// Each control character becomes one space, line breaks and tabs included, so the text keeps its
// length.
void PlainTrack::blankControls(QString &text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = u' ';
    }
}

bool PlainTrack::read(QByteArrayView head, QByteArrayView tail, qint64 fileSize, PlainTrack *out)
{
    const uchar *h = reinterpret_cast<const uchar *>(head.data());
    const uchar *t = reinterpret_cast<const uchar *>(tail.data());
    // The tail must reach back 160 bytes: a 128-byte ID3v1 tag and the 32-byte APE footer that may
    // come before it.
    if (head.size() < 10 || tail.size() < 160 || tail.size() > fileSize)
        return false;
    // The end: no APE tag, before it an ID3v1 tag or none.
    const uchar *last = t + tail.size() - 128;
    const bool id3v1 = std::memcmp(last, "TAG", 3) == 0;
    if (std::memcmp(t + tail.size() - 32, "APETAGEX", 8) == 0
        || std::memcmp(t + tail.size() - 160, "APETAGEX", 8) == 0)
        return false;

    *out = PlainTrack();
    qint64 tagEnd = 0;
    if (std::memcmp(h, "ID3", 3) == 0) {
        const int version = h[3];
        if ((version != 3 && version != 4) || h[5] != 0 || ((h[6] | h[7] | h[8] | h[9]) & 0x80))
            return false;
        // Seven bits to a byte, without the 10 bytes of the header: 00 00 10 00 is 2048, so the
        // tag ends at 2058.
        const qint64 size
            = (qint64(h[6]) << 21) | (qint64(h[7]) << 14) | (qint64(h[8]) << 7) | h[9];
        tagEnd = 10 + size;
        if (tagEnd + 4 > head.size() || !readId3v2(h + 10, size, version, out))
            return false;
    }
    if (id3v1) {
        const QString fields[3] = {id3v1Field(last + 33, 30), id3v1Field(last + 3, 30),
                                   id3v1Field(last + 63, 30)};
        QString *texts[3] = {&out->artist, &out->title, &out->album};
        for (int k = 0; k < 3; ++k) {
            // ID3v2 texts win; ID3v1 fields hold 30 bytes at most and may be cut short.
            if (texts[k]->isEmpty())
                *texts[k] = fields[k];
        }
    }

    // The first frame right after the tag, a frame of the same stream after
    // it, as TagLib takes a frame: layer III only, no emphasis.
    quint32 raw = 0, nextRaw = 0;
    FrameHeader first, next;
    // The mask compares sync, version, layer and sample rate; bit rate, padding and channel mode
    // may differ from frame to frame.
    if (!frameAt(head, tagEnd, &raw, &first) || first.layer != 3 || (raw & 0x3) != 0
        || !frameAt(head, tagEnd + first.length, &nextRaw, &next)
        || (raw & 0xFFFE0C00) != (nextRaw & 0xFFFE0C00))
        return false;
    quint32 frames = 0;
    if (!countingHeader(head.sliced(tagEnd, std::min<qint64>(first.length, head.size() - tagEnd)),
                        &frames, &out->countedBytes)
        || tagEnd + first.length > head.size())
        return false;
    // 1000 frames of 1152 samples at 44100 Hz last 26122.4 ms; with 418000 bytes counted, bits
    // over milliseconds give 128 kb/s.
    const double length = first.samples * 1000.0 / first.sampleRate * frames;
    out->durationMs = qint64(length + 0.5);
    out->bitRate = int(out->countedBytes * 8.0 / length + 0.5);
    out->frameBitRate = first.bitRate;
    out->infoHeader = head.sliced(tagEnd, std::min<qint64>(64, head.size() - tagEnd)).indexOf("Info") >= 0;
    out->firstFrame = tagEnd;
    // An ID3v1 tag is no part of the stream.
    out->streamEnd = fileSize - (id3v1 ? 128 : 0);
    return true;
}
