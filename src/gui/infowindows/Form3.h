// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;

// The credits window: the maker's brand picture (Image1) and contact address
// (Label1), the same in both languages. A small tool window like the About
// window, centred on the screen when created, modeless, discarded when
// closed (WA_DeleteOnClose).
class Form3 final : public QWidget
{
    Q_OBJECT

public:
    explicit Form3(QWidget *parent = nullptr);

private:
    QLabel *Image1 = nullptr; // the maker's brand picture
    QLabel *Label1 = nullptr; // the maker's contact address, over the picture
};
