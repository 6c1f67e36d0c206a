// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliApp.h"

#include "cli/ArgumentText.h"
#include "cli/CliOptions.h"
#include "cli/CliTexts.h"
#include "cli/HeadlessViews.h"
#include "cli/ListKeeper.h"
#include "cli/ServiceSignals.h"

#include "listing/details/DetailsCache.h"
#include "listing/names/DiskName.h"
#include "listing/read/FolderReader.h"
#include "listing/format/ListFormat.h"
#include "listing/ListRun.h"
#include "listing/MainFormState.h"
#include "listing/ProgramInfo.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// "Title:\npath\nreason" as one line: "Title: path: reason".
QString oneLine(const QString &message)
{
    QStringList lines = message.split(u'\n', Qt::SkipEmptyParts);
    // A message of nothing but line breaks has no first line to take, and comes back unchanged.
    if (lines.isEmpty())
        return message;
    const QString first = lines.takeFirst();
    return lines.isEmpty() ? first : first + u' ' + lines.join(u": "_s);
}

// A message of the desktop program's, which begins as a sentence, in the
// command line's style.
QString lowerFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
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
    // Empty when DEST ends in a slash and is no existing folder.
    QByteArray listName;
    QString error; // why there are none: the working folder is gone
};

// Finds the source, and splits DEST into folder and file name by what is on disk at the time of
// the call. When error is set the other fields are empty and must not be used.
ListPaths resolvedPaths(const CliOptions &options, bool french)
{
    ListPaths paths;
    const QByteArray source = ArgumentText::toBytes(options.source);
    const QByteArray dest = ArgumentText::toBytes(options.destination);
    QByteArray here;
    // The working folder is asked for only when a path is relative, so two absolute paths still
    // work after it has been removed.
    if (!source.startsWith('/') || !dest.startsWith('/')) {
        here = FolderReader::workingFolder();
        // Saved at once, since any later call may change errno.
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
    // stat() follows links, so a link to a folder counts as a folder and the list goes inside it
    // under a default name. A DEST that does not exist yet fails here and is split as a file path.
    if (::stat(list.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        paths.listFolder = list;
        paths.listName = options.html ? "mp3.htm" : "mp3.txt";
    } else {
        const qsizetype slash = list.lastIndexOf('/');
        // For "/list.txt" the slash is at 0 and left(0) would give an empty folder, so "/" is set
        // by hand. "/a/b.txt" splits into "/a" and "b.txt".
        paths.listFolder = slash == 0 ? QByteArray("/") : list.left(slash);
        paths.listName = list.mid(slash + 1);
    }
    return paths;
}

// What the file entries kept from run to run depend on, besides their
// folder: entries kept for other options are made again.
QByteArray entriesKey(const CliOptions &o, const ListPaths &paths)
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << o.listingType << o.html << o.links << o.baseUrl << o.french << o.details << o.playlist
        << o.json << paths.source << paths.listFolder << paths.listName;
    return key;
}

// Watches no more than the listing type shows, so the scope has to follow any change in what a
// type lists.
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

ServiceLog::Level logLevel(const CliOptions &options)
{
    if (options.quiet)
        return ServiceLog::Level::Failures;
    return options.verbose ? ServiceLog::Level::Decisions : ServiceLog::Level::Runs;
}

// --max-failures: the failed runs in a row, and the status to end with once
// there are as many as allowed.
class FailureLimit
{
public:
    explicit FailureLimit(int most)
        : m_most(most)
    {}

    // Counts a run: true when it makes the limit (once).
    bool reached(int status)
    {
        m_inRow = status == CliApp::Written ? 0 : m_inRow + 1;
        if (m_most == 0 || m_inRow < m_most || reached())
            return false;
        m_status = status;
        return true;
    }
    bool reached() const { return m_status != CliApp::Written; }
    int count() const { return m_inRow; }
    int status() const { return m_status; }

private:
    const int m_most; // 0: no limit
    int m_inRow = 0;
    int m_status = CliApp::Written; // the failed run's, once reached
};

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
    o.modernPage = state.ModernPage;
    return o;
}

void CliApp::message(const QString &text, ServiceLog::Priority priority)
{
    if (m_log) {
        m_log->write(priority, text);
        return;
    }
    m_err << CliTexts::prefix() << text << '\n';
    m_err.flush();
}

ParsedCommandLine CliApp::parse(const QStringList &arguments) const
{
    const QString file = settingsFileOf(arguments);
    if (file.isEmpty()) {
        m_store.reread();
        return parseCommandLine(arguments, storedDefaults(m_store));
    }
    // A missing file would read as all defaults: a typo in a unit's path
    // must not make another page.
    const QByteArray native = ArgumentText::toBytes(file);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const int error = fd < 0 ? errno : EISDIR;
    if (fd >= 0)
        ::close(fd);
    if (!regular) {
        ParsedCommandLine refused;
        refused.action = ParsedCommandLine::Action::UsageError;
        refused.error = CliTexts::unreadableSettings(
            DiskNames::printable(ArgumentText::shown(file)), FolderReader::systemReason(error));
        return refused;
    }
    const SettingsStore store(QFile::decodeName(native));
    store.reread();
    return parseCommandLine(arguments, storedDefaults(store));
}

bool CliApp::takeFixedMoment()
{
    if (!m_environment.contains(u"SOURCE_DATE_EPOCH"_s))
        return true;
    // Whole seconds from 1970 to the end of 9999: a year of four digits,
    // as the header line and the index's time stamp write it.
    constexpr qint64 latest = 253402300799;
    const QString text = m_environment.value(u"SOURCE_DATE_EPOCH"_s);
    bool digits = !text.isEmpty() && text.size() <= 12;
    for (const QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    const qint64 seconds = digits ? text.toLongLong() : -1;
    if (seconds < 0 || seconds > latest) {
        message(CliTexts::badSourceDateEpoch(DiskNames::printable(text)));
        return false;
    }
    m_fixedMoment = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    return true;
}

int CliApp::run(const QStringList &arguments)
{
    const ParsedCommandLine parsed = parse(arguments);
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
    if (!takeFixedMoment())
        return UsageError;
    if (parsed.options.keepsListing())
        return keepListing(parsed.options, arguments);
    // A hangup (a reload, a terminal closed) lets the one list finish.
    const ServiceSignals hangup({SIGHUP});
    return parsed.options.listsToStandardOutput() ? listToStandardOutput(parsed.options)
                                                  : listOnce(parsed.options);
}

QString CliApp::detailsCachePath()
{
    const QString path = DetailsCache::defaultPath(m_environment);
    if (path.isEmpty() && !m_noCacheWarned) {
        m_noCacheWarned = true;
        message(CliTexts::run(m_french).noCache, ServiceLog::Priority::Warning);
    }
    return path;
}

int CliApp::listOnce(const CliOptions &options, KeptTree *kept, RunOutcome *made)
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
    state.ModernPage = options.modernPage;
    // The headless run never asks and never opens anything: the overwrite
    // question is answered by --force.
    state.AutoUpdate = false;
    state.RUNnote = false;

    HeadlessViews views(m_err, m_errIsTerminal && !options.quiet);
    views.setPageTitle(options.title);
    views.setOverwrite(options.force);
    views.setJobs(options.jobs > 0 ? options.jobs : DirList::chosenJobs);
    if (m_fixedMoment.isValid())
        views.setFixedMoment(m_fixedMoment);

    const ListPaths paths = resolvedPaths(options, m_french);
    if (!paths.error.isEmpty()) {
        message(paths.error);
        return UsageError;
    }
    const QString ownSidecar = ownSidecarError(options, paths.listName);
    if (!ownSidecar.isEmpty()) {
        message(ownSidecar);
        return UsageError;
    }
    const QByteArray &source = paths.source;
    if (kept) {
        kept->setEntriesKey(entriesKey(options, paths));
        views.setReadingStore(kept);
    }
    QString reason;
    if (!views.setSource(source, &reason)) {
        message(CliTexts::run(m_french).unreadableSource
                + DiskNames::printable(DiskNames::toText(source)) + u": "_s + reason);
        return UsageError;
    }

    views.setDestination(paths.listFolder, paths.listName);

    const QString cachePath = options.details ? detailsCachePath() : QString();
    const RunOutcome outcome = runList(state, views, cachePath);
    views.clearProgress();
    if (made)
        *made = outcome;
    const CliTexts::RunTexts texts = CliTexts::run(m_french);
    const auto warn = [this](const QString &text) {
        message(text, ServiceLog::Priority::Warning);
    };
    for (const QString &warning : outcome.warnings)
        warn(texts.warning + warning);
    for (qsizetype i = 0; i < outcome.unreadFolders.size(); ++i)
        warn(texts.unreadFolder + DiskNames::printable(outcome.unreadFolders.at(i)) + u": "_s
             + outcome.unreadFolderReasons.value(i));
    for (const ListFormat::PartlyRead &folder : outcome.partlyReadFolders)
        warn(texts.partlyReadFolder.arg(DiskNames::printable(folder.after))
             + DiskNames::printable(folder.folder));
    for (const QString &entry : outcome.unreadEntries)
        warn(texts.unreadEntry + DiskNames::printable(entry));

    switch (outcome.status) {
    case RunOutcome::Status::Written:
        return Written;
    case RunOutcome::Status::EmptySource:
        message(texts.noMp3 + DiskNames::printable(DiskNames::toText(source)));
        if (views.sourceFolders().listCount() > 0)
            message(texts.typeHint);
        return NothingWritten;
    case RunOutcome::Status::Declined:
        message(DiskNames::printable(outcome.existingPath) + texts.exists);
        return NothingWritten;
    case RunOutcome::Status::Failed:
        message(lowerFirst(oneLine(outcome.failure)));
        return WriteFailed;
    }
    return WriteFailed;
}

int CliApp::listToStandardOutput(const CliOptions &options)
{
    // The run publishes into a folder of its own; its bytes then go out whole.
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        message(CliTexts::cannotMakeTemporaryFolder(folder.errorString()));
        return WriteFailed;
    }
    CliOptions aside = options;
    aside.destination = folder.filePath(options.html ? u"mp3.htm"_s : u"mp3.txt"_s);
    aside.force = true;
    RunOutcome outcome;
    const int status = listOnce(aside, nullptr, &outcome);
    if (status != Written)
        return status;
    QFile list(QFile::decodeName(outcome.nativeListPath));
    if (!list.open(QIODevice::ReadOnly)) {
        message(lowerFirst(list.fileName() + u": "_s + list.errorString()));
        return WriteFailed;
    }
    const QByteArray bytes = list.readAll();
    m_out.flush();
    QIODevice *device = m_out.device();
    if (!device) {
        m_out << QString::fromUtf8(bytes);
        m_out.flush();
        return Written;
    }
    // A file's own buffer too: stdout is closed before the stream goes.
    auto *file = qobject_cast<QFileDevice *>(device);
    return device->write(bytes) == bytes.size() && (!file || file->flush()) ? Written : WriteFailed;
}

void CliApp::startLine(const CliOptions &options)
{
    const ListPaths paths = resolvedPaths(options, m_french);
    const QString source = DiskNames::toText(paths.source);
    const QString list
        = DiskNames::toText(FolderReader::childPath(paths.listFolder, paths.listName));
    if (options.watch)
        m_log->startedWatching(source, list);
    else
        m_log->startedEvery(source, list, options.everyMinutes);
}

int CliApp::loggedRun(const CliOptions &options, KeptTree *kept)
{
    QElapsedTimer clock;
    clock.start();
    RunOutcome outcome;
    const int status = listOnce(options, kept, &outcome);
    if (status == Written)
        m_log->listed(outcome.tracksListed, outcome.foldersListed, clock.elapsed(),
                      DiskNames::toText(outcome.nativeListPath));
    return status;
}

void CliApp::watch(ListKeeper &keeper, const CliOptions &options)
{
    const ListPaths paths = resolvedPaths(options, m_french);
    // Without paths, the first run reports why and ends the program.
    if (paths.error.isEmpty())
        keeper.keepWatching(paths.source, watchScope(options.listingType), paths.listFolder,
                            paths.listName, options.everyMinutes > 0 ? options.everyMinutes : 10,
                            options.everyMinutes > 0);
}

bool CliApp::reload(const QStringList &arguments, CliOptions *options)
{
    const ParsedCommandLine parsed = parse(arguments);
    if (parsed.action != ParsedCommandLine::Action::Run) {
        m_log->notReloaded(parsed.error);
        return false;
    }
    *options = parsed.options;
    m_french = options->french;
    m_log->setFrench(m_french);
    m_log->reloaded();
    return true;
}

int CliApp::keepListing(const CliOptions &first, const QStringList &arguments)
{
    CliOptions options = first;
    ServiceLog log(m_err, logLevel(options), m_errIsJournal);
    log.setFrench(m_french);
    m_log = &log;
    const auto forgetLog = qScopeGuard([this] { m_log = nullptr; });

    ServiceSignals signals;
    FailureLimit failures(options.maxFailures);
    ListKeeper keeper([&](KeptTree *kept) {
        const int status = loggedRun(options, kept);
        if (failures.reached(status)) {
            log.stoppedAfterFailures(failures.count());
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        }
        return status;
    });
    QObject::connect(&keeper, &ListKeeper::watchingStopped, &keeper,
                     [this](FolderWatcher::Stop why, const QString &reason, int minutes) {
                         message(watchStoppedMessage(why, reason, minutes),
                                 ServiceLog::Priority::Warning);
                     });
    QObject::connect(&keeper, &ListKeeper::changesSettled, &log, &ServiceLog::changesSettled);
    QObject::connect(&keeper, &ListKeeper::eventsMayNotCome, &keeper,
                     [this](const QString &fileSystem, int minutes) {
                         const CliTexts::RunTexts texts = CliTexts::run(m_french);
                         message(texts.eventsMayNotCome.arg(fileSystem)
                                     + texts.madeAgainEvery.arg(minutes),
                                 ServiceLog::Priority::Warning);
                     });
    QObject::connect(&keeper.watcher(), &FolderWatcher::sourceLost, &log, &ServiceLog::sourceLost);
    QObject::connect(&keeper.watcher(), &FolderWatcher::sourceBack, &log, &ServiceLog::sourceBack);
    if (logLevel(options) == ServiceLog::Level::Decisions)
        QObject::connect(&keeper.watcher(), &FolderWatcher::changeSeen, &log,
                         [&log](const QByteArray &path) { log.changeSeen(DiskNames::toText(path)); });
    startLine(options);
    // Watching starts before the first run, so that no change made during
    // it is missed.
    if (options.watch)
        watch(keeper, options);
    else
        keeper.keepEvery(options.everyMinutes);
    if (keeper.runNow() == UsageError)
        return UsageError;

    // A run in progress finishes first: the signals are seen between runs.
    QObject::connect(&signals, &ServiceSignals::stopRequested, &keeper,
                     [&log](const QString &name) {
                         log.stoppedBySignal(name);
                         QCoreApplication::quit();
                     });
    QObject::connect(&signals, &ServiceSignals::reloadRequested, &keeper,
                     [&] { onHangup(keeper, arguments, &options); });
    QCoreApplication::exec();
    m_hungUp = signals.hungUp() && m_errIsTerminal;
    if (failures.reached())
        return failures.status();
    return keeper.lastStatus() == UsageError ? UsageError : Written;
}

void CliApp::onHangup(ListKeeper &keeper, const QStringList &arguments, CliOptions *options)
{
    // On a terminal a hangup means the terminal is gone: a stop. A service
    // manager's stderr is the journal or a file.
    if (m_errIsTerminal) {
        m_log->stoppedBySignal(u"SIGHUP"_s);
        QCoreApplication::quit();
        return;
    }
    const CliOptions before = *options;
    if (!reload(arguments, options))
        return;
    // What is watched follows the listing type, and the list's own writes
    // its name.
    if (options->watch
        && (watchScope(options->listingType) != watchScope(before.listingType)
            || options->html != before.html))
        watch(keeper, *options);
    keeper.runNow();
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
        return texts.sourceLost.arg(reason);
    case FolderWatcher::Stop::SystemError:
        break;
    }
    return texts.cannotWatch.arg(reason) + every;
}
