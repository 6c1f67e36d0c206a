// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mainwindow/Regeneration.h"

#include "listing/MainFormState.h"

#include <limits>

namespace Regeneration {

bool countMinute(MainFormState &state)
{
    if (state.ItsTheTime < std::numeric_limits<qint16>::max())
        ++state.ItsTheTime;
    // With a period of 30, the step from 29 to 30 gives true and the next, to 31, false.
    return state.ItsTheTime == state.AutoUpdateTime;
}

} // namespace Regeneration
