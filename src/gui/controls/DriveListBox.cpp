// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/DriveListBox.h"

#include <QDir>
#include <QSignalBlocker>

// Keeps a combo box and its volume list in step, row for row, so the current index serves for
// both. Refills run with signals blocked; a choice by the user or through setDrive() raises
// changed().
DriveListBox::DriveListBox(QWidget *parent)
    : QComboBox(parent)
{
    setVolumes(Volumes::pickable(Volumes::mounted(), QDir::homePath()));
    setDrive(QDir::currentPath());
    // Connected last, so choosing the first drive raises no changed().
    connect(this, &QComboBox::currentIndexChanged, this, &DriveListBox::changed);
}

QString DriveListBox::drive() const
{
    const int index = currentIndex();
    return index < 0 ? QString() : m_volumes.at(index).path;
}

bool DriveListBox::setDrive(const QString &path)
{
    const int index = Volumes::holding(m_volumes, QDir::cleanPath(path));
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

void DriveListBox::setVolumes(const QVector<Volume> &volumes)
{
    const QString shown = drive();
    QVector<Volume> next = volumes;
    int index = -1;
    for (int i = 0; i < next.size(); ++i) {
        if (next.at(i).path == shown)
            index = i;
    }
    // The drive shown is missing from the new list, so its old entry is added at the end: with B
    // shown, A and B replaced by A gives A, B again.
    if (index < 0 && !shown.isEmpty()) {
        next.append(m_volumes.at(currentIndex()));
        index = int(next.size()) - 1;
    }
    if (next == m_volumes)
        return;

    // The drive shown stays the same: nothing to notify.
    const QSignalBlocker blocker(this);
    m_volumes = next;
    clear();
    for (const Volume &volume : std::as_const(m_volumes))
        addItem(volume.label);
    // Adding to an empty box selects its first row, so the index is set after filling; -1 leaves
    // nothing chosen.
    setCurrentIndex(index);
}

void DriveListBox::showMounted(const QVector<Volume> &volumes, const QString &folderShown)
{
    const QSignalBlocker blocker(this);
    if (volumes != m_volumes) {
        m_volumes = volumes;
        clear();
        for (const Volume &volume : std::as_const(m_volumes))
            addItem(volume.label);
    }
    // Done even when the volumes are the same, as the folder may have moved to another one.
    setCurrentIndex(Volumes::holding(m_volumes, QDir::cleanPath(folderShown)));
}

void DriveListBox::showPopup()
{
    // Media plugged in since the last look show up when the list opens.
    setVolumes(Volumes::pickable(Volumes::mounted(), QDir::homePath()));
    QComboBox::showPopup();
}
