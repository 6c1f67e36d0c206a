// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace Centring {

// Centres a window on its screen by its outer size, title bar and frame
// included. A window manager frames a window only once it is shown, so a
// window centred before that is centred again, once, as soon as its frame
// is known; a window shown without any frame stays where it was put.
void centreOnScreen(QWidget *window);

} // namespace Centring
