#include "NaturalOrder.h"

#include <algorithm>

namespace NaturalOrder {

QString sortKey(const QString &name)
{
    // Plain ASCII needs no decomposition: the common case stays cheap.
    bool ascii = true;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return name.toCaseFolded();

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
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < na && j < nb) {
        const QChar ca = a.at(i);
        const QChar cb = b.at(j);
        if (ca.isDigit() && cb.isDigit()) {
            // Compare the two runs by value: skip leading zeros, then the
            // longer run is the larger number, then digit by digit.
            while (i < na && a.at(i).digitValue() == 0)
                ++i;
            while (j < nb && b.at(j).digitValue() == 0)
                ++j;
            qsizetype ea = i;
            qsizetype eb = j;
            while (ea < na && a.at(ea).isDigit())
                ++ea;
            while (eb < nb && b.at(eb).isDigit())
                ++eb;
            if (ea - i != eb - j)
                return ea - i < eb - j ? -1 : 1;
            for (; i < ea; ++i, ++j) {
                const int da = a.at(i).digitValue();
                const int db = b.at(j).digitValue();
                if (da != db)
                    return da < db ? -1 : 1;
            }
            continue;
        }
        if (ca != cb)
            return ca.unicode() < cb.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na)
        return 1;
    if (j < nb)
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
