// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/options/OptionsHost.h"

#include "listing/MainFormState.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>

// The main window as the options dialog sees it, over a real store in a
// temporary INI file. Every call is logged; a key the dialog wrote shows in
// the log as "write Key" at the next call, so the log tells the order of
// writes and host calls alike.
class FakeOptionsHost final : public OptionsHost
{
public:
    FakeOptionsHost()
        : m_store(m_dir.filePath(QStringLiteral("OSK.ini")))
    {
        m_seen = snapshot();
    }

    MainFormState &state() override { return m_state; }
    SettingsStore &store() override
    {
        logWrites();
        return m_store;
    }
    void setListName(const QString &name) override
    {
        logWrites();
        listName = name;
        log << QStringLiteral("setListName ") + name;
    }
    void relabelWindows(bool french) override
    {
        logWrites();
        log << (french ? QStringLiteral("relabel French") : QStringLiteral("relabel English"));
    }

    // The store itself, without logging: for setting up and checking.
    SettingsStore &rawStore() { return m_store; }
    QString stored(const SettingKey &key) const { return m_store.stored(key).value_or(absent()); }
    static QString absent() { return QStringLiteral("<absent>"); }

    // The log up to now, with the writes since the last call.
    QStringList takeLog()
    {
        logWrites();
        QStringList taken = log;
        log.clear();
        return taken;
    }
    void clearLog()
    {
        m_seen = snapshot();
        log.clear();
    }

    MainFormState m_state;
    QString listName;
    QStringList log;

private:
    std::array<QString, SettingKeys::all.size()> snapshot() const
    {
        std::array<QString, SettingKeys::all.size()> values;
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = stored(SettingKeys::all[i]);
        return values;
    }
    // Only a changed value shows: tests that look at the order fill the store
    // with values the dialog never writes first.
    void logWrites()
    {
        const auto now = snapshot();
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] != m_seen[i])
                log << QStringLiteral("write ") + SettingKeys::all[i].nameString();
        }
        m_seen = now;
    }

    QTemporaryDir m_dir;
    SettingsStore m_store;
    std::array<QString, SettingKeys::all.size()> m_seen;
};
