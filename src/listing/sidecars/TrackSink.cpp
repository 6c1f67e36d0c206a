// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/sidecars/TrackSink.h"

#include "listing/format/ListFormat.h"

#include <cstring>

void appendPieces(QByteArray &out, std::initializer_list<QByteArrayView> pieces)
{
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    const qsizetype start = out.size();
    out.resize(start + size);
    char *at = out.data() + start;
    for (const QByteArrayView piece : pieces) {
        if (piece.isEmpty()) // an empty view may hold no pointer at all
            continue;
        std::memcpy(at, piece.data(), size_t(piece.size()));
        at += piece.size();
    }
}

TrackEntry TrackEntryRoom::make(const DiskName &folder, const DiskName &name, bool withLink,
                                const QString &baseUrl, const TrackInfo *details)
{
    m_link.resize(0);
    if (withLink) {
        if (!m_linkPrefixMade || m_linkFolder != folder.bytes) {
            m_linkPrefixMade = true;
            m_linkFolder = folder.bytes;
            m_linkPrefix = (baseUrl + ListFormat::encodePath(folder.bytes)).toUtf8();
        }
        m_link += m_linkPrefix;
        ListFormat::appendEncodedPath(m_link, name.bytes);
    }
    // A name in UTF-8 is its own text's UTF-8: no text is encoded again.
    QByteArrayView fileUtf8 = name.bytes;
    if (!DiskNames::isUtf8(name.bytes)) {
        m_nameUtf8 = name.text.toUtf8();
        fileUtf8 = m_nameUtf8;
    }
    // The list shows the name without its last four characters: where they
    // are ASCII, its last four bytes.
    QByteArrayView visibleUtf8;
    if (fileUtf8.size() >= 4 && DiskNames::isAscii(fileUtf8.last(4))) {
        if (fileUtf8.size() > 4)
            visibleUtf8 = fileUtf8.first(fileUtf8.size() - 4);
    } else {
        m_visibleUtf8 = ListFormat::stem(name.text).toUtf8();
        visibleUtf8 = m_visibleUtf8;
    }
    return TrackEntry {folder, name, fileUtf8, visibleUtf8, m_link, details};
}
