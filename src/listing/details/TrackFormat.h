// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/details/DetailsCache.h"
#include "listing/details/TrackDetails.h"

#include <QString>

struct MainFormState;

// The totals of a list's tracks.
struct TrackTotals
{
    qint64 tracks = 0;
    qint64 durationMs = 0; // of the tracks whose audio could be read
    qint64 size = 0;

    void add(const TrackInfo &info)
    {
        ++tracks;
        if (info.size > 0)
            size += info.size;
        if (info.audioRead)
            durationMs += info.durationMs;
    }
};

// The texts of a track's details in the list, in the state's language and mode.
namespace TrackFormat {

// What stands for a figure that could not be read.
inline constexpr QStringView unknown = u"\u2013";

// "m:ss", or "h:mm:ss" from an hour on.
QString duration(qint64 seconds);
// Decimal units, one decimal from a thousand bytes on: "512 B", "8.6 MB";
// in French "512 o", "8,6 Mo". A size below zero is not known: "\u2013".
QString size(qint64 bytes, bool french);
QString bitRate(int kbps);

// The text after a track's visible name: each figure after a TAB in text
// mode; in HTML one <small> element, tag texts escaped.
QString detailsSuffix(const MainFormState &state, const TrackInfo &info);

// What detailsSuffix() gives, as the bytes of the list, made without text:
// the threads that look tracks up make it for each track, ahead of the walk.
// Its fixed pieces are encoded once; a tag whose bytes are not already what
// the encoder makes of its text goes through the encoder, as its text would.
class SuffixBytes final
{
public:
    explicit SuffixBytes(const MainFormState &state);

    // The figures are info's; its tag texts are not read: artist and title
    // come in UTF-8.
    void append(QByteArray &out, const TrackInfo &info, QByteArrayView artist,
                QByteArrayView title) const;

private:
    // True where a tag's bytes are their own encoding in the list.
    bool copiesTag(QByteArrayView utf8) const;
    char *writeTag(char *out, QByteArrayView utf8) const;
    char *writeSize(char *out, qint64 bytes) const;
    void appendTag(QByteArray &out, QByteArrayView utf8) const;

    bool m_html = false;
    QByteArray m_unknown;
    QByteArray m_dot; // between the figures in HTML
    QByteArray m_dash; // between artist and title in HTML
    bool m_utf8 = false; // the list's bytes are UTF-8
    QByteArray m_point;
    qsizetype m_fixedMost = 0; // the most the suffix takes, its tags left out
    QByteArray m_units[7];
};

// The last piece before the footer: number of tracks, total duration, total size.
QString totalsPiece(const MainFormState &state, const TrackTotals &totals);

// The one warning about a details cache that could not serve.
QString cacheWarning(const MainFormState &state, const QString &cachePath,
                     const CacheTrouble &trouble);

// A file beside the list (playlist, index) that could not be written.
QString sidecarFailedMessage(const MainFormState &state, const QString &path,
                             const QString &reason);

// The link to the playlist at the top of an HTML page, in its language,
// made from the bytes that name the playlist, whatever their encoding.
QString playlistLinkPiece(const MainFormState &state, const QByteArray &playlistName);

} // namespace TrackFormat
