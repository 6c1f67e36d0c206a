/*
 * Builds a dialog that Qt deletes when it closes, so create it with new and keep no pointer
 * afterwards.
 */
#include "frmOptions.h"

#include "OptionsHost.h"

frmOptions::frmOptions(OptionsHost &host, QWidget *parent)
    : QDialog(parent)
{
    Q_UNUSED(host);
    setAttribute(Qt::WA_DeleteOnClose);
}

frmOptions::~frmOptions() = default;

void frmOptions::selectLanguage(int index)
{
    Q_UNUSED(index);
}

QString frmOptions::titleText() const
{
    return {};
}

void frmOptions::ApplyOptions()
{
}
