// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

// Starts a pool's threads without the caller waiting for each: starting a
// thread takes a tenth of a millisecond or more on a virtual machine, and
// the caller has work of its own. The first thread starts the others, then
// runs work() like them.
namespace ThreadChain {

// Fills threads (empty before) with count threads, each running work().
// Join them first to last: the first is joined once it has started the
// rest, so every one of them is there to join by then.
template<typename Work>
void start(std::vector<std::thread> &threads, std::size_t count, Work work)
{
    threads.resize(count);
    if (count == 0)
        return;
    threads[0] = std::thread([&threads, work] {
        for (std::size_t i = 1; i < threads.size(); ++i)
            threads[i] = std::thread(work);
        work();
    });
}

} // namespace ThreadChain
