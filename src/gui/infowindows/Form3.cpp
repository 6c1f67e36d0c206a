// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/infowindows/Form3.h"

#include "gui/infowindows/InfoWindow.h"

#include "gui/controls/Twips.h"
#include "listing/format/Texts.h"
#include "resources/QuillornResources.h"

#include <QLabel>
#include <QPixmap>

#include <algorithm>

using namespace Qt::StringLiterals;

// Builds the whole credits window in one pass: a picture fills it and the contact text lies on
// top. Image1 is created before Label1, and later siblings stack above earlier ones, so that order
// keeps the text visible.
Form3::Form3(QWidget *parent)
    : QWidget(parent, InfoWindow::flags)
    , Image1(new QLabel(this))
    , Label1(new QLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"Form3"_s);
    QuillornResources::init();
    setWindowIcon(QuillornResources::windowIcon());
    const Texts::CreditsTexts texts = Texts::credits();
    setWindowTitle(texts.title);
    setFixedSize(Twips::size(4380, 4215, this));

    // The picture keeps its own size (295 x 282 at 96 DPI) and a little of
    // it lies beyond the window's edges, which cut it off.
    Image1->setObjectName(u"Image1"_s);
    Image1->setPixmap(QPixmap(u":/pictures/credits.jpg"_s));
    // Stretches the picture to its label, so that it grows with the DPI and the face as the window
    // does: 4425 twips are 295 pixels at 96 DPI, against the window's 292.
    Image1->setScaledContents(true);
    Image1->setGeometry(Twips::rect(0, 0, 4425, 4230, this));

    Label1->setObjectName(u"Label1"_s);
    Label1->setText(texts.contact);
    QFont font(u"Comic Sans MS"_s, 12);
    font.setBold(true);
    Label1->setFont(font);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label1->setPalette(palette);
    Label1->setAutoFillBackground(false); // the picture shows through
    const QRect given = Twips::rect(1800, 3840, 2655, 375, this);
    // The font must be set by now, since the size hint measures the text in it; a wider text
    // extends the label to the right only.
    Label1->setGeometry(
        QRect(given.topLeft(),
              QSize(std::max(given.width(), Label1->sizeHint().width()), given.height())));

    InfoWindow::centre(this);
    InfoWindow::closeOnEscape(this);
}
