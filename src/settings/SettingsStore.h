#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class QSettings;
struct MainFormState;

// The per-user store of named text values: organisation "OSK", group "QUOR".
// The key names, the "Oui"/"Non" switch form and the number form are
// declared once, next to it (SettingKeys.h).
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

    // The stored text, or defaultValue when the key is absent. A key
    // written with the empty text is present and reads as empty.
    QString read(const QString &key, const QString &defaultValue) const;
    bool contains(const QString &key) const;
    // Creates or replaces the value. A store that cannot be written changes
    // nothing and is not fatal: false tells the caller, nobody must stop.
    bool write(const QString &key, const QString &value);

    // Where the values live (for messages and the README).
    QString fileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

namespace SettingsConversion {

// On only for the exact text "Oui".
bool switchValue(const QString &text);
QString switchText(bool on);

// Decimal text to a 16-bit signed integer: surrounding blanks ignored, a
// fraction rounded half to even ("2.5" gives 2, "3.5" gives 4). Empty when
// the text is no number or does not fit 16 bits.
std::optional<qint16> number(const QString &text);

} // namespace SettingsConversion

// Start-up's reading of the store into the state, in the design's order:
// ListingType, ShowTime, RunNote, HTML (and TitleHTML when on), DownAllow (and
// BaseUrl when on), AutoUpdate (and AutoUpdateTime when on). A ListingType
// outside 0 to 2 or a number that does not convert reads as its default.
void readStartupSettings(const SettingsStore &store, MainFormState &state);

// The stored language index: "Langue" with default "0"; outside 0 to 1 or
// not a number reads as 0.
qint16 storedLanguage(const SettingsStore &store);
