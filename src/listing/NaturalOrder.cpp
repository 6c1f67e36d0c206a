#include "NaturalOrder.h"

#include <algorithm>

namespace NaturalOrder {

QString sortKey(const QString &name)
{
    // Plain ASCII needs no decomposition and folds to lower case: the common
    // case stays cheap, and a name without capitals is its own key.
    bool ascii = true;
    bool upper = false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        upper = upper || (u >= u'A' && u <= u'Z');
    }
    if (ascii) {
        if (!upper)
            return name;
        QString key = name;
        for (QChar &c : key) {
            if (c.unicode() >= u'A' && c.unicode() <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        }
        return key;
    }

    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        // Digits of every script become ASCII: compared with other characters
        // they must rank as the ASCII digits do, or the order is no order.
        if (c.isDigit())
            key += QLatin1Char(char('0' + c.digitValue()));
        else if (c.category() != QChar::Mark_NonSpacing)
            key += c;
    }
    return key.toCaseFolded();
}

int compareKeys(const QString &a, const QString &b)
{
    // Keys hold only ASCII digits (sortKey() maps the others), so a digit
    // test is a range test.
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const char16_t *pa = QStringView(a).utf16();
    const char16_t *pb = QStringView(b).utf16();
    const char16_t *const endA = pa + a.size();
    const char16_t *const endB = pb + b.size();
    while (pa < endA && pb < endB) {
        if (digit(*pa) && digit(*pb)) {
            // Compare the two runs by value: skip leading zeros, then the
            // longer run is the larger number, then digit by digit.
            while (pa < endA && *pa == u'0')
                ++pa;
            while (pb < endB && *pb == u'0')
                ++pb;
            const char16_t *runA = pa;
            const char16_t *runB = pb;
            while (runA < endA && digit(*runA))
                ++runA;
            while (runB < endB && digit(*runB))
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
    QVector<QString> keys;
    keys.reserve(names.size());
    for (const QString &name : names)
        keys.append(sortKey(name));
    QVector<int> order(names.size());
    for (int i = 0; i < int(order.size()); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        const int byKey = compareKeys(keys.at(x), keys.at(y));
        if (byKey != 0)
            return byKey < 0;
        // Names that fold alike ("abc", "ABC", "0abc") still get one fixed order.
        return names.at(x) < names.at(y);
    });
    return order;
}

bool lessThan(const QString &a, const QString &b)
{
    const int byKey = compareKeys(sortKey(a), sortKey(b));
    return byKey != 0 ? byKey < 0 : a < b;
}

} // namespace NaturalOrder
