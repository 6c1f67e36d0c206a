// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/details/TrackFormat.h"

#include "listing/names/DiskName.h"
#include "listing/format/ListFormat.h"
#include "listing/MainFormState.h"
#include "listing/format/Texts.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace TrackFormat {

namespace {

QString twoDigits(qint64 n)
{
    return QString::number(n).rightJustified(2, u'0');
}

// The tags' part of the details: "artist – title", or the one that is there.
QString tagsText(const TrackInfo &info)
{
    if (!info.artist.isEmpty() && !info.title.isEmpty())
        return info.artist + u" \u2013 "_s + info.title;
    return info.artist.isEmpty() ? info.title : info.artist;
}

} // namespace

QString duration(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QString::number(h) + u':' + twoDigits(m) + u':' + twoDigits(s);
    return QString::number(m) + u':' + twoDigits(s);
}

QString size(qint64 bytes, bool french)
{
    // Made once: this runs for every track of the list.
    static const Texts::ListTexts texts[2] = {Texts::list(false), Texts::list(true)};
    const Texts::ListTexts &t = texts[french ? 1 : 0];
    if (bytes < 0)
        return unknown.toString();
    if (bytes < 1000)
        return QString::number(bytes) + u' ' + t.sizeUnits[0];
    // Tenths of the unit, rounded half up, in whole numbers: no binary
    // fraction decides a digit.
    int unit = 1;
    qint64 divisor = 100; // bytes per tenth of a kilobyte
    while (unit < 6 && (bytes + divisor / 2) / divisor >= 10000) {
        ++unit;
        divisor *= 1000;
    }
    const qint64 tenths = (bytes + divisor / 2) / divisor;
    return QString::number(tenths / 10) + t.decimalPoint + QString::number(tenths % 10) + u' '
        + t.sizeUnits[unit];
}

QString bitRate(int kbps)
{
    return QString::number(kbps) + u" kb/s"_s;
}

QString detailsSuffix(const MainFormState &state, const TrackInfo &info)
{
    const QString time = info.audioRead ? duration(info.durationSeconds()) : unknown.toString();
    const QString rate = info.audioRead ? bitRate(info.bitRate) : unknown.toString();
    const QString bytes = size(info.size, state.french());
    if (!state.HTMLsupply) {
        QString out = u'\t' + time + u'\t' + rate + u'\t' + bytes;
        if (info.hasTags())
            out += u'\t' + info.artist + u'\t' + info.title;
        return out;
    }
    QString out = u" <small>"_s + time + u" \u00B7 "_s + rate + u" \u00B7 "_s + bytes;
    if (info.hasTags())
        out += u" \u00B7 "_s + ListFormat::escapeHtml(tagsText(info));
    return out + u"</small>"_s;
}

namespace {

// Writes n at o; returns the end of what was written.
char *writeNumber(char *o, qint64 n)
{
    char digits[24];
    char *const end = digits + sizeof digits;
    char *p = end;
    const bool negative = n < 0;
    quint64 u = negative ? 0 - quint64(n) : quint64(n);
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative)
        *--p = '-';
    const size_t size = size_t(end - p);
    std::memcpy(o, p, size);
    return o + size;
}

char *writeTwoDigits(char *o, qint64 n)
{
    *o++ = char('0' + n / 10 % 10);
    *o++ = char('0' + n % 10);
    return o;
}

char *writeDuration(char *o, qint64 seconds)
{
    const qint64 h = seconds / 3600;
    if (h > 0) {
        o = writeNumber(o, h);
        *o++ = ':';
        o = writeTwoDigits(o, seconds / 60 % 60);
    } else {
        o = writeNumber(o, seconds / 60 % 60);
    }
    *o++ = ':';
    return writeTwoDigits(o, seconds % 60);
}

char *writeBytes(char *o, QByteArrayView bytes)
{
    if (!bytes.isEmpty()) // an empty view may hold no pointer at all
        std::memcpy(o, bytes.data(), size_t(bytes.size()));
    return o + bytes.size();
}

// The longest a figure takes: a number of 64 bits, with its sign.
constexpr qsizetype numberMost = 20;
// What HTML makes of one byte of a tag at most ("&quot;").
constexpr qsizetype entityMost = 6;

} // namespace

SuffixBytes::SuffixBytes(const MainFormState &state)
    : m_html(state.HTMLsupply)
    , m_unknown(ListFormat::encode(unknown.toString()))
    , m_dot(ListFormat::encode(u" \u00B7 "_s))
    , m_dash(ListFormat::encode(u" \u2013 "_s))
    // Where the list's bytes are UTF-8, a tag in valid UTF-8 is its own
    // encoding, as it would come out of the encoder.
    , m_utf8(ListFormat::encode(u"\u00e9\U0001F3B5"_s) == "\xC3\xA9\xF0\x9F\x8E\xB5")
{
    const Texts::ListTexts t = Texts::list(state.french());
    m_point = ListFormat::encode(t.decimalPoint);
    qsizetype unitMost = 0;
    for (int i = 0; i < 7; ++i) {
        m_units[i] = ListFormat::encode(t.sizeUnits[i]);
        unitMost = std::max(unitMost, m_units[i].size());
    }
    // " <small>", the three figures with what stands between them, each
    // as long as it can be, the separator before the tags and between
    // them, "</small>".
    const qsizetype between = std::max(qsizetype(1), m_dot.size());
    m_fixedMost = 8 + 3 * between + m_dash.size()
        + std::max(m_unknown.size(), 3 * numberMost + 2) // h:mm:ss
        + std::max(m_unknown.size(), numberMost + 5) // " kb/s"
        + 2 * numberMost + m_point.size() + 1 + unitMost + 8;
}

bool SuffixBytes::copiesTag(QByteArrayView utf8) const
{
    if (DiskNames::isAscii(utf8))
        return true;
    // The decoder drops a byte order mark at the start of a text.
    return m_utf8 && utf8.isValidUtf8() && !utf8.startsWith("\xEF\xBB\xBF");
}

char *SuffixBytes::writeTag(char *o, QByteArrayView utf8) const
{
    if (!m_html)
        return writeBytes(o, utf8);
    // Each byte's entity, looked up once for all tracks: this runs for
    // every byte of every tag listed.
    struct Entity
    {
        const char *text = nullptr;
        size_t size = 0;
    };
    static const std::array<Entity, 256> entities = [] {
        std::array<Entity, 256> made;
        for (int c = 0; c < 256; ++c) {
            if (const char *entity = ListFormat::htmlEntity(char16_t(c)))
                made[size_t(c)] = Entity {entity, std::strlen(entity)};
        }
        return made;
    }();
    for (const char c : utf8) {
        const Entity &entity = entities[uchar(c)];
        if (entity.text) {
            std::memcpy(o, entity.text, entity.size);
            o += entity.size;
        } else {
            *o++ = c;
        }
    }
    return o;
}

char *SuffixBytes::writeSize(char *o, qint64 bytes) const
{
    // As size() makes it.
    if (bytes < 0)
        return writeBytes(o, m_unknown);
    if (bytes < 1000) {
        o = writeNumber(o, bytes);
        *o++ = ' ';
        return writeBytes(o, m_units[0]);
    }
    int unit = 1;
    qint64 divisor = 100;
    while (unit < 6 && (bytes + divisor / 2) / divisor >= 10000) {
        ++unit;
        divisor *= 1000;
    }
    const qint64 tenths = (bytes + divisor / 2) / divisor;
    o = writeNumber(o, tenths / 10);
    o = writeBytes(o, m_point);
    o = writeNumber(o, tenths % 10);
    *o++ = ' ';
    return writeBytes(o, m_units[unit]);
}

void SuffixBytes::appendTag(QByteArray &out, QByteArrayView utf8) const
{
    const QString text = QString::fromUtf8(utf8);
    ListFormat::encodeInto(out, m_html ? ListFormat::escapeHtml(text) : text);
}

void SuffixBytes::append(QByteArray &out, const TrackInfo &info, QByteArrayView artist,
                         QByteArrayView title) const
{
    // Written in place into room made once: this runs for every track. A
    // tag that is not its own encoding goes through the encoder, as its
    // text would.
    const bool copied = copiesTag(artist) && copiesTag(title);
    const qsizetype start = out.size();
    out.resize(start + m_fixedMost
               + (copied ? (artist.size() + title.size()) * (m_html ? entityMost : 1) : 0));
    char *o = out.data() + start;
    const auto between = [&](char *at) {
        if (!m_html) {
            *at = '\t';
            return at + 1;
        }
        return writeBytes(at, m_dot);
    };
    if (m_html) {
        std::memcpy(o, " <small>", 8);
        o += 8;
    } else {
        *o++ = '\t';
    }
    o = info.audioRead ? writeDuration(o, info.durationSeconds()) : writeBytes(o, m_unknown);
    o = between(o);
    if (info.audioRead) {
        o = writeNumber(o, info.bitRate);
        std::memcpy(o, " kb/s", 5);
        o += 5;
    } else {
        o = writeBytes(o, m_unknown);
    }
    o = between(o);
    o = writeSize(o, info.size);
    const bool tags = !artist.isEmpty() || !title.isEmpty();
    // "artist \u2013 title" in HTML, or the one that is there; TAB-separated
    // in text. The tags through the encoder are added after what is
    // written in place.
    const auto tag = [&](char *at, QByteArrayView utf8) {
        if (copied)
            return writeTag(at, utf8);
        out.resize(at - out.constData());
        appendTag(out, utf8);
        const qsizetype written = out.size();
        out.resize(written + m_fixedMost);
        return out.data() + written;
    };
    if (tags) {
        o = between(o);
        o = tag(o, artist);
        if (!m_html)
            *o++ = '\t';
        else if (!artist.isEmpty() && !title.isEmpty())
            o = writeBytes(o, m_dash);
        o = tag(o, title);
    }
    if (m_html) {
        std::memcpy(o, "</small>", 8);
        o += 8;
    }
    out.resize(o - out.constData());
}

QString totalsPiece(const MainFormState &state, const TrackTotals &totals)
{
    const bool fr = state.french();
    const Texts::ListTexts t = Texts::list(fr);
    // French counts none and one in the singular, English only one.
    const bool singular = fr ? totals.tracks <= 1 : totals.tracks == 1;
    const QString count
        = QString::number(totals.tracks) + u' ' + (singular ? t.oneTrack : t.tracks);
    const QString text = count + u", "_s + duration((totals.durationMs + 500) / 1000) + u", "_s
        + size(totals.size, fr);
    if (state.HTMLsupply)
        return u"<p><small>"_s + text + u"</small></p>"_s;
    return u"\r\n\r\n"_s + text;
}

QString playlistLinkPiece(const MainFormState &state, const QByteArray &playlistName)
{
    return u"<p align=\"center\"><a href=\""_s
        + ListFormat::escapeHtml(ListFormat::encodePath(playlistName)) + u"\">"_s
        + Texts::list(state.french()).playlistLink + u"</a></p>"_s;
}

QString cacheWarning(const MainFormState &state, const QString &cachePath,
                     const CacheTrouble &trouble)
{
    const Texts::ListTexts t = Texts::list(state.french());
    QString what;
    switch (trouble.kind) {
    case CacheTrouble::Kind::None:
        return QString();
    case CacheTrouble::Kind::CannotOpen:
        what = t.cacheCannotOpen;
        break;
    case CacheTrouble::Kind::Rebuilt:
        what = t.cacheRebuilt;
        break;
    case CacheTrouble::Kind::CannotRead:
        what = t.cacheCannotRead;
        break;
    case CacheTrouble::Kind::CannotWrite:
        what = t.cacheCannotWrite;
        break;
    }
    return DiskNames::printable(cachePath) + what + u" ("_s + trouble.reason + u')'
        + t.cacheFallback;
}

QString sidecarFailedMessage(const MainFormState &state, const QString &path, const QString &reason)
{
    return Texts::list(state.french()).sidecarFailed + u"\n"_s + DiskNames::printable(path)
        + u"\n"_s + reason;
}

} // namespace TrackFormat
