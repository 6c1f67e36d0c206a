// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/StatusBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

// A screen reader sees a status bar, not a filler.
QAccessibleInterface *accessibleStatusBar(const QString &className, QObject *object)
{
    if (className == QLatin1StringView("StatusBar") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::StatusBar);
    return nullptr;
}

} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(&accessibleStatusBar), true);
    Q_UNUSED(accessible);
    setCursor(Qt::PointingHandCursor);
}

void StatusBar::setText(const QString &text)
{
    m_text = text;
    update();
    // Read by a screen reader as the bar's name, and told when it changes,
    // so that a run's end is heard; costs nothing while none listens.
    setAccessibleName(text);
}

bool StatusBar::isElided() const
{
    return fontMetrics().horizontalAdvance(m_text) > textRect().width();
}

QRect StatusBar::textRect() const
{
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this) / 2 + 2;
    return rect().adjusted(margin, 0, -margin, 0);
}

bool StatusBar::event(QEvent *event)
{
    // The tool tip is the text of the moment, read when asked for, not set
    // at every entry of a run.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (m_text.isEmpty())
            QToolTip::hideText();
        else
            // As rich text, so that a long one wraps and nothing in it is read as markup.
            QToolTip::showText(help->globalPos(), u"<p>"_s + m_text.toHtmlEscaped() + u"</p>"_s,
                               this);
        return true;
    }
    return QWidget::event(event);
}

void StatusBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void StatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption panel;
    panel.initFrom(this);
    panel.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &panel, &painter, this);
    const QRect text = textRect();
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, text.width());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
