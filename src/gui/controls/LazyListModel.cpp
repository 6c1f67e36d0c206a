// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/LazyListModel.h"

// Merges repeated changes into one queued reset; a direct refresh() clears the flag, leaving the
// queued call nothing to do.
void LazyListModel::markStale()
{
    if (m_stale)
        return;
    m_stale = true;
    QMetaObject::invokeMethod(this, &LazyListModel::refresh, Qt::QueuedConnection);
}

void LazyListModel::refresh()
{
    if (!m_stale)
        return;
    m_stale = false;
    beginResetModel();
    takeSnapshot();
    endResetModel();
}
