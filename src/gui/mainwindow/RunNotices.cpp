// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mainwindow/RunNotices.h"

#include "gui/controls/DesktopTexts.h"
#include "listing/ListRun.h"

using namespace Qt::StringLiterals;

namespace {

// The time alone within the day it is now; the date as well beyond it.
QString shownTime(const QDateTime &at, const QDateTime &now)
{
    // Calendar days are compared, not hours elapsed: a run at 23:59 looked at by 00:01 already
    // shows its date.
    return at.date() == now.date() ? at.toString(u"HH:mm"_s) : at.toString(u"yyyy-MM-dd HH:mm"_s);
}

} // namespace

std::optional<RunNotices::Notice> RunNotices::runEnded(const RunOutcome &outcome, bool unattended,
                                                       const QDateTime &at, bool french)
{
    const DesktopTexts::Texts texts = DesktopTexts::texts(french);
    switch (outcome.status) {
    case RunOutcome::Status::Failed:
        m_lastRun = at;
        m_lastFailed = true;
        // A run by hand told its failure in a box already.
        if (!unattended)
            return std::nullopt;
        // Set only past the return above, so a failure by hand leaves it as it was.
        m_failing = true;
        return Notice {texts.runFailedTitle, outcome.failure, true};
    case RunOutcome::Status::Written:
        m_lastRun = at;
        m_lastFailed = false;
        // A run by hand can mend it too, since unattended is not looked at here. Two unattended
        // failures, then two written lists, give two failure notices, one mended notice and then
        // none.
        if (!m_failing)
            return std::nullopt;
        m_failing = false;
        return Notice {texts.runMendedTitle, texts.runMendedBody + u' ' + outcome.listPath, false};
    // Neither outcome touches the members: the tip keeps telling of the run before, and a failure
    // still waits for a written list.
    case RunOutcome::Status::EmptySource:
    case RunOutcome::Status::Declined:
        break;
    }
    return std::nullopt;
}

QString RunNotices::tip(const QString &name, const std::optional<QDateTime> &nextRun,
                        const QDateTime &now, bool french) const
{
    const DesktopTexts::Texts texts = DesktopTexts::texts(french);
    QString tip = name;
    // m_lastFailed means something only once m_lastRun is set; runEnded() sets both together.
    if (m_lastRun)
        tip += u'\n' + (m_lastFailed ? texts.lastRunFailed : texts.lastRunWritten) + u' '
            + shownTime(*m_lastRun, now);
    if (nextRun)
        tip += u'\n' + texts.nextRun + u' ' + shownTime(*nextRun, now);
    return tip;
}
