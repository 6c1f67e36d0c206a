// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// A track as nearly every encoder writes it, read from its first and last
// blocks with no object per tag frame: an ID3v2.3 or 2.4 tag at its start
// (or none), a layer III frame right after it whose Xing, Info or VBRI
// header counts the frames, an ID3v1 tag at its end or none, and no APE
// tag. Anything else (and anything odd in those) is left to TagLib, whose
// figures and texts these are, made the same way.
struct PlainTrack
{
    QString artist; // every value of the frame, " / " between them
    QString title;
    QString album;
    qint64 firstFrame = 0;
    qint64 streamEnd = 0; // before an ID3v1 tag
    qint64 durationMs = 0;
    int bitRate = 0; // kb/s: the counted bytes over the length
    int frameBitRate = 0; // the first frame's
    quint32 countedBytes = 0; // as the header gives them
    bool infoHeader = false; // "Info": a constant rate

    // head: the file's first bytes; tail: its last ones (all of it where
    // head holds the whole file). False where TagLib is to read the track.
    static bool read(QByteArrayView head, QByteArrayView tail, qint64 fileSize, PlainTrack *out);
    // A tag text as the list shows it: what would break a line of the list
    // or the playlist (tabs, line ends, other controls) becomes a space.
    static void blankControls(QString &text);
};
