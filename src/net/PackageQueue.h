#pragma once
// Frame bodies on their way from the receive thread to the main thread's message pump, held
// by value (one allocation per body, its bytes). Every operation holds the queue's lock and
// none calls out while holding it.

#include "net/sproto/SpStream.h"

#include <mutex>
#include <vector>

namespace hk
{
class PackageQueue
{
public:
    void pushCmd(SpStream&& result);
    // Appends every queued body to `ret` in arrival order and empties the queue.
    void getCmdListAndClear(std::vector<SpStream>& ret);
    void Clear();
    std::size_t Count() const;

private:
    std::vector<SpStream> _cmdList;
    mutable std::mutex _dataLocker;
};
} // namespace hk
