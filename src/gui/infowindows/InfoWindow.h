// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Qt>

class QWidget;

// What the About and credits windows share: their border and their place.
namespace InfoWindow {

// A small title bar with a close box only: no minimise, no maximise, fixed
// size, and, as a tool window, no taskbar entry.
inline constexpr Qt::WindowFlags flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Moves the window to the middle of its screen; done once, at creation, so
// that a window the user moved stays where it was put.
void centre(QWidget *window);

// Escape closes the window, as it does a dialog.
void closeOnEscape(QWidget *window);

} // namespace InfoWindow
