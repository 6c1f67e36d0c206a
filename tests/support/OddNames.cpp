// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/OddNames.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OddNames {

namespace {

// Succeeds only when one write() takes the whole of contents; a short count is a failure, not a
// reason to go on. A file already at path is cut to nothing first.
bool makeFile(const QByteArray &path, const QByteArray &contents)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    // close() stands first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
}

bool makeFolders(const QByteArray &path)
{
    // The search starts at 1 to pass over a leading slash: "/a/b/c" makes "/a", then "/a/b".
    // Results are ignored here, since a missing parent makes the last mkdir() fail anyway.
    for (qsizetype slash = path.indexOf('/', 1); slash >= 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    return ::mkdir(path.constData(), 0755) == 0 || errno == EEXIST;
}

// Used by files() and make() alike, so that the listed path and the link on disk agree.
const QByteArray linkName = "art\xe9/a_link";

} // namespace

QByteArrayList files()
{
    // The literal after "\x80" is split because a hex escape runs on through hex digits and would
    // take in the "c" of "cont".
    return {
        "plain.mp3",
        "bad\xe9name.mp3",
        "\x80"
        "cont/cont\x80.mp3",
        "d\xe9/only_in_e9.mp3",
        "d\xff/only_in_ff.mp3",
        "d\xef\xbf\xbd/only_in_fffd.mp3",
        "art\xe9/z_sub/after.mp3",
        linkName + "/linked.mp3",
    };
}

QByteArrayList hostileTracks()
{
    return {
        "hash #1.mp3",
        "100% sure.mp3",
        "why?.mp3",
        "rock & roll.mp3",
        "it's.mp3",
        "literal %41.mp3",
        "word:colon.mp3",
        "two\nlines.mp3",
        "tab\there.mp3",
        "ctrl \x01 esc \x1b del \x7f.mp3",
        "caf\xe9 latin1.mp3",
        "Cafe\xcc\x81 nfd.mp3",
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.mp3",
        "\xf0\x9f\x8e\xb5 note.mp3",
        "#? & %25 d\xe9\nfolder/inner #1.mp3",
    };
}

bool makeHostile(const QByteArray &source, const QByteArray &contents)
{
    for (const QByteArray &track : hostileTracks()) {
        const QByteArray path = source + '/' + track;
        // For a track without a folder this makes source itself, so source need not exist
        // beforehand.
        if (!makeFolders(path.left(path.lastIndexOf('/'))) || !makeFile(path, contents))
            return false;
    }
    return true;
}

QByteArray make(const QByteArray &root, const QByteArray &sourceName)
{
    const QByteArray source = root + '/' + sourceName;
    const QByteArray elsewhere = root + "/elsewhere";
    if (!makeFolders(source) || !makeFolders(elsewhere))
        return {};
    for (const QByteArray &file : files()) {
        const bool linked = file.startsWith(QByteArray(linkName + '/'));
        // "art\xe9/a_link/linked.mp3" is written to elsewhere/linked.mp3, but its contents remain
        // the full path under the link.
        const QByteArray path = linked ? QByteArray(elsewhere + file.mid(linkName.size()))
                                       : QByteArray(source + '/' + file);
        if (!makeFolders(path.left(path.lastIndexOf('/'))) || !makeFile(path, file))
            return {};
    }
    // The target is resolved from the link's own folder: two levels up from source/art\xe9 is
    // root, which holds while sourceName is a single name. The loop has made that folder by now. A
    // link left by an earlier call makes this fail, so each call needs a fresh root.
    if (::symlink("../../elsewhere", QByteArray(source + '/' + linkName).constData()) != 0)
        return {};
    return source;
}

QByteArrayList textEntries()
{
    // Kept by hand in step with files(): ".mp3" is dropped, and a folder's files come before its
    // sub-folders.
    const QByteArray shown = "\xef\xbf\xbd"; // U+FFFD, as every byte that does not decode
    return {
        "bad" + shown + "name",
        "plain",
        "\tart" + shown,
        "\ta_link",
        "linked",
        "\tz_sub",
        "after",
        // Alike as text: in the order of their bytes, E9 < EF BF BD < FF.
        "\td" + shown,
        "only_in_e9",
        "\td" + shown,
        "only_in_fffd",
        "\td" + shown,
        "only_in_ff",
        // U+FFFD sorts after the letters.
        "\t" + shown + "cont",
        "cont" + shown,
    };
}

QByteArray read(const QByteArray &path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // On success QFile owns the descriptor and closes it; on failure it is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return file.readAll();
}

// The hrefs of a list, HTML entities undone.
QByteArrayList hrefs(const QByteArray &list)
{
    QByteArrayList out;
    for (qsizetype at = list.indexOf("<a href=\""); at >= 0;
         at = list.indexOf("<a href=\"", at + 1)) {
        // The opening mark is 9 bytes long: with at = 0 and the value "a&amp;b", end is 16 and 7
        // bytes are taken, giving "a&b".
        const qsizetype end = list.indexOf('"', at + 9);
        out.append(list.mid(at + 9, end - at - 9).replace("&amp;", "&"));
    }
    return out;
}

} // namespace OddNames
