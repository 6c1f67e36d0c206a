// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/infowindows/Form2.h"

#include "gui/infowindows/InfoWindow.h"

#include "gui/controls/Twips.h"
#include "resources/QuillornResources.h"

#include <QLabel>

#include <algorithm>

using namespace Qt::StringLiterals;

Form2::Form2(QWidget *parent)
    : QWidget(parent, InfoWindow::flags)
    , Label2(new QLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"Form2"_s);
    setWindowIcon(QuillornResources::windowIcon());
    Label2->setObjectName(u"Label2"_s);

    // The label's width in twips is too narrow for the address in the real font:
    // label and window widen to the longer of the two languages' texts, so
    // that the window keeps one size and stays centred.
    const QRect given = Twips::rect(120, 480, 4935, 255, this);
    int need = 0;
    for (const bool french : {true, false}) {
        Label2->setText(Texts::about(french).updates);
        need = std::max(need, Label2->sizeHint().width());
    }
    Label2->setGeometry(
        QRect(given.topLeft(), QSize(std::max(given.width(), need), given.height())));
    const QSize client = Twips::size(5190, 855, this);
    const int rightMargin = Twips::toPixels(5190 - 120 - 4935, this);
    setFixedSize(std::max(client.width(), Label2->geometry().right() + 1 + rightMargin),
                 client.height());

    setTexts(Texts::about(true));
    InfoWindow::centre(this);
    InfoWindow::closeOnEscape(this);
}

void Form2::setTexts(const Texts::AboutTexts &texts)
{
    setWindowTitle(texts.title);
    Label2->setText(texts.updates);
}
