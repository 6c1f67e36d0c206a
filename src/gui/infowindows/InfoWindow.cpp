// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/infowindows/InfoWindow.h"

#include "gui/controls/Centring.h"

namespace InfoWindow {

// Hands the window to the centring code the main window also uses.
void centre(QWidget *window)
{
    Centring::centreOnScreen(window);
}

} // namespace InfoWindow
