// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/StatusBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// Draws one line of text in a frame from the current style, cutting it to the width only while
// painting, so text() keeps the whole string and a wider bar shows more.
StatusBar::StatusBar(QWidget *parent)
    : QWidget(parent)
{}

void StatusBar::setText(const QString &text)
{
    m_text = text;
    update();
}

void StatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption panel;
    panel.initFrom(this);
    panel.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &panel, &painter, this);
    // Half the style's margin plus 2, in whole pixels: a margin of 9 gives 6.
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this) / 2 + 2;
    const QRect textRect = rect().adjusted(margin, 0, -margin, 0);
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
