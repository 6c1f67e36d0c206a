// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include "listing/MainFormState.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString group = u"QUOR"_s;

QString qualified(const QString &key)
{
    return group + u'/' + key;
}

} // namespace

SettingsStore::SettingsStore()
    : m_settings(open())
{}

SettingsStore::SettingsStore(const QString &iniFile)
    : m_iniFile(iniFile)
    , m_settings(open())
{}

SettingsStore::~SettingsStore() = default;

std::unique_ptr<QSettings> SettingsStore::open() const
{
    // NativeFormat: on Linux an INI file named OSK.conf (IniFormat would name
    // it OSK.ini).
    auto settings = m_iniFile.isEmpty()
        ? std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"OSK"_s,
                                      QString())
        : std::make_unique<QSettings>(m_iniFile, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    return settings;
}

std::optional<QString> SettingsStore::text(const QString &name) const
{
    const QString path = qualified(name);
    if (!m_settings->contains(path))
        return std::nullopt;
    const QVariant value = m_settings->value(path);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        // Qt writes a text holding a comma in quotes; only a hand edit leaves
        // one unquoted, and Qt then splits it.
        return value.toStringList().join(u", "_s);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return std::nullopt;
    }
}

QString SettingsStore::read(const SettingKey &key) const
{
    return text(key.nameString()).value_or(key.defaultString());
}

std::optional<QString> SettingsStore::stored(const SettingKey &key) const
{
    return text(key.nameString());
}

bool SettingsStore::contains(const SettingKey &key) const
{
    return m_settings->contains(qualified(key.nameString()));
}

bool SettingsStore::write(const SettingKey &key, const QString &value)
{
    const QString path = qualified(key.nameString());
    const bool existed = m_settings->contains(path);
    const QVariant before = m_settings->value(path);

    // QSettings keeps the first error it meets for its whole life: a failed
    // write would stick to every later one, and a damaged file's FormatError,
    // met as soon as contains() above parsed it, would hide a write's
    // AccessError. A fresh object over the same, already parsed file starts
    // clean, so that the status after sync() speaks of this write alone.
    if (m_settings->status() != QSettings::NoError)
        m_settings = open();

    m_settings->setValue(path, value);
    m_settings->sync();
    // FormatError only says that the file held lines Qt could not parse; the
    // file is rewritten all the same, without them.
    const QSettings::Status status = m_settings->status();
    if (status == QSettings::NoError || status == QSettings::FormatError)
        return true;

    // Take the value back, or it would go on reading as stored and be
    // written with the next value that does get through.
    if (existed)
        m_settings->setValue(path, before);
    else
        m_settings->remove(path);
    return false;
}

bool SettingsStore::readSwitch(const SettingKey &key) const
{
    Q_ASSERT(key.form == SettingForm::Switch);
    return SettingsConversion::switchValue(read(key));
}

qint16 SettingsStore::readNumber(const SettingKey &key) const
{
    Q_ASSERT(key.form == SettingForm::Number);
    const auto inRange = [&key](std::optional<qint16> n) {
        return n && *n >= key.minimum && *n <= key.maximum;
    };
    const std::optional<qint16> stored = SettingsConversion::number(read(key));
    if (inRange(stored))
        return *stored;
    const std::optional<qint16> fallback = SettingsConversion::number(key.defaultString());
    Q_ASSERT(inRange(fallback));
    return fallback.value_or(0);
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

void SettingsStore::reread() const
{
    // QSettings reads the file again in sync() when it changed on disk; with
    // nothing written through this store there is nothing to write back.
    m_settings->sync();
}

namespace SettingsConversion {

bool switchValue(const QString &text)
{
    return text == u"Oui"_s;
}

QString switchText(bool on)
{
    return on ? u"Oui"_s : u"Non"_s;
}

std::optional<qint16> number(const QString &text)
{
    const auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    const auto isDigit = [](QChar c) {
        return c >= u'0' && c <= u'9';
    };

    QStringView rest(text);
    while (!rest.isEmpty() && isBlank(rest.front()))
        rest = rest.sliced(1);
    while (!rest.isEmpty() && isBlank(rest.back()))
        rest.chop(1);

    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'+' || rest.front() == u'-')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }

    const qsizetype point = rest.indexOf(u'.');
    const QStringView whole = point < 0 ? rest : rest.first(point);
    const QStringView fraction = point < 0 ? QStringView() : rest.sliced(point + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    // A second "." lands in the fraction and fails here.
    if (!std::all_of(whole.begin(), whole.end(), isDigit)
        || !std::all_of(fraction.begin(), fraction.end(), isDigit))
        return std::nullopt;

    // The magnitude saturates just past what 16 bits can hold, so that any
    // number of digits is read without overflow and still refused.
    constexpr int saturated = 32769;
    int magnitude = 0;
    for (QChar c : whole)
        magnitude = std::min(magnitude * 10 + (c.unicode() - u'0'), saturated);

    if (!fraction.isEmpty()) {
        const QChar first = fraction.front();
        const QStringView after = fraction.sliced(1);
        const bool beyondHalf
            = std::any_of(after.begin(), after.end(), [](QChar c) { return c != u'0'; });
        if (first > u'5' || (first == u'5' && (beyondHalf || magnitude % 2 == 1)))
            ++magnitude;
    }

    const int value = negative ? -magnitude : magnitude;
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<qint16>(value);
}

} // namespace SettingsConversion

void readStartupSettings(const SettingsStore &store, MainFormState &state)
{
    using namespace SettingKeys;
    state.LISTINGtype = store.readNumber(ListingType);
    state.SHOWtime = store.readSwitch(ShowTime);
    state.RUNnote = store.readSwitch(RunNote);
    // A stored title, base URL or period is what the user typed: it is read
    // whatever its switch says, so that a start with the switch off keeps
    // it. Absent, it reads as its default only with its switch on, so that a
    // first start leaves the store it always did.
    const auto wanted = [&store](bool on, const SettingKey &key) {
        return on || store.contains(key);
    };
    state.HTMLsupply = store.readSwitch(HTML);
    if (wanted(state.HTMLsupply, TitleHTML))
        state.TitleHtml = store.read(TitleHTML);
    state.DownAllow = store.readSwitch(DownAllow);
    if (wanted(state.DownAllow, BaseUrl))
        state.BaseUrl = store.read(BaseUrl);
    state.AutoUpdate = store.readSwitch(AutoUpdate);
    if (wanted(state.AutoUpdate, AutoUpdateTime))
        state.AutoUpdateTime = store.readNumber(AutoUpdateTime);
}

void readExtraSettings(const SettingsStore &store, MainFormState &state)
{
    state.Details = store.readSwitch(SettingKeys::Details);
    state.Playlist = store.readSwitch(SettingKeys::Playlist);
    state.JsonIndex = store.readSwitch(SettingKeys::JsonIndex);
    state.ModernPage = store.readSwitch(SettingKeys::ModernPage);
}

qint16 storedLanguage(const SettingsStore &store)
{
    return store.readNumber(SettingKeys::Langue);
}
