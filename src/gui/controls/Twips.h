// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <algorithm>

// The windows give their controls' places and sizes in twips: 1440 to the
// inch, 15 to the pixel at 96 DPI. Converted at the screen's DPI, the
// windows keep their proportions on any screen.
//
// They were drawn for a smaller face than today's desktops use, and their
// single-line controls (255 twips high) hold a line of the standard face,
// 9 points, 14 pixels at 96 DPI. A larger face (10, 11, 12 points, or a
// larger default face) scales every twip by its line height over that one,
// so that the windows grow with their captions and nothing runs into its
// neighbour; the standard face, or a smaller one, leaves them as drawn.
namespace Twips {

// The line height, in pixels at 96 DPI, the twips were drawn for.
inline constexpr qreal drawnLineHeight = 14.0;

// How much the window's face asks the twips to grow: 1 for the standard face.
inline qreal fontScale(const QWidget *widget)
{
    if (!widget)
        return 1.0;
    // The window's face: a control with a face of its own (the credits'
    // address) does not move the layout.
    const QWidget *window = widget->window();
    const qreal dpi = window->logicalDpiY() > 0 ? window->logicalDpiY() : 96.0;
    // Whole pixels, as the face is drawn: the standard face scales by exactly 1.
    const qreal height = QFontMetrics(window->font()).height() * 96.0 / dpi;
    return std::max(1.0, height / drawnLineHeight);
}

inline int toPixels(int twips, const QWidget *widget)
{
    const qreal dpi = widget ? widget->logicalDpiX() : 96.0;
    return qRound(twips / 15.0 * dpi / 96.0 * fontScale(widget));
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
