// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/HeadlessViews.h"

#include "listing/names/DiskName.h"
#include "listing/ProgramInfo.h"

#include <QTextStream>

HeadlessViews::HeadlessViews(QTextStream &err, bool showProgress)
    : m_err(err)
    , m_showProgress(showProgress)
{
    // The file list follows the folder list, as in the window, and takes its
    // reading of the same folder, when it is asked for its files.
    m_files.keepUpWith(&m_dir);
}

bool HeadlessViews::setSource(const QByteArray &folder, QString *reason)
{
    if (!m_dir.setNativePath(folder, reason))
        return false;
    // Same folder as before: no change was raised, the file list reads it now.
    return m_files.nativePath() == m_dir.nativePath()
        || m_files.setNativePath(m_dir.nativePath(), reason);
}

void HeadlessViews::setDestination(const QByteArray &folder, const QByteArray &name)
{
    m_destination = folder;
    m_name = name;
}

void HeadlessViews::setStatusText(const QString &text)
{
    if (!m_showProgress || text == QLatin1StringView(ProgramInfo::buildName))
        return;
    // A terminal line redrawn at most ten times a second costs the run nothing.
    if (m_progressShown && m_sinceProgress.isValid() && m_sinceProgress.elapsed() < 100)
        return;
    m_sinceProgress.start();
    QString line = DiskNames::printable(text);
    if (line.size() > 72) {
        line.truncate(69);
        // Never half an escape or half a pair of surrogates.
        const qsizetype escape = line.lastIndexOf(u'\\');
        if (escape >= 0 && escape > line.size() - 4)
            line.truncate(escape);
        if (!line.isEmpty() && line.back().isHighSurrogate())
            line.chop(1);
        line += QStringLiteral("...");
    }
    m_err << "\r\x1b[K" << line;
    m_err.flush();
    m_progressShown = true;
}

void HeadlessViews::clearProgress()
{
    if (!m_progressShown)
        return;
    m_err << "\r\x1b[K";
    m_err.flush();
    m_progressShown = false;
}

QDateTime HeadlessViews::now() const
{
    return m_moment.isValid() ? m_moment : QDateTime::currentDateTime();
}
