// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The order a file manager shows names in, the same in every locale:
// letter case ignored, accents next to their base letter, and digit runs
// compared by value ("Track 2" before "Track 10").
namespace NaturalOrder {

// The folded form that compare() works on; compute it once per name.
QString sortKey(const QString &name);

// Negative, zero or positive, as a before b, equal, after.
int compareKeys(const QString &a, const QString &b);

// Indices of names in their natural order; equal keys keep a fixed order.
QVector<int> sortedIndices(const QStringList &names);
// The same, names whose text is alike ordered by their bytes (parallel to names).
// A long list is sorted in parts by up to threads threads at once, then
// merged: the same order, as no two names are alike in both.
QVector<int> sortedIndices(const QStringList &names, const QVector<QByteArray> &bytes,
                           int threads = 1);

// The fewest names worth a thread of their own, decoding or sorting them.
inline constexpr qsizetype namesPerPart = 1024;

// Runs work(begin, end) over parts of [0, count) on up to threads threads
// at once, each part at least minPart long; in the caller's thread alone
// when one part is all.
void inParts(qsizetype count, int threads, qsizetype minPart,
             const std::function<void(qsizetype begin, qsizetype end)> &work);
// How many parts inParts() cuts [0, count) into: part i is
// [count * i / parts, count * (i + 1) / parts).
int partsOf(qsizetype count, int threads, qsizetype minPart);

bool lessThan(const QString &a, const QString &b);
bool lessThan(const QString &a, const QByteArray &aBytes, const QString &b,
              const QByteArray &bBytes);

} // namespace NaturalOrder
