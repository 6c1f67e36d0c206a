// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>

// A list model over data that may change thousands of times in a row (a
// walk stepping a folder list) without the event loop running in between.
// A change only marks the model stale; the one reset happens the next time
// the event loop runs, before the view repaints, from a copy of the data
// taken then. Until that, the model keeps showing its last copy, so the
// view never sees rows that do not match its row count.
class LazyListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void markStale();
    bool isStale() const { return m_stale; }
    // The reset, now, when the model is stale.
    void refresh();

protected:
    // Copies what the rows show out of the data.
    virtual void takeSnapshot() = 0;

private:
    bool m_stale = false;
};
