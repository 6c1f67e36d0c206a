// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/TrackFormat.h"

#include "listing/DiskName.h"
#include "listing/ListFormat.h"
#include "listing/MainFormState.h"
#include "listing/Texts.h"

using namespace Qt::StringLiterals;

namespace TrackFormat {

namespace {

// Pads only: a number of three digits or more would keep them all. duration() passes remainders of
// a division by 60, so 5 gives "05" and 59 stays as it is.
QString twoDigits(qint64 n)
{
    return QString::number(n).rightJustified(2, u'0');
}

// The tags' part of the details: "artist – title", or the one that is there.
QString tagsText(const TrackInfo &info)
{
    if (!info.artist.isEmpty() && !info.title.isEmpty())
        return info.artist + u" \u2013 "_s + info.title;
    // With both tags empty this gives the title, hence an empty string.
    return info.artist.isEmpty() ? info.title : info.artist;
}

} // namespace

// Hours appear only when there are some, and the leading figure is not padded: 3725 gives
// "1:02:05", 65 gives "1:05" and 0 gives "0:00".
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
    if (bytes < 1000)
        return QString::number(bytes) + u' ' + t.sizeUnits[0];
    // Tenths of the unit, rounded half up, in whole numbers: no binary
    // fraction decides a digit.
    int unit = 1;
    qint64 divisor = 100; // bytes per tenth of a kilobyte
    // The test is made on the rounded figure, so that "1000.0" of a unit is not shown while a
    // larger one is left: 999949 bytes give 9999 tenths and stay in unit 1, 999950 give 10000 and
    // become 1.0 of unit 2. At unit 6, the last of the table, the number just grows.
    while (unit < 6 && (bytes + divisor / 2) / divisor >= 10000) {
        ++unit;
        divisor *= 1000;
    }
    // 1049 bytes give 10 tenths, shown as 1.0, and 1050 give 11, shown as 1.1.
    const qint64 tenths = (bytes + divisor / 2) / divisor;
    return QString::number(tenths / 10) + t.decimalPoint + QString::number(tenths % 10) + u' '
        + t.sizeUnits[unit];
}

QString bitRate(int kbps)
{
    return QString::number(kbps) + u" kb/s"_s;
}

// SuffixBytes::append() builds the same text straight into bytes: a change to the layout here has
// to be made there too.
QString detailsSuffix(const MainFormState &state, const TrackInfo &info)
{
    // Length and rate stand or fall together on audioRead; the size is shown either way, as
    // TrackDetails::read() sets it before it opens the file.
    const QString time = info.audioRead ? duration(info.durationSeconds()) : unknown.toString();
    const QString rate = info.audioRead ? bitRate(info.bitRate) : unknown.toString();
    const QString bytes = size(info.size, state.french());
    if (!state.HTMLsupply) {
        QString out = u'\t' + time + u'\t' + rate + u'\t' + bytes;
        // Both columns are written even if one tag is empty, so that a title alone still lands in
        // the title's column.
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

void appendNumber(QByteArray &out, qint64 n)
{
    // Room for the 20 digits of the largest 64-bit number and a sign; the digits are filled in
    // from the end backwards.
    char digits[24];
    char *end = digits + sizeof digits;
    char *p = end;
    const bool negative = n < 0;
    // Negated as unsigned, since the smallest qint64 has no positive counterpart and negating it
    // as signed would overflow.
    quint64 u = negative ? 0 - quint64(n) : quint64(n);
    // The body runs at least once, so that 0 is written as "0" and not as nothing.
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative)
        *--p = '-';
    out.append(p, end - p);
}

// Writes the last two digits only, unlike twoDigits(), which keeps longer numbers whole; the
// callers pass 0 to 59.
void appendTwoDigits(QByteArray &out, qint64 n)
{
    out += char('0' + n / 10 % 10);
    out += char('0' + n % 10);
}

void appendDuration(QByteArray &out, qint64 seconds)
{
    const qint64 h = seconds / 3600;
    if (h > 0) {
        appendNumber(out, h);
        out += ':';
        appendTwoDigits(out, seconds / 60 % 60);
    } else {
        appendNumber(out, seconds / 60 % 60);
    }
    out += ':';
    appendTwoDigits(out, seconds % 60);
}

} // namespace

// What depends on the state alone is encoded here once, so that append() only copies it for each
// track. The state is read now: a later change of its language or of HTMLsupply does not reach
// this object.
SuffixBytes::SuffixBytes(const MainFormState &state)
    : m_html(state.HTMLsupply)
    , m_unknown(ListFormat::encode(unknown.toString()))
    , m_dot(ListFormat::encode(u" \u00B7 "_s))
    , m_dash(ListFormat::encode(u" \u2013 "_s))
{
    const Texts::ListTexts t = Texts::list(state.french());
    m_point = ListFormat::encode(t.decimalPoint);
    for (int i = 0; i < 7; ++i)
        m_units[i] = ListFormat::encode(t.sizeUnits[i]);
}

// The thresholds and the rounding have to stay equal to those of size(), or the same track would
// show two different sizes.
void SuffixBytes::appendSize(QByteArray &out, qint64 bytes) const
{
    // As size() makes it.
    if (bytes < 1000) {
        appendNumber(out, bytes);
        out += ' ';
        out += m_units[0];
        return;
    }
    int unit = 1;
    qint64 divisor = 100;
    while (unit < 6 && (bytes + divisor / 2) / divisor >= 10000) {
        ++unit;
        divisor *= 1000;
    }
    const qint64 tenths = (bytes + divisor / 2) / divisor;
    appendNumber(out, tenths / 10);
    out += m_point;
    appendNumber(out, tenths % 10);
    out += ' ';
    out += m_units[unit];
}

void SuffixBytes::appendTag(QByteArray &out, QByteArrayView utf8) const
{
    // Text beyond ASCII goes through QString to be encoded for the list, escaped first where it is
    // HTML. Plain ASCII skips that conversion and is copied as it stands, or byte by byte with
    // entities put in.
    if (!DiskNames::isAscii(utf8)) {
        const QString text = QString::fromUtf8(utf8);
        ListFormat::encodeInto(out, m_html ? ListFormat::escapeHtml(text) : text);
        return;
    }
    if (!m_html) {
        out += utf8;
        return;
    }
    for (const char c : utf8) {
        if (const char *entity = ListFormat::htmlEntity(uchar(c)))
            out += entity;
        else
            out += c;
    }
}

// The tags come from artist and title, as UTF-8; the ones in info are not looked at here.
void SuffixBytes::append(QByteArray &out, const TrackInfo &info, QByteArrayView artist,
                         QByteArrayView title) const
{
    const char separator = '\t';
    // The tab is a single char with no terminating zero, so its view is given the length 1.
    out += m_html ? QByteArrayView(" <small>") : QByteArrayView(&separator, 1);
    if (info.audioRead)
        appendDuration(out, info.durationSeconds());
    else
        out += m_unknown;
    out += m_html ? QByteArrayView(m_dot) : QByteArrayView(&separator, 1);
    if (info.audioRead) {
        appendNumber(out, info.bitRate);
        out += " kb/s";
    } else {
        out += m_unknown;
    }
    out += m_html ? QByteArrayView(m_dot) : QByteArrayView(&separator, 1);
    appendSize(out, info.size);
    const bool tags = !artist.isEmpty() || !title.isEmpty();
    if (!m_html) {
        if (tags) {
            out += separator;
            appendTag(out, artist);
            out += separator;
            appendTag(out, title);
        }
        return;
    }
    if (tags) {
        // "artist \u2013 title", or the one that is there.
        out += m_dot;
        appendTag(out, artist);
        // Each tag is escaped by itself and the dash is already encoded, where detailsSuffix()
        // joins the tags first and escapes the whole. An empty tag adds nothing.
        if (!artist.isEmpty() && !title.isEmpty())
            out += m_dash;
        appendTag(out, title);
    }
    out += "</small>";
}

QString totalsPiece(const MainFormState &state, const TrackTotals &totals)
{
    const bool fr = state.french();
    const Texts::ListTexts t = Texts::list(fr);
    // French counts none and one in the singular, English only one.
    const bool singular = fr ? totals.tracks <= 1 : totals.tracks == 1;
    const QString count
        = QString::number(totals.tracks) + u' ' + (singular ? t.oneTrack : t.tracks);
    // The total is rounded to the nearest second after adding up, not track by track: 1499 ms
    // count as 1 second, 1500 as 2.
    const QString text = count + u", "_s + duration((totals.durationMs + 500) / 1000) + u", "_s
        + size(totals.size, fr);
    if (state.HTMLsupply)
        return u"<p><small>"_s + text + u"</small></p>"_s;
    return u"\r\n\r\n"_s + text;
}

// The name is encoded as a path first and escaped for the attribute second: the other way round,
// encodePath() would be given the entities as part of the name.
QString playlistLinkPiece(const MainFormState &state, const QString &playlistName)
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
        // No trouble gives an empty string, without the path.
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

// Three parts, each starting a line of its own: the message, the path in its printable form, and
// the reason as it was given.
QString sidecarFailedMessage(const MainFormState &state, const QString &path, const QString &reason)
{
    return Texts::list(state.french()).sidecarFailed + u"\n"_s + DiskNames::printable(path)
        + u"\n"_s + reason;
}

} // namespace TrackFormat
