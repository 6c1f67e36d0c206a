// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// The status bar: one sunken panel with one line of text, set by code.
// A list run sets it once per entry without yielding, so setting the text
// only stores it and schedules one repaint; nothing is laid out again.
class StatusBar final : public QWidget
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
