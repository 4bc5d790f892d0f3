/*
 * Holds a type's fields by tag and derives from them the layout the codecs read. The layout is
 * built on first use and only borrows the fields, which mFields owns. AddField and SetResolved
 * mark it stale, so the next Layout() call builds it again from the current fields.
 */
#include "net/sproto/SpType.h"

#include "app/GameLogger.h"
#include "net/sproto/SpWire.h"

#include <algorithm>

namespace hk
{
namespace
{
// How far beyond the array's end a new tag may lie; sparser tags are refused.
constexpr std::size_t MAX_TAG_JUMP = 256;
} // namespace

std::optional<SpTypeKind> SpType::BuildInKind(std::string_view name)
{
    if (name == "integer")
        return SpTypeKind::Integer;
    if (name == "boolean")
        return SpTypeKind::Boolean;
    if (name == "string")
        return SpTypeKind::String;
    if (name == "binary" || name == "bytes")
        return SpTypeKind::Binary;
    if (name == "double")
        return SpTypeKind::Double;
    return std::nullopt;
}

SpType::SpType(std::string name, SpTypeKind kind) : Name(std::move(name)), mKind(kind)
{
    mResolved.store(kind != SpTypeKind::Record);
}

bool SpType::AddField(std::unique_ptr<SpField> f)
{
    if (!f || f->Tag < 0)
    {
        GameLogger::LogError("SpType:AddField invalid field");
        return false;
    }
    if (mFields.empty())
        mFields.resize(1);
    // The limit counts from the array's present size: for the first field that is 1, so tag 257 is
    // accepted and 258 refused.
    const auto tag = static_cast<std::size_t>(f->Tag);
    if (tag > mFields.size() + MAX_TAG_JUMP)
    {
        GameLogger::LogError("SpType:AddField f.Tag is Too Large");
        return false;
    }
    if (tag >= mFields.size())
        mFields.resize(tag + 1);
    // A field already stored at this tag is replaced and destroyed.
    mFields[tag] = std::move(f);
    std::lock_guard lock(mLayoutLock);
    mLayoutReady.store(false, std::memory_order_release);
    return true;
}

void SpType::SetResolved(bool resolved)
{
    std::lock_guard lock(mLayoutLock);
    // Cleared before mResolved is stored with release order, so a thread that sees the type as
    // resolved also sees that the old layout is stale.
    mLayoutReady.store(false, std::memory_order_release);
    mResolved.store(resolved, std::memory_order_release);
}

SpField* SpType::GetFieldByTag(int tag) const
{
    if (tag < 0 || static_cast<std::size_t>(tag) >= mFields.size())
        return nullptr;
    return mFields[static_cast<std::size_t>(tag)].get();
}

SpField* SpType::GetFieldByName(std::string_view name) const
{
    // Scans in tag order, so of fields sharing a name the one with the lowest tag is found.
    for (const auto& f : mFields)
        if (f && f->Name == name)
            return f.get();
    return nullptr;
}

SpType::FieldCode SpType::Code(const SpField& f)
{
    // Type is null until the owning type is resolved, so a layout built earlier gets Other for its
    // fields.
    if (!f.Type || f.IsArray)
        return FieldCode::Other;
    switch (f.Type->Kind())
    {
    case SpTypeKind::Integer:
        return f.Decimal < 0 ? FieldCode::PlainInteger : FieldCode::Other;
    case SpTypeKind::String:
        return FieldCode::String;
    case SpTypeKind::Record:
        return FieldCode::Record;
    default:
        return FieldCode::Other;
    }
}

void SpType::BuildLayout() const
{
    std::lock_guard lock(mLayoutLock);
    // Another thread may have built the layout while this one waited for the lock.
    if (mLayoutReady.load(std::memory_order_relaxed))
        return;
    FieldLayout layout;
    SpKeys names;
    int previous = -1;
    for (const auto& f : mFields)
    {
        if (!f)
            continue;
        // Index counts present fields only: tags 0, 1 and 5 get indexes 0, 1 and 2.
        f->Index = static_cast<int>(layout.ordered.size());
        layout.ordered.push_back(f.get());
        layout.steps.push_back({f.get(), f->Tag, f->Index, Code(*f)});
        names.push_back(f->Name);
        // A gap before a field costs one more slot, whatever its width: tags 0, 1 and 5 need 1 + 1
        // + 2 = 4.
        layout.maxSlots += f->Tag > previous + 1 ? 2 : 1;
        previous = f->Tag;
    }
    layout.byTag.resize(mFields.size());
    for (const FieldStep& step : layout.steps)
        layout.byTag[static_cast<std::size_t>(step.tag)] = step;
    layout.byName = layout.ordered;
    std::sort(layout.byName.begin(), layout.byName.end(),
              [](const SpField* a, const SpField* b) { return a->Name < b->Name; });
    // Both arrays run parallel to byName, so one position there serves all three.
    for (const SpField* f : layout.byName)
    {
        layout.byNameWords.push_back(spwire::NameWord(f->Name));
        layout.byNameIndex.push_back(static_cast<std::uint32_t>(f->Index));
    }
    layout.keys = names.empty() ? nullptr : SpDict::SharedKeys(std::move(names));
    mLayout = std::move(layout);
    // Published last; the release pairs with the acquire in Layout(), so a reader that sees true
    // sees the whole layout.
    mLayoutReady.store(true, std::memory_order_release);
}
} // namespace hk
