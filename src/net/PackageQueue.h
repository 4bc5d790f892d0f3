#pragma once
// Frame bodies on their way from the receive thread to the main thread's message pump. Every
// operation holds the queue's lock and none calls out while holding it.

#include "net/sproto/SpStream.h"

#include <memory>
#include <mutex>
#include <vector>

namespace hk
{
class PackageQueue
{
public:
    void pushCmd(std::unique_ptr<SpStream> result);
    // Appends every queued body to `ret` in arrival order and empties the queue.
    void getCmdListAndClear(std::vector<std::unique_ptr<SpStream>>& ret);
    void Clear();
    std::size_t Count() const;

private:
    std::vector<std::unique_ptr<SpStream>> _cmdList;
    mutable std::mutex _dataLocker;
};
} // namespace hk
