/*
 * Builds a tool window with two named labels; closing it deletes it and both.
 */
#include "Form3.h"

#include <QLabel>

Form3::Form3(QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , Image1(new QLabel(this))
    , Label1(new QLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    Image1->setObjectName(QStringLiteral("Image1"));
    Label1->setObjectName(QStringLiteral("Label1"));
}
