#pragma once
// A record type (or one of the built-in types): its fields in an array indexed by tag.

#include "net/sproto/SpDict.h"
#include "net/sproto/SpField.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk
{
enum class SpTypeKind
{
    Record,
    Integer,
    Boolean,
    String,
    Binary,
    Double,
};

// The number the standard's binary schema gives a built-in kind (integer 0, boolean 1,
// string and binary 2, double 3); -1 for a record.
constexpr int BuildInSchemaCode(SpTypeKind kind)
{
    switch (kind)
    {
    case SpTypeKind::Integer:
        return 0;
    case SpTypeKind::Boolean:
        return 1;
    case SpTypeKind::String:
    case SpTypeKind::Binary:
        return 2;
    case SpTypeKind::Double:
        return 3;
    case SpTypeKind::Record:
        break;
    }
    return -1;
}

class SpType
{
public:
    explicit SpType(std::string name, SpTypeKind kind = SpTypeKind::Record);
    SpType(const SpType&) = delete;
    SpType& operator=(const SpType&) = delete;

    std::string Name;

    // The kind of a built-in type name: "integer", "boolean", "string", "binary" (also spelt
    // "bytes") and "double"; nullopt for any other name.
    static std::optional<SpTypeKind> BuildInKind(std::string_view name);

    SpTypeKind Kind() const { return mKind; }
    bool IsBuildIn() const { return mKind != SpTypeKind::Record; }

    // Indexed by tag, null where a tag is unused; empty when the type has no fields.
    const std::vector<std::unique_ptr<SpField>>& Fields() const { return mFields; }
    // Stores f at its tag, growing the array; fails (logged) for a tag more than 256 beyond
    // the array's end. Types are built before they are shared between threads.
    bool AddField(std::unique_ptr<SpField> f);
    SpField* GetFieldByTag(int tag) const;
    SpField* GetFieldByName(std::string_view name) const;

    // The present fields' names in tag order, null when there are none; every decoded record of
    // this type shares this array. ("Fileds": the spelling scripts and data use.)
    SpKeysPtr FiledsNames() const { return Layout().keys; }
    // The present fields in tag order.
    const std::vector<SpField*>& OrderedFields() const { return Layout().ordered; }
    // The most header slots a record of this type can need: its fields plus the holes between
    // their tags.
    int MaxSlots() const { return Layout().maxSlots; }

    // Set by the type manager once every field's type is known.
    bool IsResolved() const { return mResolved.load(std::memory_order_acquire); }
    // Also drops the layout, which is built again from the resolved fields on its next use.
    void SetResolved(bool resolved);

    // The resolved field shapes the codecs handle without a call; Other covers the rest and
    // every field of a type that is not resolved yet.
    enum class FieldCode : std::uint8_t
    {
        Other,
        PlainInteger,
        String,
        Record,
    };
    struct FieldStep
    {
        const SpField* field = nullptr;
        std::int32_t tag = -1;
        std::int32_t index = -1;
        FieldCode code = FieldCode::Other;
    };
    // Everything the codecs read per record, in one place: OrderedFields, FiledsNames and
    // MaxSlots, the fields in byte order of their names, and the steps built from them.
    struct FieldLayout
    {
        std::vector<SpField*> ordered;
        // The ordered fields as the encoder walks them, and indexed by tag for the decoder
        // (field null at unused tags).
        std::vector<FieldStep> steps;
        std::vector<FieldStep> byTag;
        std::vector<SpField*> byName;
        // spwire::NameWord and Index of each field in byName, for matching string-keyed tables.
        std::vector<std::uint64_t> byNameWords;
        std::vector<std::uint32_t> byNameIndex;
        SpKeysPtr keys = nullptr;
        int maxSlots = 0;
    };
    const FieldLayout& Layout() const
    {
        if (!mLayoutReady.load(std::memory_order_acquire))
            BuildLayout();
        return mLayout;
    }

private:
    static FieldCode Code(const SpField& f);
    void BuildLayout() const;

    SpTypeKind mKind;
    std::vector<std::unique_ptr<SpField>> mFields;
    std::atomic<bool> mResolved{false};

    // Computed on first use, by whichever thread gets there first.
    mutable std::mutex mLayoutLock;
    mutable std::atomic<bool> mLayoutReady{false};
    mutable FieldLayout mLayout;
};
} // namespace hk
