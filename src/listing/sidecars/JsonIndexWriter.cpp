// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/sidecars/JsonIndexWriter.h"

#include "listing/format/ListFormat.h"
#include "listing/names/DiskName.h"
#include "listing/MainFormState.h"
#include "listing/ProgramInfo.h"
#include "listing/details/TrackDetails.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds as seconds, exact: "5.042".
QByteArray seconds(qint64 ms)
{
    return QByteArray::number(ms / 1000) + '.'
        + QByteArray::number(ms % 1000).rightJustified(3, '0');
}

// A byte that stands as it is in a JSON string: all but quotes,
// backslashes and controls. The bytes of other characters, in UTF-8, stand
// as they are.
bool isPlain(char c)
{
    return uchar(c) >= 0x20 && c != '"' && c != '\\';
}

// True where no byte of text needs escaping in a JSON string: eight bytes
// at a time, as nearly all names need none.
bool allPlain(QByteArrayView text)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    // A byte of word that is zero, or below 0x20, marks its high bit.
    const auto hasZero = [](quint64 word) {
        return (word - ones) & ~word & highs;
    };
    const auto hasControl = [](quint64 word) {
        return (word - ones * 0x20) & ~word & highs;
    };
    const char *at = text.data();
    qsizetype left = text.size();
    for (; left >= 8; at += 8, left -= 8) {
        quint64 word;
        std::memcpy(&word, at, sizeof word);
        if (hasControl(word) || hasZero(word ^ (ones * '"')) || hasZero(word ^ (ones * '\\')))
            return false;
    }
    return std::all_of(at, at + left, isPlain);
}

} // namespace

JsonIndexWriter::JsonIndexWriter(const MainFormState &state, const QByteArray &nativeListPath,
                                 const QByteArray &nativeSourcePath, const QDateTime &moment,
                                 WorkPool *pool)
    : m_links(state.DownAllow)
    , m_plainLinks(allPlain(state.BaseUrl.toUtf8()))
    , m_file(state, Sidecar::besideList(nativeListPath, QByteArrayLiteral("json")), pool)
    , m_sourceHref(Sidecar::relativeUrl(Sidecar::folderOf(nativeListPath), nativeSourcePath))
    , m_baseUrlSize(state.BaseUrl.toUtf8().size())
{
    QByteArray head = "{\n  \"generator\": \"Quillorn\",\n  \"version\": "
        + quoted(ProgramInfo::version.toString()) + ",\n";
    if (state.SHOWtime)
        head += "  \"created\": " + quoted(moment.toUTC().toString(Qt::ISODate)) + ",\n";
    head += "  \"baseUrl\": " + (state.DownAllow ? quoted(state.BaseUrl) : QByteArray("null"))
        + ",\n  \"details\": " + (state.Details ? "true" : "false") + ",\n  \"folders\": [";
    m_file.write(head);
}

QByteArray JsonIndexWriter::quoted(const QString &text)
{
    return quoted(text.toUtf8());
}

QByteArray JsonIndexWriter::quoted(const QByteArray &utf8)
{
    QByteArray out;
    appendQuoted(out, utf8);
    return out;
}

void JsonIndexWriter::appendQuoted(QByteArray &out, QByteArrayView utf8)
{
    if (allPlain(utf8)) {
        // One copy into room made once: the common case, a track at a time.
        const qsizetype start = out.size();
        out.resize(start + utf8.size() + 2);
        char *o = out.data() + start;
        *o = '"';
        if (!utf8.isEmpty()) // an empty view may hold no pointer at all
            std::memcpy(o + 1, utf8.data(), size_t(utf8.size()));
        o[utf8.size() + 1] = '"';
        return;
    }
    out += '"';
    static const char hex[] = "0123456789abcdef";
    for (const char c : utf8) {
        if (isPlain(c)) {
            out += c;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += "\\u00";
            out += hex[uchar(c) >> 4];
            out += hex[uchar(c) & 0xF];
        }
    }
    out += '"';
}

void JsonIndexWriter::folder(const DiskName &relPath)
{
    QByteArray &out = m_piece;
    out.resize(0);
    if (!m_firstFolder)
        out += m_firstTrack ? "]}," : "\n    ]},";
    out += "\n    {\"path\": ";
    // A path in UTF-8 is its own text's UTF-8.
    QByteArray encoded;
    QByteArrayView path = relPath.bytes;
    if (!DiskNames::isUtf8(relPath.bytes)) {
        encoded = relPath.text.toUtf8();
        path = encoded;
    }
    appendQuoted(out, path.endsWith('/') ? path.chopped(1) : path);
    // Percent-encoded: nothing in it is escaped in JSON. "./" for the
    // index's own folder, which an empty reference would not name.
    out += ", \"href\": \"";
    const qsizetype href = out.size();
    out += m_sourceHref;
    ListFormat::appendEncodedPath(out, relPath.bytes);
    if (out.size() == href)
        out += "./";
    out += "\", \"tracks\": [";
    m_file.write(out);
    m_firstFolder = false;
    m_firstTrack = true;
}

void JsonIndexWriter::track(const TrackEntry &entry)
{
    m_piece.resize(0);
    appendAhead(m_piece, entry, m_firstTrack);
    m_firstTrack = false;
    m_file.write(m_piece);
}

void JsonIndexWriter::tracksAhead(QByteArray &&lines)
{
    if (lines.isEmpty())
        return;
    m_file.writeTaken(std::move(lines));
    m_firstTrack = false;
}

void JsonIndexWriter::appendAhead(QByteArray &out, const TrackEntry &entry, bool first) const
{
    // A track without details whose texts need no escape, as nearly all:
    // its line in one piece. Its visible name is most often the start of its
    // file name, and its link the base URL then percent-encoded bytes, in
    // which no quote, backslash or control is left.
    const bool visibleInFile = entry.visibleUtf8.isEmpty()
        || (entry.visibleUtf8.data() == entry.fileUtf8.data()
            && entry.visibleUtf8.size() <= entry.fileUtf8.size());
    if (!entry.details && allPlain(entry.fileUtf8)
        && (visibleInFile || allPlain(entry.visibleUtf8)) && (!m_links || m_plainLinks)) {
        // A link is the base URL, then the path the href ends with, encoded
        // alike: copied rather than encoded again.
        if (m_links) {
            const QByteArrayView link(entry.link);
            appendPieces(out,
                         {first ? "\n      {\"file\": \"" : ",\n      {\"file\": \"", entry.fileUtf8,
                          "\", \"name\": \"", entry.visibleUtf8, "\", \"link\": \"", link,
                          "\", \"href\": \"", m_sourceHref, link.sliced(m_baseUrlSize), "\"}"});
            return;
        }
        appendPieces(out,
                     {first ? "\n      {\"file\": \"" : ",\n      {\"file\": \"", entry.fileUtf8,
                      "\", \"name\": \"", entry.visibleUtf8, "\", \"link\": null, \"href\": \"",
                      m_sourceHref});
        appendHref(out, entry);
        out += "\"}";
        return;
    }
    out += first ? "\n      {" : ",\n      {";
    out += "\"file\": ";
    appendQuoted(out, entry.fileUtf8);
    out += ", \"name\": ";
    appendQuoted(out, entry.visibleUtf8);
    out += ", \"link\": ";
    if (m_links)
        appendQuoted(out, entry.link);
    else
        out += "null";
    out += ", \"href\": \"";
    out += m_sourceHref;
    appendHref(out, entry);
    out += '"';
    if (const TrackInfo *info = entry.details) {
        out += ", \"size\": ";
        out += info->size >= 0 ? QByteArray::number(info->size) : QByteArray("null");
        out += ", \"duration\": ";
        out += info->audioRead ? seconds(info->durationMs) : QByteArray("null");
        out += ", \"bitrate\": ";
        out += info->audioRead ? QByteArray::number(info->bitRate) : QByteArray("null");
        out += ", \"artist\": ";
        appendQuoted(out, info->artist.toUtf8());
        out += ", \"title\": ";
        appendQuoted(out, info->title.toUtf8());
        out += ", \"album\": ";
        appendQuoted(out, info->album.toUtf8());
    }
    out += '}';
}

void JsonIndexWriter::appendHref(QByteArray &out, const TrackEntry &entry)
{
    ListFormat::appendEncodedPath(out, entry.folder.bytes);
    ListFormat::appendEncodedPath(out, entry.fileName.bytes);
}

void JsonIndexWriter::end()
{
    if (m_ended)
        return;
    m_ended = true;
    QByteArray tail;
    if (!m_firstFolder)
        tail = m_firstTrack ? "]}" : "\n    ]}";
    m_file.write(QByteArray(tail + "\n  ]\n}\n"));
}

void JsonIndexWriter::sync()
{
    end();
    m_file.sync();
}

bool JsonIndexWriter::publish(QString *reason)
{
    end();
    return m_file.publish(reason);
}
