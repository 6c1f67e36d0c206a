/*
 * Centres a window, frame included, on the whole area of its screen; without a screen it is not
 * moved.
 */
#include "InfoWindow.h"

#include <QScreen>
#include <QWidget>

namespace InfoWindow {

void centre(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace InfoWindow
