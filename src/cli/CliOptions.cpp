// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOptions.h"

#include "cli/ArgumentText.h"
#include "cli/CliTexts.h"

#include "listing/names/DiskName.h"
#include "listing/sidecars/Sidecar.h"

#include <QCommandLineParser>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Turns the words of a quillorn-list command line into options laid over given defaults, or into a
// request for help, for the version, or an error message. One table of options feeds the parser,
// the help text and the suggestions for mistyped names. Parsing applies the on/off flags first,
// then the options that carry a value, then SOURCE and DEST, and last checks what standard output
// rules out; the first step that fails supplies the message. The settings file is looked up in a
// separate pass, because the defaults must be known before the flags are laid over them. Paths
// stay in ArgumentText's reversible form, while other text is made printable.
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
const QString pageOption = u"page"_s;
const QString forceOption = u"force"_s;
const QString everyOption = u"every"_s;
const QString watchOption = u"watch"_s;
const QString quietOption = u"quiet"_s;
const QString verboseOption = u"verbose"_s;
const QString maxFailuresOption = u"max-failures"_s;
const QString settingsOption = u"settings"_s;
const QString jobsOption = u"jobs"_s;
const QString helpOption = u"help"_s;
const QString versionOption = u"version"_s;

// Every option with its help, in the order the help shows them.
QList<QCommandLineOption> optionTable()
{
    // An entry with a value name (N, URL, FILE) takes a value; one without is a plain switch. An
    // option added here is accepted by the parser at once but does nothing until flags,
    // applyFlags(), applyValues() or parseCommandLine() handles it.
    return {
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
        {pageOption,
         u"With --html, the classic page, or the modern one: folders that fold, search, and a "
         u"player for the links."_s,
         u"modern|classic"_s},
        {{u"f"_s, forceOption}, u"Replace an existing list file."_s},
        {everyOption,
         u"Make the list now and again every MINUTES minutes until interrupted; implies --force."_s,
         u"MINUTES"_s},
        {watchOption,
         u"Make the list now and again within a second of each change below SOURCE until "
         u"interrupted; implies --force. Where the folders cannot be watched, or changes may "
         u"not be told (network and FUSE file systems), every MINUTES of --every too (10 if "
         u"not given); with --every given, on any file system."_s},
        {maxFailuresOption,
         u"With --every or --watch, end with the failed run's status after N failed runs in a "
         u"row, so that a service manager can restart it."_s,
         u"N"_s},
        {settingsOption,
         u"Take the defaults from this settings file (as ~/.config/OSK.conf) instead of the "
         u"desktop program's."_s,
         u"FILE"_s},
        {{u"j"_s, jobsOption},
         u"Read folders ahead, and with --details tracks, with N threads while the list is "
         u"written (default: the cores available, at most 8, or 16 where SOURCE is on a network "
         u"or FUSE file system; 1 reads each folder and track as it is reached). The list is the "
         u"same."_s,
         u"N"_s},
        {{u"q"_s, quietOption},
         u"Show no progress; with --every or --watch, log only what went wrong."_s},
        {{u"v"_s, verboseOption}, u"With --watch, also log the change that started each run."_s},
        {{u"h"_s, helpOption}, u"Show this help and exit."_s},
        {versionOption, u"Show the version and exit."_s},
    };
}

// Shared by parseCommandLine(), settingsFileOf() and usageText(). The first two must split the
// arguments alike, or the value of another option could be taken for --settings in one and not in
// the other.
void addOptions(QCommandLineParser &parser)
{
    // Short options may be run together: -qf is -q and -f, and -j4 gives j the value 4. Long names
    // therefore need two dashes.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // Options may follow SOURCE and DEST, so "SOURCE DEST --force" works. A folder whose name
    // begins with a dash has to come after "--".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(optionTable());
    parser.addPositionalArgument(u"SOURCE"_s, u"The folder whose MP3 files are listed."_s);
    parser.addPositionalArgument(u"DEST"_s,
                                 u"The list file, or an existing folder (then mp3.htm or "
                                 u"mp3.txt), or - for standard output."_s);
}

// Only action and error are filled in; the options of such a result are not those of the command
// line, so callers look at action first.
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
    // At most nine digits, so the conversion below cannot overflow. Leading zeros count as digits:
    // "007" is 7.
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar c : text) {
        // Compared with ASCII digits rather than QChar::isDigit(), which also accepts the digits
        // of other scripts. A sign or a space fails here too: "-1", "+5" and " 5" are refused.
        if (c < u'0' || c > u'9')
            return false;
    }
    *value = text.toLongLong();
    // The value is stored even when it is out of range, so callers may use it only after true.
    return *value >= minimum && *value <= maximum;
}

// The flags that turn something on or off, by the names they may be given.
struct Flag
{
    // A reference, not a copy: the string named must live as long as the table, as the constants
    // above do.
    const QString &name;
    // A pointer to member, so that one loop can set whichever switch of CliOptions the row names.
    bool CliOptions::*field;
    bool value;
};

// The parser reports each option by the name it was typed with, so -f and --force arrive as
// different names and each needs its own row in flags.
const QString forceShort = u"f"_s;
const QString quietShort = u"q"_s;
const QString verboseShort = u"v"_s;

// Opposite flags share a field and differ in value: "--html --text" sets html to true, then to
// false, and the list is plain text.
const Flag flags[] = {
    {htmlOption, &CliOptions::html, true},         {textOption, &CliOptions::html, false},
    {linksOption, &CliOptions::links, true},       {noLinksOption, &CliOptions::links, false},
    {timeOption, &CliOptions::showTime, true},     {noTimeOption, &CliOptions::showTime, false},
    {detailsOption, &CliOptions::details, true},   {noDetailsOption, &CliOptions::details, false},
    {playlistOption, &CliOptions::playlist, true}, {noPlaylistOption, &CliOptions::playlist, false},
    {jsonOption, &CliOptions::json, true},         {noJsonOption, &CliOptions::json, false},
    {forceShort, &CliOptions::force, true},        {forceOption, &CliOptions::force, true},
    {quietShort, &CliOptions::quiet, true},        {quietOption, &CliOptions::quiet, true},
    {verboseShort, &CliOptions::verbose, true},    {verboseOption, &CliOptions::verbose, true},
};

// Later flags win over earlier ones, as in most tools.
void applyFlags(const QStringList &names, CliOptions &o)
{
    // The names come in the order typed, repeats included, which is what lets the last one win.
    for (const QString &name : names) {
        // --watch sets two fields, which a row of flags cannot. It must be able to replace the
        // list it wrote the time before, hence force, and no flag turns force off again.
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
    // Call this only for an option that is set: constLast() needs a list that is not empty. The
    // values of a short and a long name are one list, so "-t 0 --type 2" gives "2".
    return DiskNames::printable(ArgumentText::shown(parser.values(option).constLast()));
}

// The whole number given last to option, from minimum to maximum. False,
// with the message that refused makes of the text in error, where it is not one.
bool takeWhole(const QCommandLineParser &parser, const QString &option, qint64 minimum,
               qint64 maximum, const std::function<QString(const QString &)> &refused,
               qint64 *value, QString *error)
{
    // Only the last value is checked: "--type 9 --type 1" passes as 1. Bytes that did not decode
    // have become U+FFFD by now and fail as non-digits.
    const QString text = lastValue(parser, option);
    if (parseWhole(text, minimum, maximum, value))
        return true;
    *error = refused(text);
    return false;
}

// The options that take a value. False, with the message in error, where
// one is not valid.
bool applyValues(const QCommandLineParser &parser, CliOptions &o, QString *error)
{
    // Scratch space for takeWhole(); it is copied into a field only after the range check has
    // passed, so the narrowing casts below lose nothing.
    qint64 number = 0;
    if (parser.isSet(typeOption)) {
        if (!takeWhole(parser, typeOption, 0, 2, CliTexts::invalidListingType, &number, error))
            return false;
        o.listingType = qint16(number);
    }
    if (parser.isSet(titleOption))
        o.title = ArgumentText::shown(parser.values(titleOption).constLast());
    // o.links already holds what applyFlags() settled. After "--links URL --no-links" it is false
    // and the URL is ignored; after "--no-links --links URL" the URL is taken.
    if (parser.isSet(linksOption) && o.links)
        o.baseUrl = ArgumentText::shown(parser.values(linksOption).constLast());
    if (parser.isSet(langOption)) {
        const QString lang = lastValue(parser, langOption);
        // The comparison is exact, so "FR" is refused.
        if (lang != u"en"_s && lang != u"fr"_s) {
            *error = CliTexts::invalidLanguage(lang);
            return false;
        }
        o.french = lang == u"fr"_s;
    }
    if (parser.isSet(pageOption)) {
        const QString page = lastValue(parser, pageOption);
        if (page != u"modern"_s && page != u"classic"_s) {
            *error = u"invalid page '"_s + page + u"': use modern or classic"_s;
            return false;
        }
        o.modernPage = page == u"modern"_s;
    }
    if (parser.isSet(everyOption)) {
        // takeWhole() hands over only the refused text; the lambda adds the limit that this
        // message also names.
        const auto refused = [](const QString &text) -> QString {
            return CliTexts::invalidPeriod(text, CliOptions::longestEveryMinutes);
        };
        if (!takeWhole(parser, everyOption, 1, CliOptions::longestEveryMinutes, refused, &number,
                       error))
            return false;
        // At least 1 when given, so CliApp::watch() can tell a period that was asked for from 0,
        // where it falls back to 10 minutes.
        o.everyMinutes = int(number);
        // Each run after the first meets the list written before it, which has to be replaced
        // without asking.
        o.force = true;
    }
    if (parser.isSet(maxFailuresOption)) {
        if (!takeWhole(parser, maxFailuresOption, 1, 1000000, CliTexts::invalidFailureCount,
                       &number, error))
            return false;
        // Zero cannot be given, since FailureLimit reads 0 as no limit.
        o.maxFailures = int(number);
    }
    // Kept as the parser gave it, not passed through shown(): CliApp turns such text back into the
    // exact bytes of the path, which U+FFFD would have lost.
    if (parser.isSet(settingsOption))
        o.settingsFile = parser.values(settingsOption).constLast();
    if (parser.isSet(jobsOption)) {
        const auto refused = [](const QString &text) -> QString {
            return u"invalid number of jobs '"_s + text + u"': use 1 to 64"_s;
        };
        if (!takeWhole(parser, jobsOption, 1, 64, refused, &number, error))
            return false;
        // CliApp::listOnce() takes a count above 0 as chosen by the user and otherwise picks one
        // itself, so 0 is refused rather than passed on.
        o.jobs = int(number);
    }
    // Checks run in the order of this function, not as typed: "--jobs 0 --type 9" complains about
    // the type.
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
    // A path with a space and no quotes ends up here: "My Music out.txt" is three arguments, and
    // the message names the third, "out.txt".
    if (positional.size() > 2) {
        *error = CliTexts::unexpectedArgument(
            DiskNames::printable(ArgumentText::shown(positional.at(2))));
        return false;
    }
    // Stored undecoded, lone surrogates and all, so that resolvedPaths() gets back the bytes that
    // were typed.
    o.source = positional.at(0);
    o.destination = positional.at(1);
    // An argument can be present and still empty, as when a quoted shell variable is not set.
    if (o.source.isEmpty() || o.destination.isEmpty()) {
        *error = CliTexts::emptyArguments();
        return false;
    }
    return true;
}

// A list on standard output is one list, made once, with nothing beside it.
bool checkStandardOutput(const CliOptions &o, QString *error)
{
    if (!o.listsToStandardOutput())
        return true;
    // The options include the defaults, so a playlist switched on in the stored settings is
    // refused here too, until --no-playlist turns it off.
    if (o.keepsListing())
        *error = CliTexts::standardOutputOnce();
    else if (o.playlist || o.json)
        *error = CliTexts::sidecarsNeedAFile();
    // The error doubles as the result, so it must be empty on entry. It is, because the steps
    // before this one write to it only when they fail.
    return error->isEmpty();
}

// The long options as typed, for suggestions.
QStringList longOptionNames()
{
    QStringList names;
    for (const QCommandLineOption &option : optionTable()) {
        for (const QString &name : option.names()) {
            // Leaves out the one-letter names, such as t and f.
            if (name.size() > 1)
                names.append(u"--"_s + name);
        }
    }
    return names;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) from a to b.
int editDistance(const QString &a, const QString &b)
{
    // d[i][j] is the number of edits between the first i characters of a and the first j of b. The
    // extra row and column stand for empty beginnings.
    std::vector<std::vector<int>> d(std::size_t(a.size() + 1),
                                    std::vector<int>(std::size_t(b.size() + 1)));
    // Reaching an empty text takes one deletion per character; the next loop does the same for
    // insertions.
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[std::size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[0][std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const auto ui = std::size_t(i), uj = std::size_t(j);
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            // In order: delete from a, insert from b, or go on from both, which is free when the
            // characters match.
            int best = std::min({d[ui - 1][uj] + 1, d[ui][uj - 1] + 1, d[ui - 1][uj - 1] + cost});
            // Two neighbours swapped count as one edit: "--hmtl" is 1 from "--html", where
            // substitutions alone would make it 2. The test for i and j above 1 keeps the indexes
            // from going below zero.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                best = std::min(best, d[ui - 2][uj - 2] + 1);
            d[ui][uj] = best;
        }
    }
    return d[std::size_t(a.size())][std::size_t(b.size())];
}

// The option meant by a mistyped one, or nothing when none is near.
QString nearestOption(const QString &typed)
{
    QString nearest;
    int best = 3; // more edits than that is another word
    for (const QString &name : longOptionNames()) {
        const int distance = editDistance(typed, name);
        // Strictly less, so two edits are the most that still earn a suggestion, and among equals
        // the first in the table stays. A single unknown letter gets none: the shortest long names
        // have four letters, three insertions away.
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

// Qt's words for a refused command line, in the style of the program's own
// messages; an unknown option with the one probably meant.
QString parseError(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // Only the first unknown option is reported, even when there are several.
        const QString name = unknown.constFirst();
        // As typed: a long option with its dashes, a short one with its one.
        QString typed = (name.size() > 1 ? u"--"_s : u"-"_s) + name;
        for (const QString &argument : arguments) {
            if (argument == u"-"_s + name)
                typed = argument; // a long option given with one dash
        }
        // The message shows the option as typed, but the search uses two dashes, as the candidates
        // have, so that dashes do not count as edits.
        return CliTexts::unknownOption(DiskNames::printable(ArgumentText::shown(typed)),
                                       nearestOption(u"--"_s + name));
    }
    // The other refusals, such as an option without its value: "Missing value after '--type'."
    // becomes "missing value after '--type'".
    QString text = DiskNames::printable(ArgumentText::shown(parser.errorText()));
    if (text.endsWith(u'.'))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}

} // namespace

// The arguments come without the program's name. The defaults are copied, and what is not
// mentioned on the command line keeps their value.
ParsedCommandLine parseCommandLine(const QStringList &arguments, const CliOptions &defaults)
{
    QCommandLineParser parser;
    addOptions(parser);
    // The parser skips the first entry as the program's name; without one put in front, the first
    // real argument would be lost.
    if (!parser.parse(QStringList {u"quillorn-list"_s} + arguments))
        return usageError(parseError(parser, arguments));

    ParsedCommandLine result;
    result.options = defaults;
    const QStringList names = parser.optionNames();
    for (const QString &name : names) {
        // Help and version are answered before values and paths are checked, so "--type 9 --help"
        // shows the help. An unknown option beside --help is still an error, as parsing has failed
        // by then. With both given, the first one typed wins.
        if (name == u"h"_s || name == helpOption) {
            result.action = ParsedCommandLine::Action::Help;
            return result;
        }
        if (name == versionOption) {
            result.action = ParsedCommandLine::Action::Version;
            return result;
        }
    }
    // Flags must come before values, because applyValues() takes the URL of --links only if links
    // are still on.
    applyFlags(names, result.options);
    QString error;
    // The chain stops at the first failure, so error holds one message and later steps do not
    // overwrite it.
    if (!applyValues(parser, result.options, &error)
        || !takePositional(parser.positionalArguments(), result.options, &error)
        || !checkStandardOutput(result.options, &error))
        return usageError(error);
    return result;
}

// The path as typed, in ArgumentText's form. CliApp::parse() calls this first, to know which store
// the defaults come from.
QString settingsFileOf(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    // A command line that does not parse gives an empty string and no message: parseCommandLine()
    // gets the same arguments next and reports the error.
    if (!parser.parse(QStringList {u"quillorn-list"_s} + arguments)
        || !parser.isSet(settingsOption))
        return QString();
    return parser.values(settingsOption).constLast();
}

// Empty when there is no clash. This cannot be part of parseCommandLine(): when DEST is a folder,
// the list's name is known only once the paths are resolved, so CliApp::listOnce() asks before the
// run begins.
QString ownSidecarError(const CliOptions &options, const QByteArray &listName)
{
    // When the name of the sidecar comes out equal to the list's own, both would be written to one
    // file, as for a DEST that already ends in the playlist's extension.
    const bool playlist
        = options.playlist && Sidecar::besideList(listName, QByteArrayLiteral("m3u8")) == listName;
    const bool index
        = options.json && Sidecar::besideList(listName, QByteArrayLiteral("json")) == listName;
    if (!playlist && !index)
        return QString();
    return u"DEST '"_s + DiskNames::printable(DiskNames::toText(listName))
        + (playlist ? u"' would be its own playlist: name the list otherwise"_s
                    : u"' would be its own JSON index: name the list otherwise"_s);
}

QString usageText()
{
    QCommandLineParser parser;
    addOptions(parser);
    parser.setApplicationDescription(
        u"Writes the index of the MP3 files of SOURCE into the list file DEST, as plain text or an "
        u"HTML page.\n"
        "Each option defaults to the desktop program's stored setting; flags apply to this run only."_s);
    // Starting at the first newline drops only the parser's usage line and keeps the line break
    // after it.
    QString help = parser.helpText();
    // The parser names the running binary; the usage line names the program.
    help = u"Usage: quillorn-list [OPTION]... SOURCE DEST"_s + help.mid(help.indexOf(u'\n'));
    // These numbers are the values of CliApp::Exit; a change there has to be made here as well.
    help
        += u"\nExit status: 0 the list was written; 1 nothing was written (no MP3 file found with "
           u"type 0, or DEST\n"
           "exists without --force); 2 usage error, or SOURCE cannot be read; 3 the list could not "
           "be written.\n"
           "After --max-failures failed runs in a row, the status of the last one.\n"_s;
    return help;
}
