// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/format/ModernPage.h"

#include "listing/MainFormState.h"
#include "listing/ProgramInfo.h"
#include "listing/format/ListFormat.h"
#include "listing/format/ModernPageAssets.h"
#include "listing/format/Texts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace ModernPage {

namespace {

// The result lands both between tags and inside double-quoted attributes, such as data-none or the
// policy's content, where a bare double quote would end the value early.
QString escaped(const QString &text)
{
    return ListFormat::escapeHtml(text);
}

// A browser hashes the exact bytes between an inline element's tags, so the view must hold just
// those. The 32-byte digest becomes 44 base64 characters, and the single quotes belong to the
// policy's syntax.
QString hashSource(QByteArrayView text)
{
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    return u"'sha256-"_s + QString::fromLatin1(digest.toBase64()) + u'\'';
}

// Where the links' media may come from: the origin of an absolute http(s)
// base, else the page's own. The base's path is left out: it may hold
// characters a policy cannot carry, and the origin is what a server serves.
QString mediaSource(const MainFormState &state)
{
    if (!state.DownAllow)
        return u"'none'"_s;
    const QUrl base(state.BaseUrl, QUrl::TolerantMode);
    const QString scheme = base.scheme().toLower();
    // A relative base such as "music/" has no scheme and ends up here, as do a base with another
    // scheme and one without a host.
    if (!base.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || base.host().isEmpty())
        return u"'self'"_s;
    // FullyEncoded gives an international host name in its ASCII form. The port is added only when
    // the base names one, since port() returns -1 otherwise.
    QString origin = scheme + u"://"_s + base.host(QUrl::FullyEncoded);
    if (base.port() != -1)
        origin += u':' + QString::number(base.port());
    return origin;
}

// The id goes in unescaped, so it must be a plain word; the text must come unescaped. Without its
// type, a button inside the search form would submit it.
QString button(const QString &id, const QString &text)
{
    return u"<button type=\"button\" id=\""_s + id + u"\">"_s + escaped(text) + u"</button>"_s;
}

} // namespace

QByteArrayView style()
{
    return QByteArrayView(ModernPageAssets::style);
}

QByteArrayView script()
{
    return QByteArrayView(ModernPageAssets::script);
}

// base-uri and form-action do not fall back to default-src, so they are named on their own.
// img-src data: admits the empty icon that opening() links.
QString contentSecurityPolicy(const MainFormState &state)
{
    return u"default-src 'none'; style-src "_s + hashSource(style()) + u"; script-src "_s
        + hashSource(script()) + u"; img-src data:; media-src "_s + mediaSource(state)
        + u"; base-uri 'none'; form-action 'none'"_s;
}

QByteArray opening(const MainFormState &state, const QString &title, const QDateTime &moment,
                   const QByteArray &playlistName)
{
    const Texts::ListTexts list = Texts::list(state.french());
    const Texts::ModernPageTexts t = Texts::modernPage(state.french());
    // The header line as the classic page words it, without its markup.
    MainFormState plain = state;
    // The header line is escaped below, so tags left in these fields would show as characters on
    // the page. Clearing a copy leaves the caller's state unchanged.
    plain.Debutl.clear();
    plain.Finl.clear();
    plain.FinEntetHtml.clear();
    const QString header = ListFormat::headerLine(plain, moment);
    const QString shownTitle = escaped(title);

    QString head = u"<!doctype html><html lang=\""_s + (state.french() ? u"fr"_s : u"en"_s)
        + u"\"><head><meta charset=\"utf-8\">"
          u"<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
          u"<meta http-equiv=\"Content-Security-Policy\" content=\""_s
        + escaped(contentSecurityPolicy(state)) + u"\"><title>"_s + shownTitle
        + u"</title><meta name=\"generator\" content=\"OSK QUOR v1.42.1011\">"
          u"<link rel=\"icon\" href=\"data:,\"><style>"_s;
    // The style is appended raw between two encoded pieces, with nothing added around it: its
    // bytes must stay those that contentSecurityPolicy() hashed, or the browser refuses them.
    QByteArray out = ListFormat::encode(head);
    out += style();
    // script() is the same for both languages, so these words reach it as data attributes.
    QString top = u"</style></head><body data-none=\""_s + escaped(t.noMatch)
        + u"\" data-one=\""_s + escaped(t.oneMatch) + u"\" data-many=\""_s + escaped(t.matches)
        + u"\" data-more=\""_s + escaped(t.moreMatches) + u"\"><a class=\"skip\" href=\"#list\">"_s
        + escaped(t.skipToList) + u"</a><header><h1>"_s + shownTitle + u"</h1><p>"_s
        + escaped(header) + u"</p>"_s;
    if (!playlistName.isEmpty())
        top += u"<p><a href=\""_s + escaped(ListFormat::encodePath(playlistName)) + u"\">"_s
            + escaped(list.playlistLink) + u"</a></p>"_s;
    // The form is written hidden, so a page without scripts shows no dead search box. The main
    // element and the list's div stay open here; closing() ends them.
    top += u"<form id=\"search\" role=\"search\" hidden><label for=\"q\">"_s + escaped(t.search)
        + u"</label><input id=\"q\" type=\"search\" autocomplete=\"off\" placeholder=\""_s
        + escaped(t.searchHint) + u"\">"_s + button(u"fold"_s, t.foldAll)
        + button(u"unfold"_s, t.unfoldAll)
        + u"<output id=\"count\" for=\"q\" aria-live=\"polite\"></output>"
          u"<span class=\"keys\">"_s
        + escaped(t.keys) + u"</span></form></header><main><div id=\"list\"><h2>"_s
        + escaped(list.filesHeading) + u"</h2>"_s;
    ListFormat::encodeInto(out, top);
    return out;
}

QByteArray foldersHeading(const MainFormState &state)
{
    return ListFormat::encode(u"<h2>"_s + escaped(Texts::list(state.french()).foldersHeading)
                              + u"</h2>"_s);
}

// Leaves the details element open for the folder's content, so a call needs its later
// appendFolderEnd().
void appendFolderStart(QByteArray &out, const MainFormState &state, const DiskName &name,
                       bool unfolded)
{
    out += unfolded ? QByteArrayView("<details open><summary>") : QByteArrayView("<details><summary>");
    ListFormat::appendFolderEntry(out, state, name);
    out += "</summary>";
}

void appendFolderEnd(QByteArray &out)
{
    out += "</details>";
}

void appendTracksStart(QByteArray &out)
{
    out += "<ul>";
}

void appendTracksEnd(QByteArray &out)
{
    out += "</ul>";
}

void appendTrack(QByteArray &out, const MainFormState &state, QByteArrayView baseUrl,
                 QByteArrayView href, const DiskName &fileName, QByteArrayView details)
{
    // "<li>" is as long as the classic page's "<br>", and the closing tag
    // is implied: a track costs the bytes it costs there.
    out += "<li>";
    ListFormat::appendFileEntry(out, state, baseUrl, href, fileName);
    // The details go in unchanged, so they must already be encoded and escaped HTML.
    out += details;
}

// The first end tag closes the list's div that opening() left open. totals and footerHtml are
// inserted as markup, unescaped.
QByteArray closing(const MainFormState &state, const QString &totals)
{
    const Texts::ListTexts list = Texts::list(state.french());
    const Texts::ModernPageTexts t = Texts::modernPage(state.french());
    const QString address = ProgramInfo::downloadPage;
    // The results stand in the one <main> with the list they hide.
    QString tail = u"</div><section id=\"results\" aria-label=\""_s + escaped(t.results)
        + u"\" hidden><ol></ol></section></main><footer>"_s + totals + u"<p>"_s + list.footerHtml
        + u"<a href=\""_s + address + u"\">"_s + address + u"</a></p></footer>"_s;
    // Tied to the same flag as mediaSource(): without links the policy bars media, so a player
    // could load nothing. U+FE0E after a symbol asks for its text form instead of an emoji.
    if (state.DownAllow)
        tail += u"<div id=\"player\" role=\"region\" aria-label=\""_s + escaped(t.player)
            + u"\" hidden><button type=\"button\" id=\"prev\" aria-label=\""_s
            + escaped(t.previous)
            + u"\">\u23EE\uFE0E</button><audio id=\"audio\" controls preload=\"none\"></audio>"
              u"<button type=\"button\" id=\"next\" aria-label=\""_s
            + escaped(t.next) + u"\">\u23ED\uFE0E</button><p id=\"playing\"></p></div>"_s;
    // A template's content is not rendered, so these buttons can appear only where a script copies
    // them.
    tail += u"<template id=\"folder-tools\"><div class=\"tools\">"
            u"<button type=\"button\" data-act=\"play\">"_s
        + escaped(t.playFolder) + u"</button><button type=\"button\" data-act=\"name\">"_s
        + escaped(t.sortByName) + u"</button><button type=\"button\" data-act=\"time\">"_s
        + escaped(t.sortByDuration) + u"</button></div></template><script>"_s;
    QByteArray out = ListFormat::encode(tail);
    out += script();
    out += "</script></body></html>";
    return out;
}

} // namespace ModernPage
