// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/options/CaptionFit.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

namespace CaptionFit {

namespace {

// Pixels kept between neighbours that a grown control would otherwise
// touch: a caption beside a text box, and one control above another.
constexpr int sideGap = 4;
constexpr int gap = 2;

// QRect's bottom() is the last pixel inside, and the comparison is strict, so an overlap of a
// single pixel line does not make a row: tops 0 and 19 with heights of 20 count as separate rows.
bool sameRow(const QRect &a, const QRect &b)
{
    return a.top() < b.bottom() && b.top() < a.bottom();
}

bool sameColumn(const QRect &a, const QRect &b)
{
    return a.left() < b.right() && b.left() < a.right();
}

} // namespace

QString caption(const QWidget *control)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *frame = qobject_cast<const QGroupBox *>(control))
        return frame->title();
    // Other kinds of control have no caption here, and setCaption() leaves them unchanged.
    return {};
}

void setCaption(QWidget *control, const QString &text)
{
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
    else if (auto *frame = qobject_cast<QGroupBox *>(control))
        frame->setTitle(text);
}

void measure(std::vector<Item> &items, int rightEdge)
{
    for (Item &item : items) {
        item.left = item.given.left();
        if (!item.size.isValid())
            item.size = item.given.size();
    }
    std::vector<Item *> order;
    for (Item &item : items)
        order.push_back(&item);
    std::stable_sort(order.begin(), order.end(), [](const Item *a, const Item *b) {
        return a->given.left() < b->given.left();
    });

    for (std::size_t i = 0; i < order.size(); ++i) {
        Item &item = *order[i];
        if (item.texts.isEmpty())
            continue;
        std::vector<Item *> rightOfIt; // the rest of its row, left to right
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            if (sameRow(order[j]->given, item.given))
                rightOfIt.push_back(order[j]);
        }

        const QString shown = caption(item.control);
        int need = 0;
        for (const QString &text : std::as_const(item.texts)) {
            setCaption(item.control, text);
            need = std::max(need, item.control->sizeHint().width());
        }
        const int limit = rightOfIt.empty() ? rightEdge : rightOfIt.front()->left - sideGap;
        const int room = limit - item.left;
        int width = std::max(need, std::min(item.given.width(), room));
        if (need > room && !rightOfIt.empty()) {
            const Item *last = rightOfIt.back();
            const int shift = need - room;
            Item *next = rightOfIt.front();
            if (last->left + last->size.width() + shift <= rightEdge) {
                for (Item *other : rightOfIt)
                    other->left += shift;
            } else if (item.control->hasHeightForWidth()) {
                width = room;
            } else if (next->texts.isEmpty()
                       && next->size.width() - shift >= next->given.width() / 2) {
                // A box without a caption beside it gives up some of its width.
                next->left += shift;
                next->size.setWidth(next->size.width() - shift);
            }
        } else if (need > room && item.control->hasHeightForWidth()) {
            width = room;
        }
        // A caption on one line needs its descent and the focus frame too,
        // which the height drawn for another font may lack.
        int height = item.given.height();
        if (need > width || item.control->hasHeightForWidth()) {
            for (const QString &text : std::as_const(item.texts)) {
                setCaption(item.control, text);
                height = std::max(height, item.control->heightForWidth(width));
            }
        }
        setCaption(item.control, shown);
        item.size = QSize(width, height);
    }
}

int place(std::vector<Item> &items, int contentTop)
{
    std::vector<Item *> order;
    for (Item &item : items)
        order.push_back(&item);
    std::stable_sort(order.begin(), order.end(),
                     [](const Item *a, const Item *b) { return a->given.top() < b->given.top(); });

    // Filled in step with order, so placed[j] is the new rectangle of order[j].
    std::vector<QRect> placed;
    int givenBottom = 0;
    int newBottom = 0;
    for (const Item *item : order) {
        int top = item->given.top();
        int ceiling = contentTop;
        for (std::size_t j = 0; j < placed.size(); ++j) {
            if (order[j]->given.bottom() >= item->given.top())
                continue; // on the same row
            // A control above that grew or moved pushes this one down, but
            // only as far as it comes closer than the gap.
            top = std::max(top, placed[j].bottom() + 1 + gap);
            // Only controls that share columns limit growth upwards; those above but off to the
            // side do not.
            if (sameColumn(order[j]->given, item->given))
                ceiling = std::max(ceiling, placed[j].bottom() + 1 + gap);
        }
        // A control that grew in height takes half of it above, as far as
        // the free space there allows, and the rest below.
        const int growth = item->size.height() - item->given.height();
        // For a growth of 15, half rounded up is 8. With top at 40 and ceiling at 35, only 5 are
        // free, so the control starts at 35 and the other 10 go below.
        if (growth > 0)
            top -= std::min((growth + 1) / 2, std::max(0, top - ceiling));
        const QRect rect(QPoint(item->left, top), item->size);
        item->control->setGeometry(rect);
        placed.push_back(rect);
        givenBottom = std::max(givenBottom, item->given.bottom());
        newBottom = std::max(newBottom, rect.bottom());
    }
    // Never negative: a container is not asked to shrink, and an empty list gives 0.
    return std::max(0, newBottom - givenBottom);
}

} // namespace CaptionFit
