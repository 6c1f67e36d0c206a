// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/controls/Volumes.h"

#include <QComboBox>
#include <QVector>

// The drive list: the volumes a user would pick from. Drive is a path that
// a folder list accepts; changed() follows every real change of the choice,
// by the user or by code. A volume that cannot be opened is still listed:
// the folder list refuses it, and the window's handler swallows that.
class DriveListBox final : public QComboBox
{
    Q_OBJECT

public:
    // Lists the mounted volumes and shows the one holding the current folder.
    explicit DriveListBox(QWidget *parent = nullptr);

    QString drive() const;
    // Shows the volume that holds path; false when none does.
    bool setDrive(const QString &path);

    // Replaces the volumes listed, keeping the drive shown; when it is no
    // longer mounted it stays listed until another is chosen.
    void setVolumes(const QVector<Volume> &volumes);
    // Lists these volumes alone, a drive no longer mounted dropped, and shows
    // the one holding the folder now shown beside it; raises no changed().
    void showMounted(const QVector<Volume> &volumes, const QString &folderShown);

    void showPopup() override;

Q_SIGNALS:
    void changed();

private:
    QVector<Volume> m_volumes;
};
