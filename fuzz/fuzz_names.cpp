// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/names/DiskName.h"
#include "listing/format/ListFormat.h"
#include "listing/MainFormState.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

// Names as a disk may give them, through every function that turns a name
// into an entry. Nothing may crash, a page shows no markup of a name's own,
// and a link always decodes back to the bytes of the folder path and name.
//
// Input: one byte of switches (HTML, links, French, raw UTF-16), then the
// folder path relative to the source, a NUL, and the file name.

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

QString text(const char *data, size_t size, bool utf16)
{
    if (!utf16)
        return QString::fromUtf8(data, qsizetype(size));
    // Any code units at all, lone surrogates included.
    QString out(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(out.data(), data, size / 2 * 2);
    return out;
}

QString unescapeHtml(const QString &escaped)
{
    QString out;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped.at(i) != u'&') {
            out += escaped.at(i);
            continue;
        }
        const QStringView rest = QStringView(escaped).sliced(i);
        if (rest.startsWith(u"&amp;")) {
            out += u'&';
            i += 4;
        } else if (rest.startsWith(u"&lt;")) {
            out += u'<';
            i += 3;
        } else if (rest.startsWith(u"&gt;")) {
            out += u'>';
            i += 3;
        } else {
            require(rest.startsWith(u"&quot;"));
            out += u'"';
            i += 5;
        }
    }
    return out;
}

bool keptInLinks(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
        || QStringView(u"-._~!$&'()*+,;=@/").contains(QChar(c));
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1; // lower case is not what we write
}

// The bytes a percent-encoded link stands for; it may hold nothing else.
QByteArray percentDecoded(const QString &link)
{
    QByteArray out;
    for (qsizetype i = 0; i < link.size(); ++i) {
        const char16_t c = link.at(i).unicode();
        if (c != u'%') {
            require(keptInLinks(c));
            out += char(c);
            continue;
        }
        require(i + 2 < link.size());
        const int high = hexValue(link.at(i + 1).unicode());
        const int low = hexValue(link.at(i + 2).unicode());
        require(high >= 0 && low >= 0);
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

void checkEscaping(const QString &name)
{
    const QString escaped = ListFormat::escapeHtml(name);
    require(!escaped.contains(u'<') && !escaped.contains(u'>') && !escaped.contains(u'"'));
    require(unescapeHtml(escaped) == name);
}

void checkEncoding(const QString &path)
{
    const QString encoded = ListFormat::encodePath(path);
    require(encoded.count(u'/') == path.count(u'/'));
    require(percentDecoded(encoded) == path.toUtf8());
}

void checkEntries(MainFormState &state, const QString &relPath, const QString &fileName)
{
    const QString stem = ListFormat::stem(fileName);
    require(stem.size() == (fileName.size() > 4 ? fileName.size() - 4 : 0)
            && fileName.startsWith(stem));
    // Controls shown escaped, as messages show them: no line of a list, no
    // code point of a page, holds one.
    const QString visible = DiskNames::printable(stem);
    const QString shown = state.HTMLsupply ? ListFormat::escapeHtml(visible) : visible;

    const QString entry = ListFormat::fileEntry(state, relPath, fileName);
    // The walk builds the folder part of a link one level at a time.
    QString href;
    for (qsizetype from = 0; from < relPath.size();) {
        const qsizetype slash = relPath.indexOf(u'/', from);
        const qsizetype end = slash < 0 ? relPath.size() : slash + 1;
        href += ListFormat::hrefPath(state, relPath.sliced(from, end - from));
        from = end;
    }
    require(href == ListFormat::hrefPath(state, relPath));
    require(ListFormat::fileEntryUnder(state, href, fileName) == entry);

    if (!state.DownAllow) {
        require(entry == shown);
    } else {
        const QString open = u"<a href=\""_s + state.BaseUrl;
        const QString close = u"\" > "_s + shown + u"</a>"_s;
        require(entry.startsWith(open) && entry.endsWith(close)
                && entry.size() >= open.size() + close.size());
        QString link = entry.sliced(open.size(), entry.size() - open.size() - close.size());
        if (state.HTMLsupply) {
            require(!link.contains(u'"') && !link.contains(u'<') && !link.contains(u'>'));
            link = unescapeHtml(link);
        }
        // The file's own name, extension and all; no ":" that could start a scheme.
        require(!link.contains(u':'));
        require(percentDecoded(link) == QString(relPath + fileName).toUtf8());
    }
    const QString folder = DiskNames::printable(fileName);
    require(ListFormat::folderEntry(state, fileName)
            == (state.HTMLsupply ? ListFormat::escapeHtml(folder) : folder));
}

// Names as the disk gives them, any bytes but "/" and NUL: the link holds
// the name's own bytes, whatever the text shows.
void checkBytes(MainFormState &state, const QByteArray &relPath, const QByteArray &fileName)
{
    if (fileName.contains('/') || fileName.contains('\0') || relPath.startsWith('/')
        || relPath.contains("//"))
        return;
    const DiskName name = DiskName::fromBytes(fileName);
    const QString entry
        = ListFormat::fileEntryUnder(state, ListFormat::hrefPath(state, relPath), name);
    if (!state.DownAllow)
        return;
    // The link's end is the first quote: pchar encodes every other one.
    const QString open = u"<a href=\""_s + state.BaseUrl;
    const qsizetype close = entry.indexOf(u"\" > "_s, open.size());
    require(entry.startsWith(open) && close >= 0);
    QString link = entry.sliced(open.size(), close - open.size());
    if (state.HTMLsupply)
        link = unescapeHtml(link);
    require(percentDecoded(link) == relPath + fileName);
    // A name that is UTF-8 links as its text does.
    if (QString::fromUtf8(fileName).toUtf8() == fileName
        && QString::fromUtf8(relPath).toUtf8() == relPath)
        require(entry == ListFormat::fileEntry(state, QString::fromUtf8(relPath), name.text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t switches = data[0];
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const size_t restSize = size - 1;
    const char *nul = static_cast<const char *>(std::memchr(rest, 0, restSize));
    const size_t relSize = nul ? size_t(nul - rest) : 0;
    const size_t nameFrom = nul ? relSize + 1 : 0;
    const bool utf16 = switches & 8;

    const QString relPath = text(rest, relSize, utf16);
    const QString fileName = text(rest + nameFrom, restSize - nameFrom, utf16);

    MainFormState state;
    state.HTMLsupply = switches & 1;
    state.DownAllow = switches & 2;
    state.QUOlangue = (switches & 4) ? 1 : 0;
    state.BaseUrl = u"http://127.0.0.1/music/"_s;
    ListFormat::setStyleStrings(state, fileName);

    checkBytes(state, QByteArray(rest, qsizetype(relSize)),
               QByteArray(rest + nameFrom, qsizetype(restSize - nameFrom)));
    checkEscaping(fileName);
    // A lone surrogate has no UTF-8 of its own: only its link need not
    // decode back to it. Names read from disk never hold one.
    if (relPath.isValidUtf16() && fileName.isValidUtf16()) {
        checkEncoding(relPath);
        checkEncoding(fileName);
        checkEntries(state, relPath, fileName);
    } else {
        ListFormat::fileEntry(state, relPath, fileName);
        ListFormat::encodePath(relPath + fileName);
    }
    return 0;
}
