// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WindowSession.h"

#include "gui/controls/DirListBox.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

void typeKeys(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        // A character such as "é" (U+00E9) has no key code here, so it travels as the event's
        // text.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The members are initialised in declaration order: the folder, the path inside it, then the store
// on that path.
WindowSession::WindowSession()
    : m_settingsFile(m_tmp.filePath(u"settings/OSK.conf"_s))
    , m_store(std::make_unique<SettingsStore>(m_settingsFile))
{}

WindowSession::~WindowSession()
{
    m_window.reset();
}

QString WindowSession::folder(const QString &name) const
{
    const QString path = m_tmp.filePath(name);
    QDir().mkpath(path);
    return path;
}

Form1 &WindowSession::start(MessageBoxes *messages)
{
    // On a second call the new window is built before the old one is destroyed.
    m_window = std::make_unique<Form1>(*m_store, messages ? *messages : boxes, starter, tray);
    return *m_window;
}

void WindowSession::chooseFolders(const QString &source, const QString &destination)
{
    // start() must have run, since the lists are looked up by name inside the window.
    control<DirListBox>(u"Dir1"_s)->setPath(source);
    control<DirListBox>(u"Dir2"_s)->setPath(destination);
}
