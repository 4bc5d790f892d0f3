#pragma once
// A fixed-key table: the field names of one record type, shared by every table of that type,
// and the values beside them (null where a field is absent).

#include "net/sproto/SpPool.h"

#include <memory>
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
using SpKeysPtr = std::shared_ptr<const SpKeys>;

class SpDict
{
public:
    SpDict() = default;
    explicit SpDict(const SpKeysPtr& keyArray);

    // The process-wide key array holding these names. Equal name lists share one array, which
    // is never freed: the handle owns nothing, so tables copy it without reference counting
    // and may outlive the type that made them. (Types' field lists are few and small.)
    static SpKeysPtr SharedKeys(SpKeys names);

    // Index of the key, or -1 when the table has no such key.
    int IndexOf(std::string_view key) const;
    // The value of a known key (possibly a null value); nullptr for an unknown key.
    SpObject* Find(std::string_view key);
    const SpObject* Find(std::string_view key) const;
    std::size_t Count() const;

    SpKeysPtr keys;
    SpArray values;
};
} // namespace hk
