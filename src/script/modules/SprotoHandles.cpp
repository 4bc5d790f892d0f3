/*
 * Keeps a process-wide registry that owns the added schemas and tells whether a pointer is one of
 * them or one of their types. Add enters a schema with its types; Remove takes both out, empties
 * the slots and moves the generation on. The maps and slots are used under one mutex, while the
 * generation is an atomic read without it. Lookups only compare the handle and never dereference
 * it.
 */
#include "script/modules/SprotoHandles.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

namespace hk
{
namespace
{
struct Registry
{
    std::mutex lock;
    std::map<const void*, std::unique_ptr<SpTypeManager>> schemas;
    std::unordered_map<const void*, const SpType*> types;
    std::array<SpTypeManager*, SprotoHandles::SLOTS> slots{};
};

std::atomic<unsigned> s_generation{0};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}
} // namespace

SpTypeManager* SprotoHandles::Add(std::unique_ptr<SpTypeManager> manager)
{
    SpTypeManager* schema = manager.get();
    std::vector<SpType*> types = schema->Types();
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    for (SpType* type : types)
        r.types.emplace(type, type);
    r.schemas.emplace(schema, std::move(manager));
    return schema;
}

bool SprotoHandles::Remove(const void* handle)
{
    // Declared before the guard and so destroyed after it: the schema is torn down once the lock
    // is released.
    std::unique_ptr<SpTypeManager> freed;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.schemas.find(handle);
    if (it == r.schemas.end())
        return false;
    freed = std::move(it->second);
    r.schemas.erase(it);
    // The type entries go while the schema is still alive to list them.
    for (SpType* type : freed->Types())
        r.types.erase(type);
    for (SpTypeManager*& slot : r.slots)
        if (slot == freed.get())
            slot = nullptr;
    // Moves on before the memory is released, so a type made later at the same address meets a
    // newer generation.
    s_generation.fetch_add(1, std::memory_order_release);
    return true;
}

SpTypeManager* SprotoHandles::Schema(const void* handle)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.schemas.find(handle);
    return it == r.schemas.end() ? nullptr : it->second.get();
}

const SpType* SprotoHandles::Type(const void* handle)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.types.find(handle);
    return it == r.types.end() ? nullptr : it->second;
}

bool SprotoHandles::Save(const void* handle, int slot)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.schemas.find(handle);
    if (slot < 0 || slot >= SLOTS || it == r.schemas.end())
        return false;
    // The slot only refers to the schema; ownership stays with the schemas map.
    r.slots[static_cast<std::size_t>(slot)] = it->second.get();
    return true;
}

unsigned SprotoHandles::Generation()
{
    return s_generation.load(std::memory_order_acquire);
}

SpTypeManager* SprotoHandles::Load(int slot)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    return slot < 0 || slot >= SLOTS ? nullptr : r.slots[static_cast<std::size_t>(slot)];
}
} // namespace hk
