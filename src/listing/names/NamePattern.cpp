// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/names/NamePattern.h"

NamePattern::NamePattern(const QString &pattern)
    : m_text(pattern)
{
    const QStringList parts = pattern.split(u';', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString p = part.trimmed();
        const QString rest = p.mid(1);
        if (p.startsWith(u'*') && !rest.contains(u'*') && !rest.contains(u'?')
            && !rest.contains(u'['))
            m_suffixes.append(rest);
        else
            m_wildcards.append(
                QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                   QRegularExpression::CaseInsensitiveOption));
    }
}

namespace {

// Whether name ends with suffix, letter case aside, where that can be told
// from ASCII alone: both ends ASCII (compared as the full rule would compare
// them), or a name too short. -1 where it cannot.
int asciiEndsWith(const QString &name, const QString &suffix)
{
    const qsizetype n = suffix.size();
    if (name.size() < n)
        return 0;
    const char16_t *a = reinterpret_cast<const char16_t *>(name.constData()) + name.size() - n;
    const char16_t *b = reinterpret_cast<const char16_t *>(suffix.constData());
    const auto lower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    };
    bool same = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] >= 0x80 || b[i] >= 0x80)
            return -1;
        same = same && lower(a[i]) == lower(b[i]);
    }
    return same ? 1 : 0;
}

} // namespace

bool NamePattern::matches(const QString &name) const
{
    for (const QString &suffix : m_suffixes) {
        const int ascii = asciiEndsWith(name, suffix);
        if (ascii == 1 || (ascii < 0 && name.endsWith(suffix, Qt::CaseInsensitive)))
            return true;
    }
    for (const QRegularExpression &wildcard : m_wildcards) {
        if (wildcard.match(name).hasMatch())
            return true;
    }
    return false;
}
