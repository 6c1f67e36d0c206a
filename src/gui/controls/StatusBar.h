// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// The status bar: one sunken panel with one line of text, set by code.
// A list run sets it once per entry without yielding, so setting the text
// only stores it and schedules one repaint; nothing is laid out again.
// A text too long for the panel is cut on screen; its tool tip shows it
// whole, and a click asks for it whole (clicked()).
class StatusBar final : public QWidget
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The text is cut on screen.
    bool isElided() const;

Q_SIGNALS:
    void clicked();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect textRect() const;

    QString m_text;
};
