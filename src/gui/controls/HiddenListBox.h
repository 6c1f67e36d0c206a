// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/ListViews.h"

#include <QWidget>

// The list box that serves the walk as its stack: placed outside the
// window's visible area and never seen, so it draws nothing.
class HiddenListBox final : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    StackList &stack() { return m_stack; }
    const StackList &stack() const { return m_stack; }

private:
    StackList m_stack;
};
