// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOptions.h"

#include "cli/ArgumentText.h"
#include "cli/CliTexts.h"

#include "listing/names/DiskName.h"

#include <QCommandLineParser>

using namespace Qt::StringLiterals;

namespace {

const QString typeOption = u"type"_s;
const QString htmlOption = u"html"_s;
const QString textOption = u"text"_s;
const QString titleOption = u"title"_s;
const QString linksOption = u"links"_s;
const QString noLinksOption = u"no-links"_s;
const QString langOption = u"lang"_s;
const QString timeOption = u"time"_s;
const QString noTimeOption = u"no-time"_s;
const QString detailsOption = u"details"_s;
const QString noDetailsOption = u"no-details"_s;
const QString playlistOption = u"playlist"_s;
const QString noPlaylistOption = u"no-playlist"_s;
const QString jsonOption = u"json"_s;
const QString noJsonOption = u"no-json"_s;
const QString forceOption = u"force"_s;
const QString everyOption = u"every"_s;
const QString watchOption = u"watch"_s;
const QString quietOption = u"quiet"_s;
const QString jobsOption = u"jobs"_s;
const QString helpOption = u"help"_s;
const QString versionOption = u"version"_s;

void addOptions(QCommandLineParser &parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions({
        {{u"t"_s, typeOption},
         u"Listing type: 0 the source folder's files, 1 also the names of the folders below it, 2 also their files."_s,
         u"N"_s},
        {htmlOption, u"Write an HTML page."_s},
        {textOption, u"Write plain text."_s},
        {titleOption, u"Title of the HTML page."_s, u"TEXT"_s},
        {linksOption, u"Make each file a download link under URL."_s, u"URL"_s},
        {noLinksOption, u"No download links."_s},
        {langOption, u"Language of the texts written into the list: en or fr."_s, u"en|fr"_s},
        {timeOption, u"Write the date and time in the header line."_s},
        {noTimeOption, u"No date and time in the header line."_s},
        {detailsOption,
         u"After each track, its duration, bit rate, size, artist and title; the totals at the end."_s},
        {noDetailsOption, u"No track details."_s},
        {playlistOption,
         u"Also write an .m3u8 playlist of the tracks beside the list, named after it."_s},
        {noPlaylistOption, u"No playlist."_s},
        {jsonOption,
         u"Also write a .json index of the folders and tracks beside the list, named after it."_s},
        {noJsonOption, u"No JSON index."_s},
        {{u"f"_s, forceOption}, u"Replace an existing list file."_s},
        {everyOption,
         u"Make the list now and again every MINUTES minutes until interrupted; implies --force."_s,
         u"MINUTES"_s},
        {watchOption,
         u"Make the list now and again within 2 seconds of each change below SOURCE until "
         u"interrupted; implies --force. Where the folders cannot be watched, every MINUTES "
         u"of --every (10 if not given)."_s},
        {{u"j"_s, jobsOption},
         u"Read folders ahead, and with --details tracks, with N threads while the list is "
         u"written (default: the cores available, at most 8, or 16 where SOURCE is on a network "
         u"or FUSE file system; 1 reads each folder and track as it is reached). The list is the "
         u"same."_s,
         u"N"_s},
        {{u"q"_s, quietOption}, u"Show no progress."_s},
        {{u"h"_s, helpOption}, u"Show this help and exit."_s},
        {versionOption, u"Show the version and exit."_s},
    });
    parser.addPositionalArgument(u"SOURCE"_s, u"The folder whose MP3 files are listed."_s);
    parser.addPositionalArgument(
        u"DEST"_s, u"The list file, or an existing folder (then mp3.htm or mp3.txt)."_s);
}

ParsedCommandLine usageError(const QString &message)
{
    ParsedCommandLine result;
    result.action = ParsedCommandLine::Action::UsageError;
    result.error = message;
    return result;
}

// A whole decimal number, nothing around it.
bool parseWhole(const QString &text, qint64 minimum, qint64 maximum, qint64 *value)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    *value = text.toLongLong();
    return *value >= minimum && *value <= maximum;
}

// The flags that turn something on or off, by the names they may be given.
struct Flag
{
    const QString &name;
    bool CliOptions::*field;
    bool value;
};

const QString forceShort = u"f"_s;
const QString quietShort = u"q"_s;

const Flag flags[] = {
    {htmlOption, &CliOptions::html, true},         {textOption, &CliOptions::html, false},
    {linksOption, &CliOptions::links, true},       {noLinksOption, &CliOptions::links, false},
    {timeOption, &CliOptions::showTime, true},     {noTimeOption, &CliOptions::showTime, false},
    {detailsOption, &CliOptions::details, true},   {noDetailsOption, &CliOptions::details, false},
    {playlistOption, &CliOptions::playlist, true}, {noPlaylistOption, &CliOptions::playlist, false},
    {jsonOption, &CliOptions::json, true},         {noJsonOption, &CliOptions::json, false},
    {forceShort, &CliOptions::force, true},        {forceOption, &CliOptions::force, true},
    {quietShort, &CliOptions::quiet, true},        {quietOption, &CliOptions::quiet, true},
};

// Later flags win over earlier ones, as in most tools.
void applyFlags(const QStringList &names, CliOptions &o)
{
    for (const QString &name : names) {
        if (name == watchOption)
            o.watch = o.force = true;
        for (const Flag &flag : flags) {
            if (name == flag.name)
                o.*flag.field = flag.value;
        }
    }
}

// The last value given to option, as shown in messages.
QString lastValue(const QCommandLineParser &parser, const QString &option)
{
    return DiskNames::printable(ArgumentText::shown(parser.values(option).constLast()));
}

// The options that take a value. False, with the message in error, where
// one is not valid.
bool applyValues(const QCommandLineParser &parser, CliOptions &o, QString *error)
{
    if (parser.isSet(typeOption)) {
        qint64 type = 0;
        const QString text = lastValue(parser, typeOption);
        if (!parseWhole(text, 0, 2, &type)) {
            *error = CliTexts::invalidListingType(text);
            return false;
        }
        o.listingType = qint16(type);
    }
    if (parser.isSet(titleOption))
        o.title = ArgumentText::shown(parser.values(titleOption).constLast());
    if (parser.isSet(linksOption) && o.links)
        o.baseUrl = ArgumentText::shown(parser.values(linksOption).constLast());
    if (parser.isSet(langOption)) {
        const QString lang = lastValue(parser, langOption);
        if (lang != u"en"_s && lang != u"fr"_s) {
            *error = CliTexts::invalidLanguage(lang);
            return false;
        }
        o.french = lang == u"fr"_s;
    }
    if (parser.isSet(everyOption)) {
        qint64 minutes = 0;
        const QString text = lastValue(parser, everyOption);
        if (!parseWhole(text, 1, 35791394, &minutes)) { // minutes that fit a timer's milliseconds
            *error = CliTexts::invalidPeriod(text);
            return false;
        }
        o.everyMinutes = int(minutes);
        o.force = true;
    }
    if (parser.isSet(jobsOption)) {
        qint64 jobs = 0;
        const QString text = parser.values(jobsOption).constLast();
        if (!parseWhole(text, 1, 64, &jobs)) {
            *error = u"invalid number of jobs '"_s + text + u"': use 1 to 64"_s;
            return false;
        }
        o.jobs = int(jobs);
    }
    return true;
}

// SOURCE and DEST. False, with the message in error, where they are not
// both there, or more come.
bool takePositional(const QStringList &positional, CliOptions &o, QString *error)
{
    if (positional.size() < 2) {
        *error = positional.isEmpty() ? CliTexts::missingSourceAndDest() : CliTexts::missingDest();
        return false;
    }
    if (positional.size() > 2) {
        *error = CliTexts::unexpectedArgument(
            DiskNames::printable(ArgumentText::shown(positional.at(2))));
        return false;
    }
    o.source = positional.at(0);
    o.destination = positional.at(1);
    if (o.source.isEmpty() || o.destination.isEmpty()) {
        *error = CliTexts::emptyArguments();
        return false;
    }
    return true;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments, const CliOptions &defaults)
{
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(QStringList {u"quillorn-list"_s} + arguments))
        return usageError(DiskNames::printable(ArgumentText::shown(parser.errorText())));

    ParsedCommandLine result;
    result.options = defaults;
    const QStringList names = parser.optionNames();
    for (const QString &name : names) {
        if (name == u"h"_s || name == helpOption) {
            result.action = ParsedCommandLine::Action::Help;
            return result;
        }
        if (name == versionOption) {
            result.action = ParsedCommandLine::Action::Version;
            return result;
        }
    }
    applyFlags(names, result.options);
    QString error;
    if (!applyValues(parser, result.options, &error)
        || !takePositional(parser.positionalArguments(), result.options, &error))
        return usageError(error);
    return result;
}

QString usageText()
{
    QCommandLineParser parser;
    addOptions(parser);
    parser.setApplicationDescription(
        u"Writes the index of the MP3 files of SOURCE into the list file DEST, as plain text or an "
        u"HTML page.\n"
        "Each option defaults to the desktop program's stored setting; flags apply to this run only."_s);
    QString help = parser.helpText();
    // The parser names the running binary; the usage line names the program.
    help = u"Usage: quillorn-list [OPTION]... SOURCE DEST"_s + help.mid(help.indexOf(u'\n'));
    help += u"\nExit status: 0 the list was written; 1 nothing was written (no MP3 file found with "
            u"type 0, or DEST\n"
            "exists without --force); 2 usage error; 3 the list could not be written.\n"_s;
    return help;
}
