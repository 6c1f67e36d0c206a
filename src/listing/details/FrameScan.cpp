// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/details/FrameScan.h"

#include <unistd.h>

#include <algorithm>

namespace {

// kb/s by bit rate index (1 to 14): MPEG 1 layers I, II, III; MPEG 2 and
// 2.5 layer I, then layers II and III.
constexpr int bitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int sampleRates[3] = {44100, 48000, 32000};

// Bytes read where a frame is looked for: a frame is at most some 2.9 kB,
// so a window holds a frame's start and the next one's header.
constexpr qint64 windowBytes = 4096;
// Places through the stream where its rate is looked at, and frames read
// at each.
constexpr int ratePlaces = 5;
constexpr int framesPerPlace = 3;

bool readAt(int fd, qint64 offset, uchar *out, qint64 length)
{
    qint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, out + got, size_t(length - got), off_t(offset + got));
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

} // namespace

bool FrameHeader::parse(const uchar b[4])
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int rateIndex = b[2] >> 4;
    const int sampleIndex = (b[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;
    version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    layer = 4 - layerBits;
    const int table = version == 1 ? layer - 1 : layer == 1 ? 3 : 4;
    bitRate = bitRates[table][rateIndex];
    sampleRate = sampleRates[sampleIndex] / (version == 1 ? 1 : version == 2 ? 2 : 4);
    const int padding = (b[2] >> 1) & 1;
    if (layer == 1) {
        samples = 384;
        length = (12 * bitRate * 1000 / sampleRate + padding) * 4;
    } else {
        samples = layer == 3 && version != 1 ? 576 : 1152;
        length = samples / 8 * bitRate * 1000 / sampleRate + padding;
    }
    return length > 4;
}

FrameScan::FrameScan(int fd, qint64 begin, qint64 end)
    : m_fd(fd)
    , m_begin(begin)
    , m_end(end)
{}

bool FrameScan::firstKnown()
{
    // Read when first needed: most tracks have a header that counts their
    // frames, and are never scanned.
    if (!m_firstRead) {
        m_firstRead = true;
        m_valid = headerAt(m_begin, &m_first);
    }
    return m_valid;
}

bool FrameScan::headerAt(qint64 offset, FrameHeader *header) const
{
    uchar bytes[4];
    return offset >= 0 && offset + 4 <= m_end && readAt(m_fd, offset, bytes, 4)
        && header->parse(bytes);
}

qint64 FrameScan::tagAt(qint64 offset) const
{
    uchar b[10];
    if (offset + 10 > m_end || !readAt(m_fd, offset, b, 10) || b[0] != 'I' || b[1] != 'D'
        || b[2] != '3' || ((b[6] | b[7] | b[8] | b[9]) & 0x80))
        return 0;
    const qint64 size = (qint64(b[6]) << 21) | (qint64(b[7]) << 14) | (qint64(b[8]) << 7) | b[9];
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

qint64 FrameScan::findFrame(qint64 from, qint64 window) const
{
    uchar bytes[windowBytes];
    for (qint64 start = from; start + 4 <= m_end && start < from + window;) {
        const qint64 length = std::min({windowBytes, m_end - start, from + window - start + 3});
        if (length < 4 || !readAt(m_fd, start, bytes, length))
            return -1;
        for (qint64 i = 0; i + 4 <= length; ++i) {
            FrameHeader header;
            if (bytes[i] != 0xFF || !header.parse(bytes + i))
                continue;
            // A frame is taken where the next one follows it, or where the
            // stream ends with it: a sync pattern alone is often in audio.
            const qint64 next = start + i + header.length;
            FrameHeader following;
            if (next == m_end || (headerAt(next, &following) && following.sameStream(header)))
                return start + i;
        }
        start += length - 3;
    }
    return -1;
}

bool FrameScan::framesNear(qint64 offset)
{
    if (const qint64 tag = tagAt(offset))
        offset += tag;
    const qint64 at = findFrame(offset, windowBytes);
    return at >= 0 && at < offset + 64;
}

bool FrameScan::constantRate()
{
    if (!firstKnown())
        return false;
    for (int place = 1; place <= ratePlaces; ++place) {
        qint64 at = findFrame(m_begin + (m_end - m_begin) * place / (ratePlaces + 1), windowBytes);
        if (at < 0)
            return false;
        FrameHeader header;
        for (int i = 0; i < framesPerPlace && headerAt(at, &header); ++i) {
            if (header.bitRate != m_first.bitRate || !header.sameStream(m_first))
                return false;
            at += header.length;
        }
    }
    return true;
}

FrameScan::Count FrameScan::count()
{
    Count out;
    qint64 nanoseconds = 0;
    FrameHeader previous;
    bool inStream = false;
    qint64 at = m_begin;
    while (at + 4 <= m_end) {
        FrameHeader header;
        if (headerAt(at, &header) && (!inStream || header.sameStream(previous))
            && at + header.length <= m_end) {
            ++out.frames;
            out.bytes += header.length;
            nanoseconds += qint64(header.samples) * 1'000'000'000 / header.sampleRate;
            at += header.length;
            previous = header;
            inStream = true;
            continue;
        }
        if (const qint64 tag = tagAt(at)) {
            at += tag;
            continue;
        }
        // From at itself: a frame of another stream may begin there.
        at = findFrame(at, m_end);
        if (at < 0)
            break;
        inStream = false;
    }
    out.durationMs = (nanoseconds + 500'000) / 1'000'000;
    return out;
}
