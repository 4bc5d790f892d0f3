/*
 * Keeps the process-wide table of live schemas, their record types, pin counts and slots, all
 * behind one mutex. Add enters a schema with its types, lookups compare a handle's address with
 * the entries without dereferencing it, and Remove takes everything out again unless a Pin holds
 * the schema. A pointer that a lookup returns is not itself protected, so longer work needs a Pin.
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
    // The only owner of the schemas; types, pins and slots refer to them by plain pointer and must
    // be cleared along with them.
    std::map<const void*, std::unique_ptr<SpTypeManager>> schemas;
    // Each record type and the schema it belongs to.
    std::unordered_map<const void*, std::pair<const SpType*, const void*>> types;
    // An entry exists only while its count is above zero, so Remove needs to test only for
    // presence.
    std::unordered_map<const void*, int> pins;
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
        r.types.emplace(type, std::make_pair(type, static_cast<const void*>(schema)));
    r.schemas.emplace(schema, std::move(manager));
    return schema;
}

SprotoHandles::Removal SprotoHandles::Remove(const void* handle)
{
    // Declared before the guard, so it is destroyed after the mutex is released and freeing a
    // large schema does not hold up other threads.
    std::unique_ptr<SpTypeManager> freed;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.schemas.find(handle);
    if (it == r.schemas.end())
        return Removal::NotLive;
    if (r.pins.count(handle))
        return Removal::Pinned;
    freed = std::move(it->second);
    r.schemas.erase(it);
    for (SpType* type : freed->Types())
        r.types.erase(type);
    for (SpTypeManager*& slot : r.slots)
        if (slot == freed.get())
            slot = nullptr;
    // Counted before `freed` is destroyed, so the number has moved by the time a new type can take
    // an old address.
    s_generation.fetch_add(1, std::memory_order_release);
    return Removal::Removed;
}

SprotoHandles::Pin::Pin(const SpType* type) : m_schema(nullptr)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // A type that is not live leaves m_schema null, and the destructor then does nothing.
    if (auto it = r.types.find(type); it != r.types.end())
    {
        m_schema = it->second.second;
        ++r.pins[m_schema];
    }
}

SprotoHandles::Pin::~Pin()
{
    if (!m_schema)
        return;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.pins.find(m_schema);
    // Nested or parallel calls on one schema each add one; only the last to leave makes it
    // removable.
    if (--it->second == 0)
        r.pins.erase(it);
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
    return it == r.types.end() ? nullptr : it->second.first;
}

bool SprotoHandles::Save(const void* handle, int slot)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.schemas.find(handle);
    if (slot < 0 || slot >= SLOTS || it == r.schemas.end())
        return false;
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
