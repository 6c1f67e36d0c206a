// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What the list shows of one track beside its name. A file whose audio could
// not be read (not an MP3, truncated, empty) still has its size and any tags.
struct TrackInfo
{
    qint64 size = 0; // bytes; -1 where the file could not be looked at
    bool audioRead = false; // false: duration and bit rate unknown
    qint64 durationMs = 0;
    int bitRate = 0; // kb/s, the average for a variable bit rate
    QString artist;
    QString title;
    QString album;

    // Whole seconds, rounded to the nearest: the playlist's and the list's figure.
    qint64 durationSeconds() const { return (durationMs + 500) / 1000; }
    bool hasTags() const { return !artist.isEmpty() || !title.isEmpty(); }

    friend bool operator==(const TrackInfo &a, const TrackInfo &b)
    {
        return a.size == b.size && a.audioRead == b.audioRead && a.durationMs == b.durationMs
            && a.bitRate == b.bitRate && a.artist == b.artist && a.title == b.title
            && a.album == b.album;
    }
};

// Reads a track's audio properties and its ID3v2, ID3v1 or APE tags with
// TagLib, in its fast mode: the frame headers at the start and the tags, not
// the whole stream. Where no header counts the frames and the rate is not
// the same throughout, or where frames follow those a header counts (files
// joined), the frames are counted from their headers.
class TrackDetails final
{
public:
    // The most bytes read at once from a track, outside its first and last
    // blocks: a tag claiming more (a cover picture takes a few megabytes)
    // is read that far, the rest skipped.
    static constexpr qint64 readMost = 16 * 1024 * 1024;

    // size is the file's size as the caller found it (stat).
    // Plainly: where the track is as nearly all are (see PlainTrack), without
    // TagLib; WithTagLib: by TagLib whatever it is, to hold the two readings
    // to the same figures.
    enum class Reader { Plainly, WithTagLib };
    static TrackInfo read(const QByteArray &nativePath, qint64 size,
                          Reader reader = Reader::Plainly);
};
