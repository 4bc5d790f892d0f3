#pragma once
// The schemas sproto.core has handed to scripts. Scripts hold schemas and their types as light
// userdata; every handle a script passes back is checked against the live ones first, so a
// deleted schema or a stray pointer gives an argument error instead of a crash. An encode or
// decode pins its schema: Lua code it runs (a metamethod, a finalizer) cannot delete it.
// Schemas can be shared between Lua states (and their threads) through 16 process-wide slots.

#include "net/sproto/SpTypeManager.h"

#include <memory>

namespace hk
{
class SprotoHandles
{
public:
    static constexpr int SLOTS = 16;

    // Takes the schema; its address is the script's handle, and its record types' addresses
    // are the type handles.
    static SpTypeManager* Add(std::unique_ptr<SpTypeManager> manager);
    enum class Removal
    {
        Removed,
        NotLive,
        Pinned,
    };
    // Frees a live schema that is not pinned (and empties the slots that held it).
    static Removal Remove(const void* handle);
    // The live schema or record type behind a handle, or null.
    static SpTypeManager* Schema(const void* handle);
    static const SpType* Type(const void* handle);
    // Slot 0..SLOTS-1; false for a slot out of range or a handle that is no live schema.
    static bool Save(const void* handle, int slot);
    // The schema in the slot, or null when the slot is empty or out of range.
    static SpTypeManager* Load(int slot);
    // Keeps the schema of a live record type from being removed while it lives.
    class Pin
    {
    public:
        explicit Pin(const SpType* type);
        ~Pin();
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;

    private:
        const void* m_schema;
    };

    // Counts the schemas freed so far: what Lua states cache per type is stale once it moves.
    static unsigned Generation();
};
} // namespace hk
