// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/walk/DirList.h"
#include "listing/ListViews.h"

#include <QDateTime>
#include <QElapsedTimer>

class QTextStream;

// The list run's window, without a window: the source views read the disk,
// the overwrite question is answered by --force, and the progress goes to
// one updating line on a terminal.
class HeadlessViews final : public ListViews
{
public:
    HeadlessViews(QTextStream &err, bool showProgress);

    bool setSource(const QByteArray &folder, QString *reason);
    void setDestination(const QByteArray &folder, const QByteArray &name);
    void setPageTitle(const QString &title) { m_title = title; }
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }
    // Threads reading folders ahead during the walk (1: none).
    void setJobs(int jobs) { m_dir.setJobs(jobs); }
    // Readings kept from run to run (by a watch), before setSource().
    void setReadingStore(ReadingStore *store) { m_dir.setReadingStore(store); }
    // A fixed moment (SOURCE_DATE_EPOCH), else the clock.
    void setFixedMoment(const QDateTime &moment) { m_moment = moment; }
    // Clears the progress line, if one was drawn.
    void clearProgress();

    FolderView &sourceFolders() override { return m_dir; }
    const FileView &sourceFiles() const override { return m_files; }
    StackList &stack() override { return m_stack; }
    QString destinationFolder() const override { return DiskNames::toText(m_destination); }
    QString listName() const override { return DiskNames::toText(m_name); }
    QByteArray nativeDestinationFolder() const override { return m_destination; }
    QByteArray nativeListName() const override { return m_name; }
    QString pageTitle() override { return m_title; }
    void setNameBoxEnabled(bool) override {}
    void setListButtonEnabled(bool) override {}
    void setTimerEnabled(bool) override {}
    // One line, its control characters escaped: a name never drives the terminal.
    void setStatusText(const QString &text) override;
    bool showsEntryNow() const override { return m_showProgress; }
    // The run's messages reach the caller through its outcome.
    void showMessage(ListMessage, const QString &) override {}
    bool askOverwrite(const QString &) override { return m_overwrite; }
    QDateTime now() const override;
    void openInEditor(const QString &) override {}

private:
    QTextStream &m_err;
    const bool m_showProgress;
    DirList m_dir;
    FileList m_files;
    StackList m_stack;
    QByteArray m_destination;
    QByteArray m_name;
    QString m_title;
    bool m_overwrite = false;
    QDateTime m_moment;
    QElapsedTimer m_sinceProgress;
    bool m_progressShown = false;
};
