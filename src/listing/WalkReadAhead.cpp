// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/WalkReadAhead.h"

#include "listing/FileEntries.h"

// Puts an optional read-ahead behind one interface: between start and stop, requests go to it with
// the current node, and without one, read falls back to reading the open folder on the calling
// thread.
WalkReadAhead::~WalkReadAhead() = default;

void WalkReadAhead::start(WorkPool *pool, int fd, const FolderContents &contents,
                          std::shared_ptr<const FileEntries> entries)
{
    // Ends any earlier read-ahead first, so that its count is added to the total before it is
    // replaced.
    stop();
    m_pool = pool;
    if (m_pool && fd >= 0) {
        m_readAhead = std::make_unique<ReadAhead>(*m_pool, fd, contents, std::move(entries));
        m_node = m_readAhead->root();
    }
}

void WalkReadAhead::stop()
{
    if (m_readAhead) {
        // Must come before the reset, which destroys the count: 3 readings used before a restart
        // and 2 since make readingsTaken return 5.
        m_takenAhead += m_readAhead->readingsUsed();
        // The readings let go of are freed in the pool while the list is
        // put in place.
        m_readAhead->discard(std::move(m_discarded));
        m_readAhead.reset();
    }
    m_pool = nullptr;
    m_discarded.clear();
    m_node = 0;
}

bool WalkReadAhead::takeLeaf(QByteArrayView name, const FolderId &id, const FolderStamp &stamp,
                             FolderContents &contents)
{
    return m_readAhead && m_readAhead->takeLeaf(m_node, name, id, stamp, contents);
}

bool WalkReadAhead::read(QByteArrayView name, int fd, FolderContents &contents, QString *reason,
                         ReadAhead::Node *child)
{
    // Without a read-ahead there is no node to descend to, so child is set to 0.
    if (m_readAhead)
        return m_readAhead->read(m_node, name, fd, contents, reason, child);
    *child = 0;
    return FolderReader::readOpen(fd, contents, reason);
}

void WalkReadAhead::letGo(FolderContents &&reading)
{
    // On this return the reading is not moved from and stays with the caller.
    if (!m_readAhead || (reading.files.isEmpty() && reading.folders.isEmpty()))
        return;
    m_discarded.push_back(std::move(reading));
    if (m_discarded.size() >= discardBatch)
        m_readAhead->discard(std::move(m_discarded));
}

void WalkReadAhead::waitUntilAhead()
{
    if (m_readAhead)
        m_readAhead->waitUntilAhead();
}

int WalkReadAhead::readingsTaken() const
{
    return m_takenAhead + (m_readAhead ? m_readAhead->readingsUsed() : 0);
}
