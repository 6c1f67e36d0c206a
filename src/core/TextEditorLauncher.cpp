// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TextEditorLauncher.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace TextEditorLauncher {

namespace {

// Splits an Exec value into arguments: double quotes group, and inside them
// a backslash escapes one of " ` $ \.
QStringList splitExec(const QString &exec, bool *ok)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    // Tells an empty argument from none: a "" b gives three words, while two spaces in a row add
    // nothing between a and b.
    bool hasArg = false;
    *ok = true;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            // The character after the backslash is taken as it stands, so \" does not end the
            // quotes.
            if (c == u'\\' && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            inQuotes = true;
            hasArg = true;
        } else if (c == u' ' || c == u'\t') {
            if (hasArg)
                args.append(current);
            current.clear();
            hasArg = false;
        } else {
            current += c;
            hasArg = true;
        }
    }
    // A quote left open still returns the words read so far; both callers look at ok and drop
    // them.
    if (inQuotes)
        *ok = false;
    if (hasArg)
        args.append(current);
    return args;
}

// A desktop entry's string value: \s \n \t \r \\ stand for their characters.
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value.at(++i).unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            // An unknown escape keeps its backslash, since splitExec() undoes a second layer
            // afterwards: \" must reach it whole, and four backslashes become two here, then one
            // inside quotes.
            out += u'\\';
            out += value.at(i);
            break;
        }
    }
    return out;
}

} // namespace

// Splits into words first and expands the codes after, so a space or quote in path never breaks it
// apart: "gedit %U" with "/a b.txt" gives two arguments, gedit and /a b.txt.
QStringList commandForExec(const QString &exec, const QString &path)
{
    bool ok = false;
    const QStringList words = splitExec(exec, &ok);
    if (!ok || words.isEmpty())
        return {};
    QStringList command;
    bool fileGiven = false;
    for (const QString &word : words) {
        QString expanded;
        bool codesOnly = !word.isEmpty(); // an empty quoted argument stays
        for (qsizetype i = 0; i < word.size(); ++i) {
            // A % that ends a word has no code after it and is kept as plain text.
            if (word.at(i) == u'%' && i + 1 < word.size()) {
                const QChar code = word.at(++i);
                if (code == u'%') {
                    expanded += u'%';
                    codesOnly = false;
                } else if ((code == u'f' || code == u'F' || code == u'u' || code == u'U')
                           && !fileGiven) {
                    // Also inside a word ("--file=%f"); one file only, however many codes.
                    expanded += path;
                    // Later file codes find this set and expand to nothing: "ed %f %F" passes the
                    // path once, and the word left empty is dropped.
                    fileGiven = true;
                }
                // Every other code has no value here: %i, %c and %k describe the
                // entry itself, the rest are deprecated. They expand to nothing.
                continue;
            }
            expanded += word.at(i);
            codesOnly = false;
        }
        // A code that stands alone and expands to nothing leaves no empty argument.
        if (codesOnly && expanded.isEmpty())
            continue;
        // The list itself is no program to start.
        if (command.isEmpty() && fileGiven)
            return {};
        command.append(expanded);
    }
    if (command.isEmpty())
        return {};
    // An Exec line without a file code still has to receive the file, so it goes last: "nano"
    // becomes nano and the path.
    if (!fileGiven)
        command.append(path);
    return command;
}

// A missing or unreadable entry gives the default DesktopEntry, whose empty exec makes
// commandForExec() return no command.
DesktopEntry desktopEntry(const QString &desktopId)
{
    DesktopEntry entry;
    const QString location
        = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    if (location.isEmpty())
        return entry;
    QFile file(location);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Other groups, such as [Desktop Action new-window], may hold an Exec of their own,
            // which would overwrite the main one.
            inEntry = line == u"[Desktop Entry]"_s;
            continue;
        }
        // The first = splits the line, so a value may hold more of them, as in Exec=ed --file=%f.
        // Lines with no = or no key are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"Exec"_s)
            entry.exec = unescapeValue(value);
        else if (key == u"Terminal"_s)
            entry.terminal = value == u"true"_s;
    }
    return entry;
}

QString execOfDesktopEntry(const QString &desktopId)
{
    return desktopEntry(desktopId).exec;
}

// An unset or badly quoted TERMINAL, or one whose program is not found, falls back to
// x-terminal-emulator. An empty command stays empty, so open() still goes on to xdg-open.
QStringList inTerminal(const QStringList &command, const QProcessEnvironment &environment)
{
    if (command.isEmpty())
        return {};
    const QStringList path = environment.value(u"PATH"_s).split(u':', Qt::SkipEmptyParts);
    bool ok = false;
    // $TERMINAL may carry its own arguments ("kitty --single-instance").
    QStringList terminal = splitExec(environment.value(u"TERMINAL"_s), &ok);
    if (!ok || terminal.isEmpty()
        || QStandardPaths::findExecutable(terminal.first(), path).isEmpty())
        terminal = QStringList {u"x-terminal-emulator"_s};
    // Looked up again because the fallback may have replaced the first choice. The full path then
    // takes the place of the name, and the terminal's own arguments stay between it and -e.
    const QString program = QStandardPaths::findExecutable(terminal.first(), path);
    if (program.isEmpty())
        return {};
    terminal.first() = program;
    return terminal + QStringList {u"-e"_s} + command;
}

// The editor is started detached, but the xdg-mime query before it can hold the caller for 3
// seconds, plus 1 more when it has to be killed.
bool open(const QString &path)
{
    QProcess query;
    query.start(u"xdg-mime"_s, {u"query"_s, u"default"_s, u"text/plain"_s});
    if (query.waitForFinished(3000) && query.exitStatus() == QProcess::NormalExit
        && query.exitCode() == 0) {
        // The output ends with a newline, which would otherwise become part of the file name
        // searched for.
        const QString desktopId = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
        const DesktopEntry entry = desktopEntry(desktopId);
        QStringList command = commandForExec(entry.exec, path);
        // A terminal program started without one would run unseen, for good.
        if (entry.terminal)
            command = inTerminal(command, QProcessEnvironment::systemEnvironment());
        // A command left empty by any step above, or a program that does not start, falls through
        // to xdg-open.
        if (!command.isEmpty() && QProcess::startDetached(command.first(), command.mid(1)))
            return true;
    } else {
        // Ends a query that ran out of time before its QProcess is destroyed; for one that has
        // already exited, kill() changes nothing.
        query.kill();
        query.waitForFinished(1000);
    }
    return QProcess::startDetached(u"xdg-open"_s, {path});
}

} // namespace TextEditorLauncher
