#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

// The windows are designed in twips: 1440 to the inch, 15 to the pixel at
// 96 DPI. The design is reproduced at the screen's DPI.
namespace Twips {

inline int toPixels(int twips, const QWidget *widget)
{
    const qreal dpi = widget ? widget->logicalDpiX() : 96.0;
    return qRound(twips / 15.0 * dpi / 96.0);
}

inline QRect rect(int left, int top, int width, int height, const QWidget *widget)
{
    return QRect(toPixels(left, widget), toPixels(top, widget), toPixels(width, widget), toPixels(height, widget));
}

inline QSize size(int width, int height, const QWidget *widget)
{
    return QSize(toPixels(width, widget), toPixels(height, widget));
}

} // namespace Twips
