// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/options/CaptionButtons.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// What tells a check box from an option button to the style.
struct Kind
{
    QStyle::ControlElement control;
    QStyle::SubElement contents;
    QStyle::PixelMetric indicatorWidth;
    QStyle::PixelMetric indicatorHeight;
    QStyle::PixelMetric spacing;
};

constexpr Kind checkBoxKind {QStyle::CE_CheckBox, QStyle::SE_CheckBoxContents,
                             QStyle::PM_IndicatorWidth, QStyle::PM_IndicatorHeight,
                             QStyle::PM_CheckBoxLabelSpacing};
constexpr Kind optionKind {QStyle::CE_RadioButton, QStyle::SE_RadioButtonContents,
                           QStyle::PM_ExclusiveIndicatorWidth, QStyle::PM_ExclusiveIndicatorHeight,
                           QStyle::PM_RadioButtonLabelSpacing};

// The style adds 4 pixels around the caption for the focus frame.
constexpr int focusMargin = 4;

// The painted lines and the focus frame share these flags. Either mnemonic flag keeps the
// ampersand out of the drawn text; the style only decides whether the letter after it is
// underlined.
int textFlags(const QAbstractButton *button, const QStyleOption &option)
{
    const bool underline
        = button->style()->styleHint(QStyle::SH_UnderlineShortcut, &option, button);
    return Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap
        | (underline ? Qt::TextShowMnemonic : Qt::TextHideMnemonic);
}

// The width of a button that its caption can't use. With a 13 pixel indicator and a spacing of 6
// it is 13 + 6 + 4 = 23, so a button 123 wide wraps its caption at 100. Measuring and painting
// both subtract this value; if they differed, the painted lines could break elsewhere than the
// measured ones.
int overhead(const QAbstractButton *button, const Kind &kind)
{
    const QStyle *style = button->style();
    return style->pixelMetric(kind.indicatorWidth, nullptr, button)
        + style->pixelMetric(kind.spacing, nullptr, button) + focusMargin;
}

int indicatorHeight(const QAbstractButton *button, const Kind &kind)
{
    return button->style()->pixelMetric(kind.indicatorHeight, nullptr, button);
}

// The caption on one line.
QSize oneLineSize(const QAbstractButton *button, const Kind &kind)
{
    // Polishing applies the style's and style sheet's settings first, so a button that was never
    // shown is measured with the font it will be painted in.
    button->ensurePolished();
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    return {text.width() + overhead(button, kind),
            qMax(text.height() + focusMargin, indicatorHeight(button, kind))};
}

// The caption wrapped at its longest word: the narrowest it can be shown.
QSize narrowestSize(const QAbstractButton *button, const Kind &kind)
{
    button->ensurePolished();
    // A rectangle one pixel wide forces a break at every place where one is allowed. The result is
    // not clipped to that pixel, so its width is that of the widest unbreakable piece.
    const QRect text = button->fontMetrics().boundingRect(
        QRect(0, 0, 1, 100000), Qt::TextWordWrap | Qt::TextShowMnemonic, button->text());
    return {text.width() + overhead(button, kind),
            qMax(text.height() + focusMargin, indicatorHeight(button, kind))};
}

// Height of the wrapped lines alone, without focus margin or indicator; wrappedHeight() adds
// those.
int linesHeight(const QAbstractButton *button, const Kind &kind, int width)
{
    button->ensurePolished();
    // A button narrower than its overhead would give a zero or negative width; one pixel is the
    // least that is wrapped at.
    const int textWidth = qMax(1, width - overhead(button, kind));
    return button->fontMetrics()
        .boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap | Qt::TextShowMnemonic,
                      button->text())
        .height();
}

int wrappedHeight(const QAbstractButton *button, const Kind &kind, int width)
{
    // Two lines of 15 pixels need 30 + 4 = 34; a short caption beside a taller indicator gets the
    // indicator's height instead.
    return qMax(linesHeight(button, kind, width) + focusMargin, indicatorHeight(button, kind));
}

// The indicator as the style draws it, then the caption wrapped within the
// rest of the button, with the focus frame around the caption.
void paintButton(QAbstractButton *button, QStyleOptionButton &option, const Kind &kind)
{
    QStylePainter painter(button);
    // Text and focus are taken out of the option before drawControl(), so the style draws the
    // indicator only. Otherwise it would also draw its own caption and focus frame, and the
    // wrapped caption would be painted over them.
    const QString text = option.text;
    const bool focused = option.state & QStyle::State_HasFocus;
    option.text.clear();
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(kind.control, option);

    // The text goes back in before the style is asked for the contents rectangle. The focus flag
    // stays cleared; from here on the saved value decides.
    option.text = text;
    // The same width as heightForWidth() wraps at, so the lines break alike.
    QRect area
        = button->style()->subElementRect(kind.contents, &option, button).adjusted(1, 2, 0, -2);
    // Only the right edge moves: the caption still starts where the style puts the contents, plus
    // one pixel.
    area.setWidth(qMax(1, button->width() - overhead(button, kind)));
    const int flags = textFlags(button, option);
    painter.drawItemText(area, flags, option.palette, button->isEnabled(), text,
                         QPalette::WindowText);

    if (focused) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        // The frame follows the lines as they were wrapped, one pixel outside them on each side,
        // and not the whole area left for the caption.
        focus.rect = button->fontMetrics().boundingRect(area, flags, text).adjusted(-1, -1, 1, 1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace

CheckBox::CheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{}

// The width without any wrapping, which CaptionFit::measure() reads as the need of each caption.
QSize CheckBox::sizeHint() const
{
    return oneLineSize(this, checkBoxKind);
}

QSize CheckBox::minimumSizeHint() const
{
    return narrowestSize(this, checkBoxKind);
}

int CheckBox::heightForWidth(int width) const
{
    return wrappedHeight(this, checkBoxKind, width);
}

int CheckBox::captionHeight(int width) const
{
    return linesHeight(this, checkBoxKind, width);
}

void CheckBox::paintEvent(QPaintEvent *)
{
    // initStyleOption() fills in the caption, check state and focus that paintButton() then draws
    // in separate steps; the base class's painting is not called.
    QStyleOptionButton option;
    initStyleOption(&option);
    paintButton(this, option, checkBoxKind);
}

// The whole button, so that a click on a second caption line counts.
bool CheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

OptionButton::OptionButton(const QString &text, QWidget *parent)
    : QRadioButton(text, parent)
{}

QSize OptionButton::sizeHint() const
{
    return oneLineSize(this, optionKind);
}

QSize OptionButton::minimumSizeHint() const
{
    return narrowestSize(this, optionKind);
}

int OptionButton::heightForWidth(int width) const
{
    return wrappedHeight(this, optionKind, width);
}

// Smaller than heightForWidth() by at least the focus margin.
int OptionButton::captionHeight(int width) const
{
    return linesHeight(this, optionKind, width);
}

void OptionButton::paintEvent(QPaintEvent *)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    paintButton(this, option, optionKind);
}

// As in CheckBox, the indicator, every caption line and the blank space beside them all take the
// click.
bool OptionButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}
