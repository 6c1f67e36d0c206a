// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class WorkPool;

class WorkPool;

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
// With a pool, a long list is sorted in parts at once, the caller's thread
// sorting one, then merged: the same order, as no two names are alike in
// both. Where given, prepare(begin, end) runs first for each part, in the
// thread that sorts it: it may set names [begin, end), and nothing else of
// them. Not for a task of the pool, which never waits for others.
QVector<int> sortedIndices(const QStringList &names, const QVector<QByteArray> &bytes,
                           WorkPool *pool = nullptr,
                           const std::function<void(qsizetype begin, qsizetype end)> &prepare = {});

bool lessThan(const QString &a, const QString &b);
bool lessThan(const QString &a, const QByteArray &aBytes, const QString &b,
              const QByteArray &bBytes);

} // namespace NaturalOrder
