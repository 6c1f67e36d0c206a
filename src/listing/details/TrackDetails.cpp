// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/details/TrackDetails.h"

#include "listing/details/FrameScan.h"
#include "listing/details/PlainTrack.h"

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>
#include <taglib/tag.h>
#include <taglib/taglib.h>
#include <taglib/tiostream.h>
#include <taglib/xingheader.h>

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
        // Not blocking: a FIFO put in a track's place since its folder was
        // read would wait for a writer, for good.
        , m_fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            closeFile();
            return;
        }
        m_length = qint64(st.st_size);
        readInto(m_head, 0, std::min(m_length, headBytes));
        m_tailStart = std::max(qint64(m_head.size()), m_length - tailBytes);
        if (m_tailStart < m_length)
            readInto(m_tail, m_tailStart, m_length - m_tailStart);
        else
            m_tail.resize(0);
    }
    ~TrackStream() override { closeFile(); }

    TrackStream(const TrackStream &) = delete;
    TrackStream &operator=(const TrackStream &) = delete;

    TagLib::FileName name() const override { return m_name.constData(); }
    TagLib::ByteVector readBlock(BlockLength length) override
    {
        // A tag may claim far more bytes than any real one holds: what is
        // read at once is held to the cap, and the rest of such a tag is
        // left unread.
        const qint64 wanted = std::min({qint64(length), std::max(qint64(0), m_length - m_position),
                                        TrackDetails::readMost});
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
    int descriptor() const { return m_fd; }
    QByteArrayView head() const { return QByteArrayView(m_head.data(), m_head.size()); }
    // The file's last bytes, all of it where the head holds the whole file.
    QByteArrayView tail() const
    {
        return m_tail.isEmpty() ? head() : QByteArrayView(m_tail.data(), m_tail.size());
    }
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
        TagLib::ByteVector out;
        readInto(out, offset, length);
        return out;
    }
    void readInto(TagLib::ByteVector &out, qint64 offset, qint64 length) const
    {
        out.resize(uint(length));
        qint64 got = 0;
        while (got < length) {
            const ssize_t n
                = ::pread(m_fd, out.data() + got, size_t(length - got), off_t(offset + got));
            if (n <= 0)
                break;
            got += n;
        }
        out.resize(uint(got));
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
    // The two blocks, their room kept by the thread from track to track:
    // nothing of a track outlives its reading, so they are its alone then.
    static thread_local TagLib::ByteVector t_head;
    static thread_local TagLib::ByteVector t_tail;
    TagLib::ByteVector &m_head = t_head;
    qint64 m_tailStart = 0;
    TagLib::ByteVector &m_tail = t_tail;
};

thread_local TagLib::ByteVector TrackStream::t_head;
thread_local TagLib::ByteVector TrackStream::t_tail;

// Tags are data, shown as text: only characters that would break a line of
// the text list or of the playlist (tabs, line ends, other controls) become
// spaces.
QString tagText(const TagLib::String &text)
{
    QString out = QString::fromStdString(text.to8Bit(true));
    PlainTrack::blankControls(out);
    return out;
}

// A tag's values, one after the other with " / " between them.
QString joined(const TagLib::StringList &values)
{
    QString out;
    for (const TagLib::String &value : values) {
        if (value.isEmpty())
            continue;
        if (!out.isEmpty())
            out += QStringLiteral(" / ");
        out += tagText(value);
    }
    return out;
}

// One text of the track's tags: ID3v2 first, then APE, then ID3v1, as
// TagLib joins them, but with every value of a frame or item that holds
// several (TagLib's own tag reads them as one text with spaces between).
QString tagValue(TagLib::MPEG::File &file, const char *frameId, const char *apeKey,
                 TagLib::String (TagLib::Tag::*single)() const)
{
    if (const TagLib::ID3v2::Tag *v2 = file.ID3v2Tag()) {
        const TagLib::ID3v2::FrameListMap &frames = v2->frameListMap();
        const auto found = frames.find(frameId);
        if (found != frames.end() && !found->second.isEmpty()) {
            const auto *text
                = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame *>(found->second.front());
            const QString out = text ? joined(text->fieldList()) : QString();
            if (!out.isEmpty())
                return out;
        }
    }
    if (const TagLib::APE::Tag *ape = file.APETag()) {
        const TagLib::APE::ItemListMap &items = ape->itemListMap();
        const auto found = items.find(apeKey);
        const QString out = found != items.end() ? joined(found->second.values()) : QString();
        if (!out.isEmpty())
            return out;
    }
    const TagLib::Tag *tag = file.tag();
    return tag ? tagText((tag->*single)()) : QString();
}

// Where the stream ends: before an ID3v1 and an APE tag at the file's end.
qint64 streamEnd(TagLib::MPEG::File &file, qint64 size)
{
    qint64 end = size;
    if (file.hasID3v1Tag())
        end -= 128;
    if (file.hasAPETag())
        end -= qint64(file.APETag()->footer()->completeTagSize());
    return end;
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

namespace {

// What the tags and the first frame say of the stream, from TagLib or read
// plainly.
struct StreamFigures
{
    qint64 first = 0;
    qint64 end = 0;
    qint64 durationMs = 0;
    int bitRate = 0;
    bool counted = false; // a header counts the frames
    qint64 countedBytes = 0; // as it gives them; 0 not known
    int constantRate = 0; // kb/s where an Info header marks the rate constant
};

// The track's length and rate from those figures, where they can be known.
void audioFigures(const StreamFigures &s, int fd, TrackInfo &info)
{
    if (s.durationMs <= 0 || s.bitRate <= 0 || s.first < 0)
        return;
    qint64 durationMs = s.durationMs;
    int bitRate = s.bitRate;
    FrameScan scan(fd, s.first, s.end);
    // Without a header that counts the frames, TagLib takes the first
    // frame's rate for the whole stream: right where the rate is constant,
    // and far off for a variable one, whose frames are then counted.
    bool countFrames = !s.counted && !scan.constantRate();
    if (s.counted) {
        // A header that counts the stream's frames gives its length whatever
        // is left of it: a stream cut short holds fewer bytes than that
        // length at that rate. Five percent covers the rate's rounding to
        // whole kb/s.
        const qint64 expected = qint64(bitRate) * 125 * durationMs / 1000;
        const qint64 present = s.end - s.first;
        if (present * 100 < expected * 95)
            return;
        // Frames past the bytes the header counts: files joined end to end,
        // which it does not know of.
        const qint64 past = s.first + (s.countedBytes > 0 ? s.countedBytes : expected);
        countFrames = present * 100 > expected * 105 && scan.framesNear(past);
    }
    if (countFrames) {
        const FrameScan::Count count = scan.count();
        if (count.frames == 0 || count.durationMs <= 0)
            return;
        durationMs = count.durationMs;
        bitRate = count.bitRate();
    } else if (s.counted && s.constantRate > 0) {
        bitRate = s.constantRate;
    }
    info.audioRead = true;
    info.durationMs = durationMs;
    info.bitRate = bitRate;
}

} // namespace

TrackInfo TrackDetails::read(const QByteArray &nativePath, qint64 size, Reader reader)
{
    TrackInfo info;
    info.size = size;
    if (size == 0)
        return info;

    TrackStream stream(nativePath);
    if (!stream.isOpen())
        return info;
    // Most tracks are read without TagLib, with no object per frame; the
    // rest by TagLib, to the same figures and texts.
    PlainTrack plain;
    if (reader == Reader::Plainly && PlainTrack::read(stream.head(), stream.tail(), size, &plain)) {
        info.artist = std::move(plain.artist);
        info.title = std::move(plain.title);
        info.album = std::move(plain.album);
        StreamFigures s;
        s.first = plain.firstFrame;
        s.end = plain.streamEnd;
        s.durationMs = plain.durationMs;
        s.bitRate = plain.bitRate;
        s.counted = true;
        s.countedBytes = plain.countedBytes;
        s.constantRate = plain.infoHeader ? plain.frameBitRate : 0;
        audioFigures(s, stream.descriptor(), info);
        return info;
    }
#if TAGLIB_MAJOR_VERSION >= 2
    TagLib::MPEG::File file(&stream, true, TagLib::AudioProperties::Fast,
                            TagLib::ID3v2::FrameFactory::instance());
#else
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true,
                            TagLib::AudioProperties::Fast);
#endif
    if (!file.isValid())
        return info;
    info.artist = tagValue(file, "TPE1", "ARTIST", &TagLib::Tag::artist);
    info.title = tagValue(file, "TIT2", "TITLE", &TagLib::Tag::title);
    info.album = tagValue(file, "TALB", "ALBUM", &TagLib::Tag::album);

    const TagLib::MPEG::Properties *properties = file.audioProperties();
    if (!properties)
        return info;
    StreamFigures s;
    s.first = qint64(file.firstFrameOffset());
    s.end = streamEnd(file, size);
    s.durationMs = properties->lengthInMilliseconds();
    s.bitRate = properties->bitrate();
    const TagLib::MPEG::XingHeader *counted = properties->xingHeader();
    s.counted = counted != nullptr;
    s.countedBytes = counted ? qint64(counted->totalSize()) : 0;
    if (counted && s.first >= 0 && constantRateHeader(file)) {
        const TagLib::MPEG::Header header(&file, file.firstFrameOffset(), false);
        if (header.isValid())
            s.constantRate = header.bitrate();
    }
    audioFigures(s, stream.descriptor(), info);
    return info;
}
