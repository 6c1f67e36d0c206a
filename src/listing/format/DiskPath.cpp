// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/format/DiskPath.h"

#include "listing/names/DiskName.h"
#include "listing/format/ListFormat.h"

DiskPath::DiskPath(const MainFormState &state)
    : m_state(&state)
{}

void DiskPath::push(QByteArrayView name)
{
    m_bytes += name;
    m_bytes += '/';
    m_levels.push_back(Level {m_bytes.size()});
}

void DiskPath::pop()
{
    Q_ASSERT(!m_levels.empty());
    m_levels.pop_back();
    const int depth = int(m_levels.size());
    const Level top = depth == 0 ? Level() : m_levels.back();
    m_bytes.truncate(top.bytesEnd);
    if (m_textLevels > depth) {
        m_textLevels = depth;
        m_text.truncate(top.textEnd);
    }
    if (m_linkLevels > depth) {
        m_linkLevels = depth;
        m_link.truncate(top.linkEnd);
    }
}

QByteArrayView DiskPath::levelBytes(int level) const
{
    const qsizetype begin = level == 0 ? 0 : m_levels[size_t(level) - 1].bytesEnd;
    return QByteArrayView(m_bytes).sliced(begin, m_levels[size_t(level)].bytesEnd - begin);
}

const QString &DiskPath::text() const
{
    // A level at a time: the system's decoding of a whole path is that of
    // its names one after the other, a "/" being a character of its own.
    for (; m_textLevels < depth(); ++m_textLevels) {
        m_text += DiskNames::toText(levelBytes(m_textLevels).toByteArray());
        m_levels[size_t(m_textLevels)].textEnd = m_text.size();
    }
    return m_text;
}

QByteArrayView DiskPath::linkBytes() const
{
    // Encoded byte by byte, so a level at a time gives the whole path's.
    for (; m_linkLevels < depth(); ++m_linkLevels) {
        ListFormat::appendHrefPath(m_link, *m_state, levelBytes(m_linkLevels));
        m_levels[size_t(m_linkLevels)].linkEnd = m_link.size();
    }
    return m_link;
}
