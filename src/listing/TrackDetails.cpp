// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/TrackDetails.h"

#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>
#include <taglib/tag.h>

namespace {

// Tags are data, shown as text: only characters that would break a line of
// the text list or of the playlist (tabs, line ends, other controls) become
// spaces.
QString tagText(const TagLib::String &text)
{
    QString out = QString::fromStdString(text.to8Bit(true));
    for (QChar &c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return out;
}

// The bytes of the stream itself, tags left out.
qint64 streamBytes(TagLib::MPEG::File &file, qint64 size)
{
    qint64 bytes = size - qint64(file.firstFrameOffset());
    if (file.hasID3v1Tag())
        bytes -= 128;
    return bytes;
}

// An "Info" header is what an encoder writes into a constant bit rate stream
// ("Xing" marks a variable one): the frame header's rate is then the
// stream's, where the average over the header's byte count is off by the
// header frame itself.
bool constantRateHeader(TagLib::MPEG::File &file)
{
    file.seek(file.firstFrameOffset());
    return file.readBlock(64).find("Info") >= 0;
}

} // namespace

TrackInfo TrackDetails::read(const QByteArray &nativePath, qint64 size)
{
    TrackInfo info;
    info.size = size;
    if (size == 0)
        return info;

    TagLib::MPEG::File file(nativePath.constData(), true, TagLib::AudioProperties::Fast);
    if (!file.isValid())
        return info;
    if (const TagLib::Tag *tag = file.tag()) {
        info.artist = tagText(tag->artist());
        info.title = tagText(tag->title());
        info.album = tagText(tag->album());
    }

    const TagLib::MPEG::Properties *properties = file.audioProperties();
    if (!properties || properties->lengthInMilliseconds() <= 0 || properties->bitrate() <= 0)
        return info;
    const qint64 durationMs = properties->lengthInMilliseconds();
    int bitRate = properties->bitrate();

    // A header that counts the stream's frames gives its length whatever is
    // left of it: a stream cut short holds fewer bytes than that length at
    // that rate. Five percent covers the rate's rounding to whole kb/s.
    const qint64 expected = qint64(bitRate) * 125 * durationMs / 1000;
    const qint64 present = streamBytes(file, size);
    if (present * 100 < expected * 95)
        return info;

    const long first = file.firstFrameOffset();
    if (first >= 0 && constantRateHeader(file)) {
        const TagLib::MPEG::Header header(&file, first, false);
        if (header.isValid() && header.bitrate() > 0)
            bitRate = header.bitrate();
    }
    info.audioRead = true;
    info.durationMs = durationMs;
    info.bitRate = bitRate;
    return info;
}
