// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/details/TrackDetails.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>
#include <taglib/tag.h>
#include <taglib/taglib.h>
#include <taglib/tiostream.h>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// TagLib 2 counts a stream's offsets and lengths in 64 bits, and takes the
// frame factory of an MPEG file last. TagLib 1 counts where a block is
// changed without a sign.
#if TAGLIB_MAJOR_VERSION >= 2
using StreamOffset = TagLib::offset_t;
using BlockLength = size_t;
using BlockStart = TagLib::offset_t;
#else
using StreamOffset = long;
using BlockLength = unsigned long;
using BlockStart = unsigned long;
#endif

// A track as TagLib reads it, from two reads: its first 64 KiB (an ID3v2
// tag, the first frame and its Xing or Info header) and its last 4 KiB (an
// ID3v1 or APE tag, the last frames). TagLib's own file stream seeks and
// reads a few hundred bytes at a time, a dozen system calls for each track;
// anything outside the two blocks (a large tag) is still read from the file.
class TrackStream final : public TagLib::IOStream
{
public:
    static constexpr qint64 headBytes = 64 * 1024;
    static constexpr qint64 tailBytes = 4 * 1024;

    explicit TrackStream(const QByteArray &nativePath)
        : m_name(nativePath)
        , m_fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            closeFile();
            return;
        }
        m_length = qint64(st.st_size);
        m_head = readAt(0, std::min(m_length, headBytes));
        m_tailStart = std::max(qint64(m_head.size()), m_length - tailBytes);
        if (m_tailStart < m_length)
            m_tail = readAt(m_tailStart, m_length - m_tailStart);
    }
    ~TrackStream() override { closeFile(); }

    TrackStream(const TrackStream &) = delete;
    TrackStream &operator=(const TrackStream &) = delete;

    TagLib::FileName name() const override { return m_name.constData(); }
    TagLib::ByteVector readBlock(BlockLength length) override
    {
        const qint64 wanted = std::min(qint64(length), std::max(qint64(0), m_length - m_position));
        TagLib::ByteVector out;
        if (wanted <= 0 || m_fd < 0)
            return out;
        const qint64 end = m_position + wanted;
        if (end <= qint64(m_head.size()))
            out = m_head.mid(uint(m_position), uint(wanted));
        else if (m_position >= m_tailStart && end <= m_tailStart + qint64(m_tail.size()))
            out = m_tail.mid(uint(m_position - m_tailStart), uint(wanted));
        else
            out = readAt(m_position, wanted);
        m_position += out.size();
        return out;
    }
    // Read only: a track is never changed.
    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, BlockStart, BlockLength) override {}
    void removeBlock(BlockStart, BlockLength) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return m_fd >= 0; }
    void seek(StreamOffset offset, Position from) override
    {
        const qint64 base = from == Beginning ? 0 : from == Current ? m_position : m_length;
        m_position = std::max(qint64(0), base + qint64(offset));
    }
    StreamOffset tell() const override { return StreamOffset(m_position); }
    StreamOffset length() override { return StreamOffset(m_length); }
    void truncate(StreamOffset) override {}

private:
    TagLib::ByteVector readAt(qint64 offset, qint64 length) const
    {
        TagLib::ByteVector out(uint(length), char(0));
        qint64 got = 0;
        while (got < length) {
            const ssize_t n
                = ::pread(m_fd, out.data() + got, size_t(length - got), off_t(offset + got));
            if (n <= 0)
                break;
            got += n;
        }
        out.resize(uint(got));
        return out;
    }
    void closeFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    const QByteArray m_name;
    int m_fd = -1;
    qint64 m_length = 0;
    qint64 m_position = 0;
    TagLib::ByteVector m_head;
    qint64 m_tailStart = 0;
    TagLib::ByteVector m_tail;
};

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

    TrackStream stream(nativePath);
    if (!stream.isOpen())
        return info;
#if TAGLIB_MAJOR_VERSION >= 2
    TagLib::MPEG::File file(&stream, true, TagLib::AudioProperties::Fast,
                            TagLib::ID3v2::FrameFactory::instance());
#else
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true,
                            TagLib::AudioProperties::Fast);
#endif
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

    const StreamOffset first = file.firstFrameOffset();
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
