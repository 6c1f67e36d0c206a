// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/SettingKeys.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class QSettings;
struct MainFormState;

// The per-user store of named text values: organisation "OSK", group "QUOR".
// The key names, the "Oui"/"Non" switch form and the number form are
// declared once, next to it (SettingKeys.h).
//
// The values live in the INI file OSK.conf in the user's configuration
// folder ($XDG_CONFIG_HOME, usually ~/.config). Only the user's own store
// counts: a system-wide OSK.conf supplies nothing, so an absent key always
// reads as its default.
class SettingsStore final
{
public:
    // The user's own store, shared by quillorn and quillorn-list.
    SettingsStore();
    // A store in a given INI file (tests, and the command line's --settings if any).
    explicit SettingsStore(const QString &iniFile);
    ~SettingsStore();

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // Every key is reached through its declaration (SettingKeys.h), so that
    // its name and default are written once.

    // The stored text, or the key's default when it is absent. A key written
    // with the empty text is present and reads as empty. A value that a hand
    // edit turned into something other than text (Qt's "@Rect(...)",
    // "@Invalid()" forms and the like) reads as the default; an unquoted
    // list "a, b" reads as the text "a, b".
    QString read(const SettingKey &key) const;
    // The stored text as read() gives it, or nothing when the key is absent
    // or holds no text.
    std::optional<QString> stored(const SettingKey &key) const;
    bool contains(const SettingKey &key) const;
    // Creates or replaces the value. A store that cannot be written changes
    // nothing and is not fatal: false tells the caller, nobody must stop.
    bool write(const SettingKey &key, const QString &value);
    // A switch key: on only for the exact text "Oui".
    bool readSwitch(const SettingKey &key) const;
    // A number key: the key's default when the text does not convert or lies
    // outside the key's range.
    qint16 readNumber(const SettingKey &key) const;

    // Where the values live (for messages and the README).
    QString fileName() const;
    // Takes the values as the file holds them now: the store keeps what it
    // read, and another program (or an editor) may have changed the file
    // since. Nothing is written.
    void reread() const;

private:
    std::unique_ptr<QSettings> open() const;
    std::optional<QString> text(const QString &name) const;

    QString m_iniFile; // empty for the user's own store
    std::unique_ptr<QSettings> m_settings;
};

namespace SettingsConversion {

// On only for the exact text "Oui": letter case counts, blanks are not skipped.
bool switchValue(const QString &text);
QString switchText(bool on);

// Decimal text to a 16-bit signed integer: surrounding blanks ignored, a
// fraction rounded half to even ("2.5" gives 2, "3.5" gives 4). Empty when
// the text is no number or does not fit 16 bits.
//
// Accepted, after spaces and tabs at either end: an optional "+" or "-", then
// ASCII digits with at most one "." among them and at least one digit in all
// ("007" is 7, "5." is 5, ".5" is 0, "+3" is 3). Rounding is exact on the
// digits, however many there are, and the range -32768..32767 is checked
// after it ("32767.5" is refused, "-32768.5" is -32768). Everything else is
// refused: exponents ("1e2"), hexadecimal ("0x10"), a "," as decimal point,
// blanks inside ("1 000", "- 3"), a sign alone, "." alone, non-ASCII digits.
// Nothing depends on the locale.
std::optional<qint16> number(const QString &text);

} // namespace SettingsConversion

// Start-up's reading of the store into the state, in this order:
// ListingType, ShowTime, RunNote, HTML, TitleHTML, DownAllow, BaseUrl,
// AutoUpdate, AutoUpdateTime. TitleHTML, BaseUrl and AutoUpdateTime are read
// when stored, whatever their switch, and as their default when absent only
// if their switch is on. A ListingType outside 0 to 2 or a number that does
// not convert reads as its default. Fields whose key is not read are left as
// they are.
void readStartupSettings(const SettingsStore &store, MainFormState &state);

// The opt-in additions into the state: Details, Playlist, JsonIndex,
// ModernPage.
void readExtraSettings(const SettingsStore &store, MainFormState &state);

// The stored language index: "Langue" with default "0"; outside 0 to 1 or
// not a number reads as 0.
qint16 storedLanguage(const SettingsStore &store);
