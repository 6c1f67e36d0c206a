// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/JsonIndexWriter.h"

#include "listing/MainFormState.h"
#include "listing/PlaylistWriter.h"
#include "listing/ProgramInfo.h"
#include "listing/TrackDetails.h"

using namespace Qt::StringLiterals;

namespace {

// Milliseconds as seconds, exact: "5.042".
QString seconds(qint64 ms)
{
    // The padding keeps the value right: 5042 ms gives 5 and "042", where a bare 42 would read as
    // 5.42.
    return QString::number(ms / 1000) + u'.' + QString::number(ms % 1000).rightJustified(3, u'0');
}

} // namespace

JsonIndexWriter::JsonIndexWriter(const MainFormState &state, const QByteArray &nativeListPath,
                                 const QDateTime &moment)
    : m_state(state)
    , m_file(state, Sidecar::besideList(nativeListPath, QByteArrayLiteral("json")))
{
    // The head leaves the object and its "folders" array open. folder() adds to that array,
    // track() adds to the folder opened last, and publish() closes what is open, so the calls must
    // come in that order.
    QString head = u"{\n  \"generator\": \"Quillorn\",\n  \"version\": "_s
        + quoted(ProgramInfo::version.toString()) + u",\n"_s;
    if (state.SHOWtime)
        head += u"  \"created\": "_s + quoted(moment.toUTC().toString(Qt::ISODate)) + u",\n"_s;
    head += u"  \"baseUrl\": "_s + (state.DownAllow ? quoted(state.BaseUrl) : u"null"_s)
        + u",\n  \"details\": "_s + (state.Details ? u"true"_s : u"false"_s)
        + u",\n  \"folders\": ["_s;
    m_file.write(head.toUtf8());
}

QString JsonIndexWriter::quoted(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u < 0x20) {
            out += u"\\u00"_s + QLatin1Char(hex[u >> 4]) + QLatin1Char(hex[u & 0xF]);
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

void JsonIndexWriter::folder(const QString &relPath)
{
    const QString path = relPath.endsWith(u'/') ? relPath.chopped(1) : relPath;
    // A folder's end is known only when the next one begins, so its brackets are closed here. The
    // first folder has nothing to close, and one without tracks closes on the same line as
    // "tracks": [].
    const QString close = m_firstFolder ? QString() : (m_firstTrack ? u"]},"_s : u"\n    ]},"_s);
    m_file.write((close + u"\n    {\"path\": "_s + quoted(path) + u", \"tracks\": ["_s).toUtf8());
    m_firstFolder = false;
    m_firstTrack = true;
}

void JsonIndexWriter::track(const TrackEntry &entry)
{
    // The comma goes before each track but the first, since JSON allows none after the last.
    QString out = m_firstTrack ? u"\n      {"_s : u",\n      {"_s;
    m_firstTrack = false;
    out += u"\"file\": "_s + quoted(entry.fileName.text) + u", \"name\": "_s
        + quoted(entry.visibleName) + u", \"link\": "_s
        + (m_state.DownAllow
               ? quoted(PlaylistWriter::link(m_state, entry.folderBytes, entry.fileName))
               : u"null"_s);
    // Without details these keys are missing altogether. With details but no audio read, duration
    // and bitrate are null while size and the tags are still written.
    if (const TrackInfo *info = entry.details) {
        out += u", \"size\": "_s + QString::number(info->size) + u", \"duration\": "_s
            + (info->audioRead ? seconds(info->durationMs) : u"null"_s) + u", \"bitrate\": "_s
            + (info->audioRead ? QString::number(info->bitRate) : u"null"_s) + u", \"artist\": "_s
            + quoted(info->artist) + u", \"title\": "_s + quoted(info->title) + u", \"album\": "_s
            + quoted(info->album);
    }
    m_file.write((out + u'}').toUtf8());
}

bool JsonIndexWriter::publish(QString *reason)
{
    QString tail;
    // Closes the last folder without the comma folder() would add. If there was none, "folders"
    // ends as an empty array and the document is still valid JSON.
    if (!m_firstFolder)
        tail = m_firstTrack ? u"]}"_s : u"\n    ]}"_s;
    m_file.write((tail + u"\n  ]\n}\n"_s).toUtf8());
    return m_file.publish(reason);
}
