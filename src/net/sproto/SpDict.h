#pragma once
// A fixed-key table: the field names of one record type, shared by every table of that type,
// and the values beside them (null where a field is absent).

#include "net/sproto/SpPool.h"

#include <string>
#include <string_view>
#include <vector>

namespace hk
{
class SpObject;

// A list of values: an array's elements, a fixed-key table's values. Its blocks come from the
// per-thread free lists of SpPool.h.
using SpArray = std::vector<SpObject, SpPoolAllocator<SpObject>>;
using SpKeys = std::vector<std::string>;
// A key array from SharedKeys: never freed, so tables copy the pointer and may outlive the
// type that made them.
using SpKeysPtr = const SpKeys*;

class SpDict
{
public:
    SpDict() = default;
    explicit SpDict(SpKeysPtr keyArray);

    // The process-wide key array holding these names. Equal name lists share one array, which
    // is never freed. (Types' field lists are few and small.)
    static SpKeysPtr SharedKeys(SpKeys names);

    // Index of the key, or -1 when the table has no such key.
    int IndexOf(std::string_view key) const;
    // The value of a known key (possibly a null value); nullptr for an unknown key.
    SpObject* Find(std::string_view key);
    const SpObject* Find(std::string_view key) const;
    std::size_t Count() const;

    SpKeysPtr keys = nullptr;
    SpArray values;
};
} // namespace hk
