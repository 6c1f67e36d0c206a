// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCheckBox>
#include <QRadioButton>

// Check boxes and option buttons whose caption wraps onto further lines when
// the width they were given is too narrow for the real font: the widths in
// twips were chosen for another font, and a caption must never be cut.
// captionHeight() tells the height the caption's lines take at a width;
// heightForWidth() adds the room of the focus frame, as Qt's own buttons do.

class CheckBox final : public QCheckBox
{
public:
    explicit CheckBox(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    int captionHeight(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

class OptionButton final : public QRadioButton
{
public:
    explicit OptionButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    int captionHeight(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};
