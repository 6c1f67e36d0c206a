// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/names/NaturalOrder.h"

#include "core/WorkPool.h"

#include <QVarLengthArray>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace NaturalOrder {

namespace {

// The general rule: compatibility decomposition, marks dropped, digits of
// every script as ASCII digits (compared with other characters they must rank
// as the ASCII digits do, or the order is no order), then case folding.
QString generalKey(const QString &name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.isDigit())
            key += QLatin1Char(char('0' + c.digitValue()));
        else if (c.category() != QChar::Mark_NonSpacing)
            key += c;
    }
    return key.toCaseFolded();
}

// Below U+0250 no character decomposes into or combines with its
// neighbours, so a name made of them has the key of its characters' keys,
// looked up here instead of normalising the whole name.
constexpr char16_t tableEnd = 0x250;

const QString &latinKey(char16_t c)
{
    static const QVector<QString> keys = [] {
        QVector<QString> table;
        table.reserve(tableEnd);
        for (char16_t u = 0; u < tableEnd; ++u)
            table.append(generalKey(QString(QChar(u))));
        return table;
    }();
    return keys.at(c);
}

} // namespace

QString sortKey(const QString &name)
{
    bool latin = true;
    bool ascii = true;
    bool plain = true; // ASCII without capitals: the name is its own key
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= tableEnd) {
            latin = false;
            break;
        }
        ascii = ascii && u < 0x80;
        plain = plain && u < 0x80 && !(u >= u'A' && u <= u'Z');
    }
    if (!latin)
        return generalKey(name);
    if (plain)
        return name;
    if (ascii) {
        // ASCII with capitals: its key is its lower case, made in place.
        QString key(name.size(), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(key.data());
        for (const QChar c : name) {
            const char16_t u = c.unicode();
            *out++ = u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
        }
        return key;
    }
    QVarLengthArray<char16_t, 256> key;
    key.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            key.append(char16_t(u + (u'a' - u'A')));
        } else if (u < 0x80) {
            key.append(u);
        } else {
            const QString &part = latinKey(u);
            key.append(reinterpret_cast<const char16_t *>(part.constData()), part.size());
        }
    }
    return QString(reinterpret_cast<const QChar *>(key.constData()), key.size());
}

namespace {

// Keys hold only ASCII digits (sortKey() maps the others), so a digit test
// is a range test.
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

char16_t lowered(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// A UTF-16 unit written to o in the form UTF-8 gives a character of its
// value, one to three bytes: the bytes of two units compare as the units do.
char *writeUnit(char *o, char16_t u)
{
    if (u < 0x80) {
        *o++ = char(u);
    } else if (u < 0x800) {
        *o++ = char(0xC0 | (u >> 6));
        *o++ = char(0x80 | (u & 0x3F));
    } else {
        *o++ = char(0xE0 | (u >> 12));
        *o++ = char(0x80 | ((u >> 6) & 0x3F));
        *o++ = char(0x80 | (u & 0x3F));
    }
    return o;
}

// The run of digits at p written to o as a key compares it: the count of
// its digits without leading zeros, then those digits. The count is
// written in digits too, a "9" for each nine and then the rest (ten
// digits: "91"), so that a run still compares as a digit against any other
// character, and a longer number as a larger one. At most two bytes for
// each digit; p is moved past the run.
char *writeRun(char *o, const char16_t *&p, const char16_t *end)
{
    while (p < end && *p == u'0')
        ++p;
    const char16_t *const run = p;
    while (p < end && isDigit(*p))
        ++p;
    size_t digits = size_t(p - run);
    for (; digits >= 9; digits -= 9)
        *o++ = '9';
    *o++ = char('0' + digits);
    for (const char16_t *d = run; d < p; ++d)
        *o++ = char(*d);
    return o;
}

// A name's key as sortedIndices() compares it, written to text from used
// on (text grows where it has no room left), used moved past it: lowered,
// each character as its UTF-8 bytes, each run of digits as writeRun()
// writes it. Two such keys compare byte by byte as compareKeys() compares
// the keys they are made of, lowered, but with no branch on digits and no
// second look at a run. An ASCII name is its own key but for its
// capitals, and is written in one pass, lowered as it goes: most names
// are, and they need no key made first. Every other name goes by
// sortKey()'s, which holds no ASCII capital (case folding takes them
// all), so lowering it changes nothing there.
void writeNameKey(std::string &text, size_t &used, const QString &name)
{
    const auto makeRoom = [&text, used](size_t size) {
        if (text.size() - used < size)
            text.resize(std::max(2 * text.size(), used + size));
    };
    // At most two bytes for each unit of an ASCII name.
    makeRoom(2 * size_t(name.size()));
    char *const start = text.data() + used;
    char *o = start;
    const char16_t *p = QStringView(name).utf16();
    const char16_t *const end = p + name.size();
    while (p < end) {
        if (*p >= 0x80) {
            const QString key = sortKey(name);
            // Three bytes at most for any unit, two for a digit.
            makeRoom(3 * size_t(key.size()));
            char *const from = text.data() + used;
            char *k = from;
            const char16_t *q = QStringView(key).utf16();
            const char16_t *const keyEnd = q + key.size();
            while (q < keyEnd)
                k = isDigit(*q) ? writeRun(k, q, keyEnd) : writeUnit(k, lowered(*q++));
            used += size_t(k - from);
            return;
        }
        if (isDigit(*p))
            o = writeRun(o, p, end);
        else
            *o++ = char(lowered(*p++));
    }
    used += size_t(o - start);
}

// The fewest names worth a thread of their own, making them ready and
// sorting them.
constexpr qsizetype namesPerPart = 1024;

// Runs sortPart(0) on the caller's thread and the other parts in pool,
// and returns once all are done.
template<typename SortPart>
void sortInParts(WorkPool *pool, int parts, const SortPart &sortPart)
{
    int left = parts - 1; // guarded by the pool's mutex
    for (int part = 1; part < parts; ++part) {
        pool->post([&, part] {
            sortPart(part);
            std::unique_lock<std::mutex> lock(pool->mutex());
            --left;
            pool->handedIn();
            pool->release(lock);
        });
    }
    sortPart(0);
    if (parts > 1) {
        std::unique_lock<std::mutex> lock(pool->mutex());
        pool->waitUntil(lock, [&left] { return left == 0; });
    }
}

} // namespace

int compareKeys(const QString &a, const QString &b)
{
    // Character by character, runs of digits by their value: leading zeros
    // skipped, then the longer run is the larger number, then digit by digit.
    const char16_t *pa = QStringView(a).utf16();
    const char16_t *pb = QStringView(b).utf16();
    const char16_t *const endA = pa + a.size();
    const char16_t *const endB = pb + b.size();
    while (pa < endA && pb < endB) {
        if (isDigit(*pa) && isDigit(*pb)) {
            while (pa < endA && *pa == u'0')
                ++pa;
            while (pb < endB && *pb == u'0')
                ++pb;
            const char16_t *runA = pa;
            const char16_t *runB = pb;
            while (runA < endA && isDigit(*runA))
                ++runA;
            while (runB < endB && isDigit(*runB))
                ++runB;
            if (runA - pa != runB - pb)
                return runA - pa < runB - pb ? -1 : 1;
            for (; pa < runA; ++pa, ++pb) {
                if (*pa != *pb)
                    return *pa < *pb ? -1 : 1;
            }
            continue;
        }
        if (*pa != *pb)
            return *pa < *pb ? -1 : 1;
        ++pa;
        ++pb;
    }
    if (pa < endA)
        return 1;
    if (pb < endB)
        return -1;
    return 0;
}

QVector<int> sortedIndices(const QStringList &names)
{
    return sortedIndices(names, {});
}

QVector<int> sortedIndices(const QStringList &names, const QVector<QByteArray> &bytes, WorkPool *pool,
                          const std::function<void(qsizetype begin, qsizetype end)> &prepare)
{
    const qsizetype count = names.size();
    if (count <= 1) {
        // Nothing to order: the common folder of one album or one track.
        if (prepare && count == 1)
            prepare(0, 1);
        return QVector<int>(count, 0);
    }
    // Each name's key, in one buffer for each part: a sort compares keys
    // far more often than it makes them. A folder of a few names, most
    // folders, has them all on the stack.
    QVarLengthArray<std::string_view, 64> keys(count);
    QVector<int> order(count);
    const auto less = [&](int x, int y) {
        const int byKey = keys[x].compare(keys[y]);
        if (byKey != 0)
            return byKey < 0;
        // Names that fold alike ("abc", "ABC", "0abc") still get one fixed order.
        if (names.at(x) != names.at(y) || bytes.isEmpty())
            return names.at(x) < names.at(y);
        return bytes.at(x) < bytes.at(y);
    };
    int *const data = order.data();
    const int most = pool ? pool->threadCount() + 1 : 1;
    const int parts = int(std::clamp<qsizetype>(count / namesPerPart, 1, most));
    const auto bound = [count, parts](int part) { return count * part / parts; };
    QVarLengthArray<std::string, 8> keyText(parts);
    const auto sortPart = [&](int part) {
        const qsizetype begin = bound(part);
        const qsizetype end = bound(part + 1);
        if (prepare)
            prepare(begin, end);
        std::string &text = keyText[part];
        // Room for the keys of ASCII names: the text then grows only for
        // names whose folding lengthens them.
        size_t room = 0;
        for (qsizetype i = begin; i < end; ++i)
            room += 2 * size_t(names.at(i).size());
        text.resize(room);
        size_t used = 0;
        QVarLengthArray<size_t, 64> ends;
        ends.reserve(end - begin);
        for (qsizetype i = begin; i < end; ++i) {
            writeNameKey(text, used, names.at(i));
            ends.append(used);
            data[i] = int(i);
        }
        // Views once the part's text no longer moves.
        size_t from = 0;
        for (qsizetype i = begin; i < end; ++i) {
            const size_t to = ends[i - begin];
            keys[i] = std::string_view(text).substr(from, to - from);
            from = to;
        }
        std::sort(data + begin, data + end, less);
    };
    sortInParts(pool, parts, sortPart);
    // Merged two by two; the parts' keys stay until the end.
    for (int width = 1; width < parts; width *= 2) {
        for (int part = 0; part + width < parts; part += 2 * width) {
            std::inplace_merge(data + bound(part), data + bound(part + width),
                               data + bound(std::min(part + 2 * width, parts)), less);
        }
    }
    return order;
}

bool lessThan(const QString &a, const QString &b)
{
    const int byKey = compareKeys(sortKey(a), sortKey(b));
    return byKey != 0 ? byKey < 0 : a < b;
}

bool lessThan(const QString &a, const QByteArray &aBytes, const QString &b,
              const QByteArray &bBytes)
{
    const int byKey = compareKeys(sortKey(a), sortKey(b));
    if (byKey != 0)
        return byKey < 0;
    return a != b ? a < b : aBytes < bBytes;
}

} // namespace NaturalOrder
