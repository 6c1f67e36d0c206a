// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

struct RunOutcome;

// What the desktop is told of the runs nobody watches: a run made while
// regeneration is on opens no box, so its failure becomes a notification,
// the first good run after it another one, and the icon's tip says how the
// last run ended and when the next is due.
class RunNotices final
{
public:
    struct Notice
    {
        QString title;
        QString text;
        bool failure = false;
    };

    // A run ended at that time; unattended when regeneration was on, so
    // that it showed no box. Gives the notification to show, if any.
    std::optional<Notice> runEnded(const RunOutcome &outcome, bool unattended, const QDateTime &at,
                                   bool french);
    // The icon's tip: the program's name, the last run (once there is one)
    // and the next timed run (when one is due).
    QString tip(const QString &name, const std::optional<QDateTime> &nextRun, const QDateTime &now,
                bool french) const;

private:
    std::optional<QDateTime> m_lastRun;
    bool m_lastFailed = false;
    // An unattended run failed and no run has written the list since.
    bool m_failing = false;
};
