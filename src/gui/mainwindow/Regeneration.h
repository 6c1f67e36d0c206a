// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct MainFormState;

namespace Regeneration {

// One tick of Timer1: one more minute on ItsTheTime, which stops at the
// largest 16-bit value instead of wrapping round to negative counts; true
// when the count now equals the period AutoUpdateTime.
bool countMinute(MainFormState &state);

} // namespace Regeneration
