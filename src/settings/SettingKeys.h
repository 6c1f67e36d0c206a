// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Version.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>

// How a stored text is understood (SettingsConversion in SettingsStore.h).
enum class SettingForm {
    Number, // decimal text, read as a 16-bit signed integer
    Switch, // "Oui" on, anything else off
    Text, // taken as it is, the empty text included
};

// One key of the "QUOR" group: its name, the text it reads as when absent,
// and its form. For a number, the range it must lie in; outside it, or when
// the text does not convert, the key reads as its default.
struct SettingKey
{
    QStringView name;
    QStringView defaultText;
    SettingForm form = SettingForm::Text;
    qint16 minimum = 0;
    qint16 maximum = 0;

    QString nameString() const { return name.toString(); }
    QString defaultString() const { return defaultText.toString(); }
};

// Every key, declared once, in the order start-up reads them. The names, the
// defaults and the "Oui"/"Non" texts are the store's external format: other
// installations read the same file, so none of them may change.
namespace SettingKeys {

inline constexpr SettingKey ListingType {u"ListingType", u"0", SettingForm::Number, 0, 2};
inline constexpr SettingKey ShowTime {u"ShowTime", u"Oui", SettingForm::Switch};
inline constexpr SettingKey RunNote {u"RunNote", u"Oui", SettingForm::Switch};
inline constexpr SettingKey HTML {u"HTML", u"Non", SettingForm::Switch};
inline constexpr SettingKey TitleHTML {
    u"TitleHTML", u"" QUILLORN_PROGRAM_NAME " v" QUILLORN_VERSION, SettingForm::Text};
inline constexpr SettingKey DownAllow {u"DownAllow", u"Non", SettingForm::Switch};
inline constexpr SettingKey BaseUrl {u"BaseUrl", u"http://your.ip/your.dir/", SettingForm::Text};
inline constexpr SettingKey AutoUpdate {u"AutoUpdate", u"Non", SettingForm::Switch};
// Minutes. Zero and negative periods are kept as they are: they never fall due.
inline constexpr SettingKey AutoUpdateTime {u"AutoUpdateTime", u"60", SettingForm::Number, -32768,
                                            32767};
// 0 English, 1 French.
inline constexpr SettingKey Langue {u"Langue", u"0", SettingForm::Number, 0, 1};

// The opt-in additions to the list; absent, each reads as off.
inline constexpr SettingKey Details {u"Details", u"Non", SettingForm::Switch};
inline constexpr SettingKey Playlist {u"Playlist", u"Non", SettingForm::Switch};
inline constexpr SettingKey JsonIndex {u"JsonIndex", u"Non", SettingForm::Switch};
// With HTML on, the page with search and a player in place of the classic one.
inline constexpr SettingKey ModernPage {u"ModernPage", u"Non", SettingForm::Switch};

// The source and target folders of the last list the window made, as their
// paths; absent, or gone by the next start, a side shows the program's
// current folder.
inline constexpr SettingKey LastSource {u"LastSource", u"", SettingForm::Text};
inline constexpr SettingKey LastTarget {u"LastTarget", u"", SettingForm::Text};

inline constexpr std::array<SettingKey, 16> all {
    ListingType, ShowTime, RunNote,  HTML,      TitleHTML,  DownAllow,  BaseUrl,    AutoUpdate,
    AutoUpdateTime, Langue, Details, Playlist, JsonIndex, ModernPage, LastSource, LastTarget,
};

// The declared key of that name, for tables that name keys as text; nothing
// for a name that is not declared (letter case counts, as in the store).
inline std::optional<SettingKey> named(QStringView name)
{
    for (const SettingKey &key : all) {
        if (key.name == name)
            return key;
    }
    return std::nullopt;
}

} // namespace SettingKeys
