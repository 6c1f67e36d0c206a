// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QStringList>

#include <vector>

class QWidget;

// Places the controls of one container at the rectangles the window gives
// them, except where the real font would cut a caption that the rectangle
// was sized for with another font. Such a control is widened up to the next
// control on its row or the container's right edge. When that is not enough, the rest of its row
// moves right if the row still fits; otherwise a caption that can wrap grows in height, first into
// the free space around it, then by pushing down what lies below it.
namespace CaptionFit {

struct Item
{
    QWidget *control = nullptr;
    QRect given; // the window's place and size for it, in pixels inside the container
    QStringList texts; // every caption it may carry; none: it keeps its size
    QSize size; // the size it needs, set by measure() unless preset
    int left = 0; // set by measure(): a neighbour may push it to the right
};

// Sizes every captioned item for the longest of its captions; an item
// without captions keeps a preset size, or its given size.
void measure(std::vector<Item> &items, int rightEdge);

// Moves and resizes the controls. contentTop is where the container's
// content starts (below a frame's title). Returns how far the lowest edge of
// the content moved down, which the container must grow by.
int place(std::vector<Item> &items, int contentTop);

// The caption a control shows, set or read the way its kind needs.
QString caption(const QWidget *control);
void setCaption(QWidget *control, const QString &text);

} // namespace CaptionFit
