// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QTabBar;

// A tab strip as the options dialog uses it: tabs numbered from 1, a
// caption and a tool tip per tab, and one click whenever the selected tab
// changes, whether the user or code changed it. It draws the tabs and the
// frame of the page area; the pages themselves are its siblings.
class TabStrip final : public QWidget
{
    Q_OBJECT

public:
    explicit TabStrip(QWidget *parent = nullptr);

    void addTab(const QString &caption, const QString &toolTip);
    int count() const;
    int selectedTab() const; // 1 to count()
    void selectTab(int number); // raises clicked() when the selection changes
    QString caption(int number) const;
    void setCaption(int number, const QString &caption);
    QString toolTip(int number) const;
    QTabBar *tabBar() const { return m_bar; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QTabBar *m_bar;
};
