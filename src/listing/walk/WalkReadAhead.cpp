// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/walk/WalkReadAhead.h"

#include "listing/walk/FileEntries.h"

// Runs one read-ahead per walk and gives it the readings the list lets go of, in batches; the
// count of readings taken carries over from walk to walk, the node and the batch do not.
WalkReadAhead::~WalkReadAhead() = default;

void WalkReadAhead::start(WorkPool *pool, int fd, const FolderContents &contents,
                          std::shared_ptr<const FileEntries> entries)
{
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
        // Added before the reset, as the count goes with the read-ahead.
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

// Needs a running read-ahead, which letGo() checks first.
void WalkReadAhead::keep(FolderContents &&reading)
{
    m_discarded.push_back(std::move(reading));
    if (m_discarded.size() >= discardBatch)
        m_readAhead->discard(std::move(m_discarded));
}

void WalkReadAhead::waitUntilAhead()
{
    if (m_readAhead)
        m_readAhead->waitUntilAhead();
}

// With 30 taken by earlier walks and 5 so far in this one, gives 35.
int WalkReadAhead::readingsTaken() const
{
    return m_takenAhead + (m_readAhead ? m_readAhead->readingsUsed() : 0);
}
