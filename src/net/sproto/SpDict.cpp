/*
 * Finds values by name in a table whose keys and values are matched by index, and pools the key
 * arrays so that equal name lists share one pointer.
 */
#include "net/sproto/SpDict.h"

#include "net/sproto/SpObject.h"

#include <mutex>
#include <set>

namespace hk
{
SpKeysPtr SpDict::SharedKeys(SpKeys names)
{
    static std::mutex lock;
    static std::set<SpKeys> pool;
    std::lock_guard guard(lock);
    // A std::set does not move its elements, so this address stays valid as more lists are added.
    return &*pool.insert(std::move(names)).first;
}

int SpDict::IndexOf(std::string_view key) const
{
    if (!keys)
        return -1;
    // The shorter list sets the bound, so a key without a value beside it counts as unknown.
    const std::size_t n = keys->size() < values.size() ? keys->size() : values.size();
    for (std::size_t i = 0; i < n; ++i)
        if ((*keys)[i] == key)
            return static_cast<int>(i);
    return -1;
}

std::size_t SpDict::Count() const
{
    return values.size();
}

SpObject* SpDict::Find(std::string_view key)
{
    const int i = IndexOf(key);
    return i < 0 ? nullptr : &values[static_cast<std::size_t>(i)];
}

const SpObject* SpDict::Find(std::string_view key) const
{
    const int i = IndexOf(key);
    return i < 0 ? nullptr : &values[static_cast<std::size_t>(i)];
}
} // namespace hk
