// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/FileEntries.h"

#include "listing/FolderReader.h"
#include "listing/ListFormat.h"

FileEntries::FileEntries(const MainFormState &state, const NamePattern &pattern)
    : m_state(state)
    , m_pattern(pattern)
    , m_baseUrl(ListFormat::encode(state.BaseUrl))
    , m_sep(ListFormat::encode(state.Sep))
{}

bool FileEntries::append(QByteArray &out, const QByteArray &relPath,
                         const FolderContents &contents) const
{
    const qsizetype start = out.size();
    // The folder's part of the links is ASCII: one conversion for all its files.
    const QByteArray href = ListFormat::hrefPath(m_state, relPath).toLatin1();
    const qsizetype count = contents.files.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString &name = contents.files.at(i);
        if (!m_pattern.matches(name))
            continue;
        out += m_sep;
        ListFormat::appendFileEntry(out, m_state, m_baseUrl, href,
                                    DiskName {contents.fileBytes.at(i), name});
        if (out.size() - start > mostBytes) {
            // Nor the room they took.
            if (start == 0)
                out = QByteArray();
            else
                out.truncate(start);
            return false;
        }
    }
    return true;
}
