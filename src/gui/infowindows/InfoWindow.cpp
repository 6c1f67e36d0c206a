#include "gui/infowindows/InfoWindow.h"

#include "gui/controls/Twips.h"

#include <QScreen>
#include <QWidget>

namespace InfoWindow {

void centre(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    window->move(Twips::centredTopLeft(screen->geometry(), window->frameGeometry().size(), window));
}

} // namespace InfoWindow
