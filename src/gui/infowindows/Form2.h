// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "listing/format/Texts.h"

class QLabel;

// The About window: the program, its version and where updates are found.
// Created with its French texts and centred on the screen; the
// language is applied through setTexts(). A small tool window (title bar
// with a close box only, fixed size, no taskbar entry), modeless, discarded
// when closed (WA_DeleteOnClose).
class Form2 final : public QWidget
{
    Q_OBJECT

public:
    explicit Form2(QWidget *parent = nullptr);

    void setTexts(const Texts::AboutTexts &texts);

private:
    QLabel *Label2 = nullptr; // where updates are found: the download page's address
};
