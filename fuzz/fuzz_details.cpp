// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/details/TrackDetails.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

// A track's bytes, mutated from real MP3 files, through the details
// reader: its tags by TagLib, its length from the frame headers where no
// header counts them or frames run on past it. Nothing may crash or hang,
// a figure is never below zero, a length comes with a rate, and no tag
// text holds a character that would break a line of a list or playlist;
// where the track is read without TagLib, TagLib reads it the same.
//
// Input: the file's bytes.

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// One file per process, rewritten for each input: the reader reads files.
const QByteArray &trackPath()
{
    static const QByteArray path = [] {
        char name[] = "/tmp/fuzz_details-XXXXXX";
        const int fd = ::mkstemp(name);
        require(fd >= 0);
        ::close(fd);
        std::atexit([] { ::unlink(trackPath().constData()); });
        return QByteArray(name);
    }();
    return path;
}

void requirePlain(const QString &text)
{
    for (const QChar c : text)
        require(c.unicode() >= 0x20 && c.unicode() != 0x7F);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray &path = trackPath();
    FILE *file = std::fopen(path.constData(), "wb");
    require(file != nullptr);
    require(size == 0 || std::fwrite(data, 1, size, file) == size);
    require(std::fclose(file) == 0);

    const TrackInfo info = TrackDetails::read(path, qint64(size));
    require(info.size == qint64(size));
    require(info.durationMs >= 0 && info.bitRate >= 0);
    if (info.audioRead)
        require(info.durationMs > 0 && info.bitRate > 0);
    else
        require(info.durationMs == 0 && info.bitRate == 0);
    requirePlain(info.artist);
    requirePlain(info.title);
    requirePlain(info.album);
    require(info == TrackDetails::read(path, qint64(size), TrackDetails::Reader::WithTagLib));
    return 0;
}
