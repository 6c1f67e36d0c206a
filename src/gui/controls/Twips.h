// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

// The windows give their controls' places and sizes in twips: 1440 to the
// inch, 15 to the pixel at 96 DPI. Converted at the screen's DPI, the
// windows keep their proportions on any screen.
namespace Twips {

inline int toPixels(int twips, const QWidget *widget)
{
    const qreal dpi = widget ? widget->logicalDpiX() : 96.0;
    return qRound(twips / 15.0 * dpi / 96.0);
}

inline QRect rect(int left, int top, int width, int height, const QWidget *widget)
{
    return QRect(toPixels(left, widget), toPixels(top, widget), toPixels(width, widget),
                 toPixels(height, widget));
}

inline QSize size(int width, int height, const QWidget *widget)
{
    return QSize(toPixels(width, widget), toPixels(height, widget));
}

// The top-left corner that centres a window of that outer size on the
// screen: (screen - window) / 2 worked out in twips, the halving in single
// precision, then back to pixels.
inline QPoint centredTopLeft(const QRect &screen, const QSize &window, const QWidget *widget)
{
    const float perPixelX = 1440.0f / float(widget ? widget->logicalDpiX() : 96);
    const float perPixelY = 1440.0f / float(widget ? widget->logicalDpiY() : 96);
    const float left
        = (float(screen.width()) * perPixelX - float(window.width()) * perPixelX) / 2.0f;
    const float top
        = (float(screen.height()) * perPixelY - float(window.height()) * perPixelY) / 2.0f;
    return screen.topLeft() + QPoint(qRound(left / perPixelX), qRound(top / perPixelY));
}

} // namespace Twips
