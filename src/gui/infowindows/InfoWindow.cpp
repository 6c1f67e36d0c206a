// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/infowindows/InfoWindow.h"

#include "gui/controls/Centring.h"

#include <QShortcut>
#include <QWidget>

namespace InfoWindow {

// Places the small information windows and ties a key to closing them.
void centre(QWidget *window)
{
    Centring::centreOnScreen(window);
}

void closeOnEscape(QWidget *window)
{
    // The window is the shortcut's parent, so it is deleted with it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace InfoWindow
