// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ServiceLog.h"

#include "cli/CliTexts.h"

#include "listing/names/DiskName.h"

#include <QDateTime>
#include <QLocale>
#include <QProcessEnvironment>
#include <QTextStream>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// ISO 8601 with the offset from UTC, so that lines of different places and
// seasons compare.
QString localTime()
{
    // One reading of the clock gives both the time and its offset. A local time written as ISODate
    // carries no offset; one with a fixed offset does, as in 12:00:00+02:00.
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

ServiceLog::ServiceLog(QTextStream &err, Level level, bool journal, QObject *parent)
    : QObject(parent)
    , m_err(err)
    , m_level(level)
    , m_journal(journal)
{}

bool ServiceLog::isJournal(const QProcessEnvironment &environment, int fd)
{
    // Anything but two parts around one colon, or a descriptor that cannot be examined, counts as
    // no journal.
    const QStringList parts = environment.value(u"JOURNAL_STREAM"_s).split(u':');
    struct stat info;
    if (parts.size() != 2 || ::fstat(fd, &info) != 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = parts.at(0).toULongLong(&deviceOk);
    const qulonglong inode = parts.at(1).toULongLong(&inodeOk);
    // Both numbers must match, since an inode number is unique only within its device.
    return deviceOk && inodeOk && device == qulonglong(info.st_dev)
        && inode == qulonglong(info.st_ino);
}

bool ServiceLog::shows(Priority priority) const
{
    // Errors and warnings pass at every level, information from Runs up, and debug lines at
    // Decisions alone.
    switch (priority) {
    case Priority::Error:
    case Priority::Warning:
        return true;
    case Priority::Info:
        return m_level != Level::Failures;
    case Priority::Debug:
        return m_level == Level::Decisions;
    }
    return true;
}

void ServiceLog::write(Priority priority, const QString &text)
{
    if (!shows(priority))
        return;
    // The enum's value is the prefix itself: a Warning starts with "<4>".
    if (m_journal)
        m_err << u'<' << int(priority) << u'>';
    else
        m_err << localTime() << u' ';
    m_err << CliTexts::prefix() << text << u'\n';
    // Flushed line by line, so that a reader following the log sees each one when it happens, not
    // when a buffer fills.
    m_err.flush();
}

void ServiceLog::startedWatching(const QString &source, const QString &list)
{
    // Both texts go in through one arg() call: in a chain of calls, a "%2" within the first path
    // would be taken for a placeholder.
    write(Priority::Info,
          CliTexts::run(m_french).startedWatching.arg(DiskNames::printable(source),
                                                      DiskNames::printable(list)));
}

void ServiceLog::startedEvery(const QString &source, const QString &list, int minutes)
{
    // The number is made a string first, because the arg() that fills several places at once takes
    // only strings.
    write(Priority::Info,
          CliTexts::run(m_french).startedEvery.arg(
              DiskNames::printable(source), DiskNames::printable(list), QString::number(minutes)));
}

void ServiceLog::listed(qint64 tracks, qint64 folders, qint64 elapsedMs, const QString &list)
{
    // Only the decimal mark depends on the language for short runs: 1234 ms gives "1,23" in French
    // and "1.23" otherwise.
    const QLocale locale(m_french ? QLocale::French : QLocale::C);
    write(Priority::Info,
          CliTexts::run(m_french).listed.arg(QString::number(tracks), QString::number(folders),
                                             locale.toString(double(elapsedMs) / 1000.0, 'f', 2),
                                             DiskNames::printable(list)));
}

void ServiceLog::changeSeen(const QString &path)
{
    write(Priority::Debug, CliTexts::run(m_french).changeSeen.arg(DiskNames::printable(path)));
}

void ServiceLog::changesSettled()
{
    write(Priority::Debug, CliTexts::run(m_french).changesSettled);
}

void ServiceLog::sourceLost(const QString &reason)
{
    // A warning, so it is written even at Failures, where the information line of the source's
    // return is dropped.
    write(Priority::Warning, CliTexts::run(m_french).sourceLost.arg(reason));
}

void ServiceLog::sourceBack()
{
    write(Priority::Info, CliTexts::run(m_french).sourceBack);
}

void ServiceLog::reloaded()
{
    write(Priority::Info, CliTexts::run(m_french).reloaded);
}

void ServiceLog::notReloaded(const QString &why)
{
    write(Priority::Error, CliTexts::run(m_french).notReloaded.arg(why));
}

void ServiceLog::stoppedBySignal(const QString &signalName)
{
    write(Priority::Info, CliTexts::run(m_french).stoppedBySignal.arg(signalName));
}

void ServiceLog::stoppedAfterFailures(int failures)
{
    // An error, unlike a stop by signal, so that even the quietest level tells why the program
    // ended.
    write(Priority::Error, CliTexts::run(m_french).stoppedAfterFailures.arg(failures));
}
