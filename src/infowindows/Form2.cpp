/*
 * Builds a tool window with one label, deleted on closing; setTexts replaces title and label text,
 * first from the constructor.
 */
#include "Form2.h"

#include <QLabel>

Form2::Form2(QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , Label2(new QLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    Label2->setObjectName(QStringLiteral("Label2"));
    setTexts(Captions::about(true));
}

void Form2::setTexts(const Captions::AboutTexts &texts)
{
    setWindowTitle(texts.title);
    Label2->setText(texts.label);
}
