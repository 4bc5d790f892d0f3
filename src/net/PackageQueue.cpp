/*
 * Passes bodies between threads by moving them, swapping whole vectors where it can to keep the
 * lock short.
 */
#include "net/PackageQueue.h"

namespace hk
{
void PackageQueue::pushCmd(SpStream&& result)
{
    std::lock_guard lock(_dataLocker);
    _cmdList.push_back(std::move(result));
}

void PackageQueue::getCmdListAndClear(std::vector<SpStream>& ret)
{
    std::lock_guard lock(_dataLocker);
    if (ret.empty())
        ret.swap(_cmdList);
    else
    {
        for (auto& body : _cmdList)
            ret.push_back(std::move(body));
        _cmdList.clear();
    }
}

void PackageQueue::Clear()
{
    // Declared before the lock, so destroyed after it: the bodies are freed once the lock is
    // released.
    std::vector<SpStream> dropped;
    std::lock_guard lock(_dataLocker);
    dropped.swap(_cmdList);
}

std::size_t PackageQueue::Count() const
{
    std::lock_guard lock(_dataLocker);
    return _cmdList.size();
}
} // namespace hk
