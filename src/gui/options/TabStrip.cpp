// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/options/TabStrip.h"

#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

TabStrip::TabStrip(QWidget *parent)
    : QWidget(parent)
    , m_bar(new QTabBar(this))
{
    // Tabs as wide as their captions, never stretched across the strip.
    m_bar->setExpanding(false);
    // paintEvent draws the frame the tabs stand on, so the bar draws no base line of its own.
    m_bar->setDrawBase(false);
    connect(m_bar, &QTabBar::currentChanged, this, &TabStrip::clicked);
}

void TabStrip::addTab(const QString &caption, const QString &toolTip)
{
    // Adding the first tab selects it, which is no click of the user's.
    const QSignalBlocker blocker(m_bar);
    const int index = m_bar->addTab(caption);
    m_bar->setTabToolTip(index, toolTip);
    // The bar is in no layout, so it is sized by hand here and in resizeEvent.
    m_bar->resize(width(), m_bar->sizeHint().height());
}

int TabStrip::count() const
{
    return m_bar->count();
}

int TabStrip::selectedTab() const
{
    // An empty bar has the current index -1, which gives 0 here.
    return m_bar->currentIndex() + 1;
}

void TabStrip::selectTab(int number)
{
    // QTabBar ignores an index out of range, so the selection then stays as it is.
    m_bar->setCurrentIndex(number - 1);
}

QString TabStrip::caption(int number) const
{
    return m_bar->tabText(number - 1);
}

void TabStrip::setCaption(int number, const QString &caption)
{
    m_bar->setTabText(number - 1, caption);
}

QString TabStrip::toolTip(int number) const
{
    return m_bar->tabToolTip(number - 1);
}

void TabStrip::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.shape = m_bar->shape();
    frame.tabBarSize = m_bar->sizeHint();
    frame.tabBarRect = m_bar->geometry();
    // tabRect() is in the bar's coordinates, the frame option in the strip's.
    frame.selectedTabRect = m_bar->tabRect(m_bar->currentIndex()).translated(m_bar->pos());
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    // The frame starts inside the bar's lower edge, so that the selected tab joins it: a bar 24
    // pixels high with an overlap of 2 puts the top at 22.
    frame.rect = rect().adjusted(0, m_bar->height() - overlap, 0, 0);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}

void TabStrip::resizeEvent(QResizeEvent *)
{
    m_bar->resize(width(), m_bar->sizeHint().height());
}
