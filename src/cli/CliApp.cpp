// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliApp.h"

#include "cli/ArgumentText.h"
#include "cli/CliOptions.h"
#include "cli/CliTexts.h"
#include "cli/HeadlessViews.h"
#include "cli/ListKeeper.h"
#include "cli/StopSignals.h"

#include "listing/details/DetailsCache.h"
#include "listing/names/DiskName.h"
#include "listing/read/FolderReader.h"
#include "listing/format/ListFormat.h"
#include "listing/ListRun.h"
#include "listing/MainFormState.h"
#include "listing/ProgramInfo.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimeZone>

#include <cerrno>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// "Title:\npath\nreason" as one line: "Title: path: reason".
QString oneLine(const QString &message)
{
    QStringList lines = message.split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return message;
    const QString first = lines.takeFirst();
    return lines.isEmpty() ? first : first + u' ' + lines.join(u": "_s);
}

// SOURCE and DEST as a run uses them: the bytes given, a relative one taken
// from the working folder as the system takes it. Never cleaned as text,
// where "link/.." would become the working folder instead of the link
// target's parent, "new/" a file "new" and "missing/../x" a file beside
// missing. A last part that is empty names no file, which the run refuses.
struct ListPaths
{
    QByteArray source;
    QByteArray listFolder;
    QByteArray listName;
    QString error; // why there are none: the working folder is gone
};

ListPaths resolvedPaths(const CliOptions &options, bool french)
{
    ListPaths paths;
    const QByteArray source = ArgumentText::toBytes(options.source);
    const QByteArray dest = ArgumentText::toBytes(options.destination);
    QByteArray here;
    if (!source.startsWith('/') || !dest.startsWith('/')) {
        here = FolderReader::workingFolder();
        const int error = errno;
        if (here.isEmpty()) {
            // Qt's own answer would be "/": a list at the top of the file system.
            paths.error = CliTexts::run(french).noWorkingFolder + FolderReader::systemReason(error);
            return paths;
        }
    }
    const auto absolute = [&here](const QByteArray &path) {
        return path.startsWith('/') ? path : FolderReader::childPath(here, path);
    };
    paths.source = absolute(source);
    const QByteArray list = absolute(dest);
    struct stat info;
    if (::stat(list.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        paths.listFolder = list;
        paths.listName = options.html ? "mp3.htm" : "mp3.txt";
    } else {
        const qsizetype slash = list.lastIndexOf('/');
        paths.listFolder = slash == 0 ? QByteArray("/") : list.left(slash);
        paths.listName = list.mid(slash + 1);
    }
    return paths;
}

FolderWatcher::Scope watchScope(qint16 listingType)
{
    switch (listingType) {
    case 1:
        return FolderWatcher::Scope::Folders;
    case 2:
        return FolderWatcher::Scope::FoldersAndFiles;
    default: // other types list like type 0
        return FolderWatcher::Scope::SourceFiles;
    }
}

} // namespace

CliApp::CliApp(QTextStream &out, QTextStream &err, const SettingsStore &store,
               const QProcessEnvironment &environment)
    : m_out(out)
    , m_err(err)
    , m_store(store)
    , m_environment(environment)
{}

CliOptions CliApp::storedDefaults(const SettingsStore &store)
{
    MainFormState state;
    readStartupSettings(store, state);
    CliOptions o;
    o.listingType = state.LISTINGtype;
    o.html = state.HTMLsupply;
    o.showTime = state.SHOWtime;
    o.links = state.DownAllow;
    // Unlike start-up, the base URL and the title are read whatever their
    // switches say: a flag may turn links or HTML on for this run.
    o.baseUrl = store.read(SettingKeys::BaseUrl);
    o.french = storedLanguage(store) == 1;
    o.title = store.read(SettingKeys::TitleHTML);
    readExtraSettings(store, state);
    o.details = state.Details;
    o.playlist = state.Playlist;
    o.json = state.JsonIndex;
    return o;
}

void CliApp::message(const QString &text)
{
    m_err << CliTexts::prefix() << text << '\n';
    m_err.flush();
}

int CliApp::run(const QStringList &arguments)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments, storedDefaults(m_store));
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        m_out << usageText();
        m_out.flush();
        return Written;
    case ParsedCommandLine::Action::Version:
        m_out << "quillorn-list " << ProgramInfo::version << '\n';
        m_out.flush();
        return Written;
    case ParsedCommandLine::Action::UsageError:
        message(parsed.error);
        m_err << CliTexts::tryHelp() << '\n';
        m_err.flush();
        return UsageError;
    case ParsedCommandLine::Action::Run:
        break;
    }
    m_french = parsed.options.french;
    return parsed.options.everyMinutes > 0 || parsed.options.watch ? keepListing(parsed.options)
                                                                   : listOnce(parsed.options);
}

int CliApp::listOnce(const CliOptions &options)
{
    MainFormState state;
    state.LISTINGtype = options.listingType;
    state.HTMLsupply = options.html;
    state.SHOWtime = options.showTime;
    state.DownAllow = options.links;
    state.BaseUrl = options.baseUrl;
    state.QUOlangue = options.french ? 1 : 0;
    state.TitleHtml = options.title;
    state.Details = options.details;
    state.Playlist = options.playlist;
    state.JsonIndex = options.json;
    // The headless run never asks and never opens anything: the overwrite
    // question is answered by --force.
    state.AutoUpdate = false;
    state.RUNnote = false;

    HeadlessViews views(m_err, m_errIsTerminal && !options.quiet);
    views.setPageTitle(options.title);
    views.setOverwrite(options.force);
    views.setJobs(options.jobs > 0 ? options.jobs : DirList::chosenJobs);

    if (m_environment.contains(u"SOURCE_DATE_EPOCH"_s)) {
        bool ok = false;
        const QString text = m_environment.value(u"SOURCE_DATE_EPOCH"_s);
        const qint64 seconds = text.toLongLong(&ok);
        if (!ok || seconds < 0) {
            message(CliTexts::badSourceDateEpoch(text));
            return UsageError;
        }
        views.setFixedMoment(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()));
    }

    const ListPaths paths = resolvedPaths(options, m_french);
    if (!paths.error.isEmpty()) {
        message(paths.error);
        return UsageError;
    }
    const QByteArray &source = paths.source;
    QString reason;
    if (!views.setSource(source, &reason)) {
        message(CliTexts::run(m_french).unreadableSource
                + DiskNames::printable(DiskNames::toText(source)) + u": "_s + reason);
        return UsageError;
    }

    views.setDestination(paths.listFolder, paths.listName);

    const RunOutcome outcome = runList(state, views, DetailsCache::defaultPath(m_environment));
    views.clearProgress();
    for (const QString &warning : outcome.warnings)
        message(CliTexts::run(m_french).warning + warning);
    for (const QString &folder : outcome.unreadFolders)
        message(CliTexts::run(m_french).unreadFolder + DiskNames::printable(folder));
    for (const ListFormat::PartlyRead &folder : outcome.partlyReadFolders)
        message(CliTexts::run(m_french).partlyReadFolder.arg(DiskNames::printable(folder.after))
                + DiskNames::printable(folder.folder));
    for (const QString &entry : outcome.unreadEntries)
        message(CliTexts::run(m_french).unreadEntry + DiskNames::printable(entry));

    switch (outcome.status) {
    case RunOutcome::Status::Written:
        return Written;
    case RunOutcome::Status::EmptySource:
        message(ListFormat::emptySourceMessage(state));
        if (views.sourceFolders().listCount() > 0)
            message(CliTexts::run(m_french).typeHint);
        return NothingWritten;
    case RunOutcome::Status::Declined:
        message(DiskNames::printable(outcome.listPath) + CliTexts::run(m_french).exists);
        return NothingWritten;
    case RunOutcome::Status::Failed:
        message(oneLine(outcome.failure));
        return WriteFailed;
    }
    return WriteFailed;
}

int CliApp::keepListing(const CliOptions &options)
{
    StopSignals stop;
    ListKeeper keeper([this, &options] { return listOnce(options); });
    QObject::connect(&keeper, &ListKeeper::watchingStopped, &keeper,
                     [this](FolderWatcher::Stop why, const QString &reason, int minutes) {
                         message(watchStoppedMessage(why, reason, minutes));
                     });
    if (options.watch) {
        // Watching starts before the first run, so that no change made
        // during it is missed.
        const ListPaths paths = resolvedPaths(options, m_french);
        // Without paths, the first run reports why and ends the program.
        if (paths.error.isEmpty())
            keeper.keepWatching(paths.source, watchScope(options.listingType), paths.listFolder,
                                paths.listName,
                                options.everyMinutes > 0 ? options.everyMinutes : 10);
    } else {
        keeper.keepEvery(options.everyMinutes);
    }
    if (keeper.runNow() == UsageError)
        return UsageError;

    // A run in progress finishes first: the signal is seen between runs.
    QObject::connect(&stop, &StopSignals::stopRequested, &keeper, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    m_hungUp = stop.hungUp();
    return keeper.lastStatus() == UsageError ? UsageError : Written;
}

QString CliApp::watchStoppedMessage(FolderWatcher::Stop why, const QString &reason,
                                    int minutes) const
{
    const CliTexts::RunTexts texts = CliTexts::run(m_french);
    const QString every = texts.madeAgainEvery.arg(minutes);
    switch (why) {
    case FolderWatcher::Stop::WatchLimit:
        return texts.watchLimit.arg(reason) + every;
    case FolderWatcher::Stop::FolderGone:
        return texts.folderGone.arg(reason) + every;
    case FolderWatcher::Stop::SystemError:
        break;
    }
    return texts.cannotWatch.arg(reason) + every;
}
