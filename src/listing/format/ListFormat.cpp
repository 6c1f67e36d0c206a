// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/format/ListFormat.h"

#include "listing/MainFormState.h"
#include "listing/ProgramInfo.h"
#include "listing/format/Texts.h"

#include <QDateTime>
#include <QStringConverter>
#include <QStringList>

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace ListFormat {

namespace {

const QString crlf = u"\r\n"_s;

// "OSK QUOR v1.42.1011" is the generator tag's own fixed text, kept as pages
// have always carried it: it is not the program's version.
const QString headTail
    = u"</title><meta name=\"GENERATOR\" content=\"OSK QUOR v1.42.1011\"></head><p align=\"center\"><big>"_s;

// A heading of a text list: the heading between two rules of "#".
QString textBanner(const QString &bigSep, const QString &rule, const QString &heading,
                   bool closingLineEnd)
{
    return bigSep + rule + crlf + u"# "_s + heading + u" #"_s + crlf + rule
        + (closingLineEnd ? crlf : QString());
}

bool isPchar(uchar c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~': // unreserved
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=': // sub-delims
    case '@': // ":" is left out: "javascript:x.mp3" would begin with a scheme
        return true;
    default:
        return false;
    }
}

} // namespace

void setStyleStrings(MainFormState &state, const QString &htmlTitle)
{
    const Texts::ListTexts texts = Texts::list(state.french());
    if (state.HTMLsupply) {
        state.Sep = u"<br>"_s;
        state.BigSep = u"</p><p>"_s;
        state.aTab = u"&nbsp;&nbsp;&nbsp; "_s;
        state.Finl = u"</p>"_s;
        state.EnteteHtml = u"<html><head><meta charset=\"utf-8\"><title>"_s + htmlTitle + headTail;
        state.IntFichier = u"</big></p><hr><p align=\"center\"><big>"_s + texts.filesHeading
            + u"</big></p><hr><big>"_s;
        state.IntDir = u"</big><hr><p align=\"center\"><big>"_s + texts.foldersHeading
            + u"</big></p><hr><big>"_s;
    } else {
        state.Sep = crlf;
        state.BigSep = crlf + crlf;
        state.aTab = u"\t"_s;
        state.Debutl = QString();
        state.Finl = QString();
        state.IntFichier = textBanner(state.BigSep, texts.filesRule, texts.filesHeading, true);
        state.IntDir = textBanner(state.BigSep, texts.foldersRule, texts.foldersHeading, false);
    }
}

QString headerLine(const MainFormState &state, const QDateTime &moment)
{
    const Texts::ListTexts texts = Texts::list(state.french());
    if (!state.SHOWtime)
        return state.Debutl + texts.createdBy + state.Finl;
    // Month first, whatever the regional settings.
    const QString date = moment.toString(u"MM-dd-yyyy"_s);
    const QString time = moment.toString(u"HH:mm:ss"_s);
    return state.Debutl + texts.createdOn + date + texts.createdAt + time + texts.createdTimedBy
        + state.FinEntetHtml;
}

QString openingPiece(const MainFormState &state, const QDateTime &moment)
{
    const QString line = headerLine(state, moment);
    return state.HTMLsupply ? state.EnteteHtml + line : line;
}

QString footerPiece(const MainFormState &state)
{
    const QString address = ProgramInfo::downloadPage;
    const Texts::ListTexts texts = Texts::list(state.french());
    if (!state.HTMLsupply)
        return crlf + crlf + texts.footerText + address;
    return crlf + crlf + u"<p>&nbsp;</p><hr><p align=\"center\">"_s + texts.footerHtml
        + u"<a href=\""_s + address + u"\">"_s + address + u"</a></p>"_s;
}

namespace {

// The name without its last four characters (the extension), without a copy.
QStringView stemView(const QString &fileName)
{
    return fileName.size() > 4 ? QStringView(fileName).left(fileName.size() - 4) : QStringView();
}

} // namespace

QString stem(const QString &fileName)
{
    return stemView(fileName).toString();
}

namespace {

bool isHtmlSpecial(char16_t u)
{
    // All four are at or below '>', each a bit of one word: every character
    // of every name is tested, spaces and digits (below '>' too) among them.
    constexpr quint64 special
        = (quint64(1) << '"') | (quint64(1) << '&') | (quint64(1) << '<') | (quint64(1) << '>');
    return u <= u'>' && ((special >> u) & 1) != 0;
}

// A control character (C0, DEL, C1): no name shows one as it is, which
// would break a line of a text list, or be a code point HTML forbids. It
// is shown escaped, "\x1b", as in messages (DiskNames::printable()): two
// names apart by a control alone still read apart.
bool isControl(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// UTF-8 bytes that hold a C1 control, U+0080 to U+009F.
bool hasC1(QByteArrayView bytes)
{
    for (qsizetype i = 0; (i = bytes.indexOf('\xC2', i)) >= 0 && i + 1 < bytes.size(); ++i) {
        if (uchar(bytes[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// The name as it is shown: each control character escaped.
QString withoutControls(QStringView name)
{
    return DiskNames::printable(name.toString());
}

bool hasControl(QStringView name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return isControl(c.unicode()); });
}

void appendEscaped(QString &out, QStringView text)
{
    const char16_t *from = text.utf16();
    const char16_t *const end = from + text.size();
    for (const char16_t *p = from; p < end; ++p) {
        if (!isHtmlSpecial(*p))
            continue;
        out.append(QStringView(from, p));
        out += QLatin1String(htmlEntity(*p));
        from = p + 1;
    }
    out.append(QStringView(from, end));
}

// A byte's form in the list, as eight bytes to copy at once of which the
// first size count: a copy of a fixed eight bytes is a few instructions,
// and every byte of every track's name is written so.
struct ByteForm
{
    char text[7];
    quint8 size;
};
static_assert(sizeof(ByteForm) == 8, "a form is copied as eight bytes");

// The bytes past the room a text's forms take that writing them may touch.
constexpr qsizetype formSlack = qsizetype(sizeof(ByteForm));

struct ByteForms
{
    ByteForm link[2][256] = {}; // by HTML mode: percent-encoded, "&" as an entity in a page
    // The characters HTML reserves as entities in a page, ASCII controls
    // escaped in a page and in text.
    ByteForm shown[2][256] = {}; // by HTML mode
    ByteForms()
    {
        static const char hex[] = "0123456789ABCDEF";
        static const char lowHex[] = "0123456789abcdef";
        const auto set = [](ByteForm &form, const char *text, size_t size) {
            std::memcpy(form.text, text, size);
            form.size = quint8(size);
        };
        for (int c = 0; c < 256; ++c) {
            const char byte = char(c);
            const char percent[] = {'%', hex[c >> 4], hex[c & 0xF]};
            for (ByteForm *form : {&link[0][c], &link[1][c]}) {
                if (c == '/' || isPchar(uchar(c)))
                    set(*form, &byte, 1);
                else
                    set(*form, percent, 3);
            }
            if (c == '&')
                set(link[1][c], "&amp;", 5);
            const char *entity = htmlEntity(char16_t(c));
            const bool control = c < 0x80 && isControl(char16_t(c));
            const char escaped[] = {'\\', 'x', lowHex[c >> 4], lowHex[c & 0xF]};
            for (int html = 0; html < 2; ++html) {
                if (control)
                    set(shown[html][c], escaped, 4);
                else if (entity && html)
                    set(shown[html][c], entity, std::strlen(entity));
                else
                    set(shown[html][c], &byte, 1);
            }
        }
    }
};

const ByteForms &byteForms()
{
    static const ByteForms forms;
    return forms;
}

// Writes the forms of size units (bytes, or UTF-16 units below 256) to o,
// which has room for them and formSlack bytes more. Returns the end of
// what was written.
template<typename Unit>
char *writeForms(char *o, const ByteForm *forms, const Unit *units, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const auto unit = std::make_unsigned_t<Unit>(units[i]);
        Q_ASSERT(unit < 256);
        const ByteForm &form = forms[unit];
        std::memcpy(o, &form, sizeof form);
        o += form.size;
    }
    return o;
}

// Percent-encodes bytes to o, which has room for five bytes out for one in
// ("&amp;": in an HTML page the "&" that pchar keeps is written as an
// entity) and formSlack more. Returns the end of what was written.
char *writeEncoded(char *o, QByteArrayView bytes, bool html)
{
    return writeForms(o, byteForms().link[html ? 1 : 0], bytes.data(), bytes.size());
}

void appendEncoded(QByteArray &out, QByteArrayView bytes, bool html)
{
    const qsizetype start = out.size();
    out.resize(start + bytes.size() * 5 + formSlack);
    char *const end = writeEncoded(out.data() + start, bytes, html);
    out.resize(end - out.constData());
}

void appendEncoded(QString &out, QByteArrayView utf8, bool html)
{
    // Written to a local buffer and added to out at once.
    QVarLengthArray<char, 512> buffer(utf8.size() * 5 + formSlack);
    char *const end = writeEncoded(buffer.data(), utf8, html);
    out += QLatin1StringView(buffer.data(), end - buffer.data());
}

void appendEncoded(QString &out, QStringView text, bool html)
{
    appendEncoded(out, QByteArrayView(text.toUtf8()), html);
}

} // namespace

const char *htmlEntity(char16_t u)
{
    switch (u) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'"':
        return "&quot;";
    default:
        return nullptr;
    }
}

QString escapeHtml(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(),
                     [](QChar c) { return isHtmlSpecial(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    appendEscaped(out, text);
    return out;
}

QString encodePath(const QString &path)
{
    const auto kept = [](QChar c) {
        return c.unicode() < 0x80 && (c == u'/' || isPchar(uchar(c.unicode())));
    };
    if (std::all_of(path.cbegin(), path.cend(), kept))
        return path;
    QString out;
    out.reserve(path.size() * 3);
    appendEncoded(out, path, false);
    return out;
}

void appendEncodedPath(QByteArray &out, QByteArrayView path)
{
    appendEncoded(out, path, false);
}

QString encodePath(const QByteArray &path)
{
    QString out;
    out.reserve(path.size() * 3);
    appendEncoded(out, QByteArrayView(path), false);
    return out;
}

void appendHrefPath(QByteArray &out, const MainFormState &state, QByteArrayView relPath)
{
    appendEncoded(out, relPath, state.HTMLsupply);
}

QString hrefPath(const MainFormState &state, const QByteArray &relPath)
{
    QByteArray out;
    appendHrefPath(out, state, relPath);
    return QString::fromLatin1(out);
}

QString hrefPath(const MainFormState &state, const QString &relPath)
{
    if (relPath.isEmpty())
        return relPath;
    QString out;
    out.reserve(relPath.size() * 3);
    appendEncoded(out, relPath, state.HTMLsupply);
    return out;
}

QString fileEntry(const MainFormState &state, const QString &relPath, const QString &fileName)
{
    return fileEntryUnder(state, state.DownAllow ? hrefPath(state, relPath) : QString(), fileName);
}

QString fileEntryUnder(const MainFormState &state, const QString &href, const QString &fileName)
{
    if (!state.DownAllow) {
        const QString name = withoutControls(stemView(fileName));
        return state.HTMLsupply ? escapeHtml(name) : name;
    }
    return fileEntryUnder(state, href, DiskName {fileName.toUtf8(), fileName});
}

QString fileEntryUnder(const MainFormState &state, const QString &href, const DiskName &fileName)
{
    const QString shown = withoutControls(stemView(fileName.text));
    const QStringView name = shown;
    const bool html = state.HTMLsupply;
    if (!state.DownAllow)
        return html ? escapeHtml(shown) : shown;

    // One string, grown once: this runs for every file of the list.
    QString out;
    out.reserve(state.BaseUrl.size() + href.size() + 4 * fileName.text.size() + 24);
    out += u"<a href=\"";
    out += state.BaseUrl;
    out += href;
    // The whole name: "Up.MP3" is found as "Up.MP3" on a server that minds case.
    appendEncoded(out, QByteArrayView(fileName.bytes), html);
    out += u"\" > ";
    if (html)
        appendEscaped(out, name);
    else
        out += name;
    out += u"</a>";
    return out;
}

namespace {

// Shown characters of one byte each (ASCII text, or the bytes of UTF-8 the
// system's encoding keeps as it is) written to o, which has room for six
// bytes out for one in and formSlack more, escaped in HTML mode: the
// characters to escape are all ASCII, never part of a longer sequence.
// Returns the end of what was written.
template<typename Unit>
char *writeShown(char *o, const Unit *shown, qsizetype size, bool html)
{
    // In text, nearly every name is copied as it is.
    const auto control = [](Unit u) { return std::make_unsigned_t<Unit>(u) < 0x20 || u == 0x7F; };
    if (html || std::any_of(shown, shown + size, control))
        return writeForms(o, byteForms().shown[html ? 1 : 0], shown, size);
    for (qsizetype i = 0; i < size; ++i)
        *o++ = char(shown[i]);
    return o;
}

template<typename Unit>
void appendShown(QByteArray &out, const Unit *shown, qsizetype size, bool html)
{
    const qsizetype start = out.size();
    out.resize(start + 6 * size + formSlack);
    char *const end = writeShown(out.data() + start, shown, size, html);
    out.resize(end - out.constData());
}

// The shown name, escaped in HTML mode, as the bytes of the list. ASCII is
// the same bytes in the system's encoding and written as it is; any other
// text goes through the encoder, as the entry's text would.
void appendShownName(QByteArray &out, QStringView name, bool html)
{
    const char16_t *const text = name.utf16();
    const qsizetype size = name.size();
    bool ascii = true;
    for (qsizetype i = 0; i < size && ascii; ++i)
        ascii = text[i] < 0x80;
    if (!ascii) {
        const QString shown = hasControl(name) ? withoutControls(name) : QString();
        const QStringView plain = shown.isNull() ? name : QStringView(shown);
        if (!html) {
            encodeInto(out, plain);
            return;
        }
        QString escaped;
        escaped.reserve(size + 16);
        appendEscaped(escaped, plain);
        encodeInto(out, escaped);
        return;
    }
    appendShown(out, text, size, html);
}

} // namespace

void appendFileEntry(QByteArray &out, const MainFormState &state, QByteArrayView baseUrl,
                     QByteArrayView href, const DiskName &fileName)
{
    const QStringView name = stemView(fileName.text);
    const bool html = state.HTMLsupply;
    // A name in well-formed UTF-8 is its text's bytes, and its shown part
    // is its bytes but the last four where those four characters are ASCII
    // (".mp3"): the entry is made from them, with no text encoded again.
    const QByteArrayView bytes(fileName.bytes);
    const bool shownAsBytes = fileName.text.size() > 4 && bytes.size() >= 4
        && std::all_of(fileName.text.cend() - 4, fileName.text.cend(),
                       [](QChar c) { return c.unicode() < 0x80; })
        && DiskNames::isUtf8(bytes) && !hasC1(bytes);
    const QByteArrayView shown = shownAsBytes ? bytes.chopped(4) : QByteArrayView();
    if (!state.DownAllow) {
        if (shownAsBytes)
            appendShown(out, shown.data(), shown.size(), html);
        else
            appendShownName(out, name, html);
        return;
    }
    if (!shownAsBytes) {
        out.append("<a href=\"");
        out.append(baseUrl);
        out.append(href);
        appendEncoded(out, bytes, html);
        out.append("\" > ");
        appendShownName(out, name, html);
        out.append("</a>");
        return;
    }
    // One resize for the whole entry: it is made for every file of the list.
    constexpr QByteArrayView open("<a href=\"");
    constexpr QByteArrayView middle("\" > ");
    constexpr QByteArrayView close("</a>");
    const qsizetype start = out.size();
    out.resize(start + open.size() + baseUrl.size() + href.size() + 5 * bytes.size() + middle.size()
               + 6 * shown.size() + close.size() + formSlack);
    char *o = out.data() + start;
    const auto put = [&o](QByteArrayView piece) {
        if (piece.isEmpty()) // an empty view may hold no address at all
            return;
        std::memcpy(o, piece.data(), size_t(piece.size()));
        o += piece.size();
    };
    put(open);
    put(baseUrl);
    put(href);
    o = writeEncoded(o, bytes, html);
    put(middle);
    o = writeShown(o, shown.data(), shown.size(), html);
    put(close);
    out.resize(o - out.constData());
}

QString folderEntry(const MainFormState &state, const QString &name)
{
    const QString shown = withoutControls(name);
    return state.HTMLsupply ? escapeHtml(shown) : shown;
}

void appendFolderEntry(QByteArray &out, const MainFormState &state, const DiskName &name)
{
    // A name in well-formed UTF-8 is its text's bytes: written as they are,
    // escaped in HTML mode. Any other goes through its text, which shows
    // U+FFFD for the bytes that do not decode.
    const QByteArrayView bytes(name.bytes);
    if (DiskNames::isUtf8(bytes) && !hasC1(bytes))
        appendShown(out, bytes.data(), bytes.size(), state.HTMLsupply);
    else
        appendShownName(out, name.text, state.HTMLsupply);
}

QByteArray encode(const QString &piece)
{
    QByteArray out;
    encodeInto(out, piece);
    return out;
}

void encodeInto(QByteArray &out, QStringView piece)
{
    // The system's 8-bit encoding: UTF-8 here, the ANSI code page on Windows.
    // Stateless, so one encoder per thread serves every piece.
    thread_local QStringEncoder encoder(QStringConverter::System,
                                        QStringConverter::Flag::Stateless);
    // The ASCII the pieces mostly start with (tags, links encoded) is the
    // same bytes in every such encoding: copied as it is, up to the first
    // other character, which cannot be half of a pair; the rest is encoded.
    const char16_t *const text = piece.utf16();
    qsizetype ascii = 0;
    while (ascii < piece.size() && text[ascii] < 0x80)
        ++ascii;
    const qsizetype start = out.size();
    const QStringView rest = piece.mid(ascii);
    out.resize(start + ascii + (rest.isEmpty() ? 0 : encoder.requiredSpace(rest.size())));
    char *o = out.data() + start;
    for (qsizetype i = 0; i < ascii; ++i)
        *o++ = char(text[i]);
    if (!rest.isEmpty())
        o = encoder.appendToBuffer(o, rest);
    out.resize(o - out.constData());
}

QString emptySourceMessage(const MainFormState &state)
{
    return Texts::list(state.french()).noMp3Found;
}

QString overwriteQuestion(const MainFormState &state, const QString &listPath)
{
    return DiskNames::printable(listPath) + crlf + Texts::list(state.french()).overwrite;
}

QString completedMessage(const MainFormState &state)
{
    return Texts::list(state.french()).done;
}

QString invalidNameMessage(const MainFormState &state, const QString &path)
{
    const Texts::ListTexts texts = Texts::list(state.french());
    return texts.invalidName + u"\n"_s + DiskNames::printable(path) + u"\n"_s
        + texts.invalidNameRule;
}

QString writeFailedMessage(const MainFormState &state, const QString &path, const QString &reason)
{
    return Texts::list(state.french()).writeFailed + u"\n"_s + DiskNames::printable(path) + u"\n"_s
        + reason;
}

QString sourceUnreadableMessage(const MainFormState &state, const QString &folder,
                                const QString &reason)
{
    return Texts::list(state.french()).sourceUnreadable + u"\n"_s + DiskNames::printable(folder)
        + u"\n"_s + reason;
}

QString refusedTargetReason(const MainFormState &state, PublishTarget::Kind kind)
{
    const Texts::ListTexts texts = Texts::list(state.french());
    switch (kind) {
    case PublishTarget::Kind::Folder:
        return texts.refusedFolder;
    case PublishTarget::Kind::Fifo:
        return texts.refusedFifo;
    case PublishTarget::Kind::Socket:
        return texts.refusedSocket;
    default:
        return texts.refusedDevice;
    }
}

QString refusedTargetReason(const MainFormState &state, const PublishTarget &target)
{
    if (target.kind != PublishTarget::Kind::PlantedLink)
        return refusedTargetReason(state, target.kind);
    const QString uid = u"uid "_s + QString::number(target.linkOwner);
    const QString owner
        = target.linkOwnerName.isEmpty() ? uid : target.linkOwnerName + u" ("_s + uid + u')';
    return Texts::list(state.french())
        .refusedLink.arg(DiskNames::printable(DiskNames::toText(target.linkPath)), owner);
}

QString cutPathsWarning(const MainFormState &state, int count, int listedTimes,
                        const QString &first)
{
    return Texts::list(state.french())
        .cutPaths.arg(QString::number(count), QString::number(listedTimes),
                      DiskNames::printable(first));
}

QString unreadFoldersMessage(const MainFormState &state, const QStringList &folders)
{
    QString out = Texts::list(state.french()).unreadFolders;
    for (const QString &folder : folders)
        out += u"\n"_s + DiskNames::printable(folder);
    return out;
}

QString partlyReadMessage(const MainFormState &state, const QVector<PartlyRead> &folders)
{
    const Texts::ListTexts texts = Texts::list(state.french());
    QString out = texts.partlyRead;
    for (const PartlyRead &p : folders) {
        out += u"\n"_s + DiskNames::printable(p.folder) + texts.partlyReadAfter
            + DiskNames::printable(p.after) + texts.partlyReadMissing;
    }
    return out;
}

QString unreadEntriesMessage(const MainFormState &state, const QStringList &entries)
{
    QString out = Texts::list(state.french()).unreadEntries;
    for (const QString &entry : entries)
        out += u"\n"_s + DiskNames::printable(entry);
    return out;
}

} // namespace ListFormat
