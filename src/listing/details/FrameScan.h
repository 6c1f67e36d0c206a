// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// One MPEG audio frame header (layers I to III, MPEG 1, 2 and 2.5), read
// from its four bytes.
struct FrameHeader
{
    int version = 0; // 1 MPEG 1, 2 MPEG 2, 25 MPEG 2.5
    int layer = 0;
    int bitRate = 0; // kb/s; a free-format frame is not taken
    int sampleRate = 0;
    int samples = 0; // per frame
    int length = 0; // bytes, header included

    // False where the bytes are no frame header.
    bool parse(const uchar bytes[4]);
    // A frame of the same stream: version, layer and sample rate agree.
    bool sameStream(const FrameHeader &other) const
    {
        return version == other.version && layer == other.layer
            && sampleRate == other.sampleRate;
    }
};

// Finds out how long a stream is from its frame headers alone, read by
// seeking from one to the next: no audio is read but the few bytes at the
// places where a header is looked for. The stream is in the bytes of fd
// from begin (its first frame) to end (before any tags at its end).
class FrameScan final
{
public:
    FrameScan(int fd, qint64 begin, qint64 end);

    // Whether the stream keeps the first frame's rate: frames are looked
    // for at a few places through it, and each must have that rate.
    bool constantRate();
    // A valid stream of frames at offset, or within a few bytes after it.
    bool framesNear(qint64 offset);

    struct Count
    {
        qint64 frames = 0;
        qint64 durationMs = 0;
        qint64 bytes = 0; // of the frames counted
        int bitRate() const { return durationMs > 0 ? int((bytes * 8 + durationMs / 2) / durationMs) : 0; }
    };
    // Every frame from begin to end, header to header; where bytes come
    // that are no frame (a tag between joined files, damage), the next
    // frame of the stream is looked for after them.
    Count count();

private:
    bool firstKnown();
    bool headerAt(qint64 offset, FrameHeader *header) const;
    // The first offset from `from` on, within a window of bytes read, where
    // a frame of the stream begins and the next one follows it; -1 if none.
    qint64 findFrame(qint64 from, qint64 window) const;
    // An ID3v2 tag at offset: its length, else 0.
    qint64 tagAt(qint64 offset) const;

    const int m_fd;
    const qint64 m_begin;
    const qint64 m_end;
    FrameHeader m_first;
    bool m_firstRead = false;
    bool m_valid = false;
};
