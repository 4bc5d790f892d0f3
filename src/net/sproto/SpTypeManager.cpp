/*
 * Collects the types and protocols of one schema and links them by pointer. Import gives a new
 * manager to the parser, and definitions come in through OnNewType and OnNewProtocol. A type whose
 * references are all known goes to mTypes; another waits in mIncompleteTypes until GetType asks
 * for it and it resolves. The public lookups and both callbacks take mLock, while FindAnyType and
 * TryResolve rely on the caller holding it. The manager owns all it returns, so those pointers
 * must not outlive it.
 */
#include "net/sproto/SpTypeManager.h"

#include "app/GameLogger.h"
#include "net/sproto/SpProtoParser.h"
#include "net/sproto/SpStream.h"

namespace hk
{
SpTypeManager::SpTypeManager()
    : mInteger("integer", SpTypeKind::Integer), mBoolean("boolean", SpTypeKind::Boolean),
      mString("string", SpTypeKind::String), mBytes("binary", SpTypeKind::Binary),
      mDouble("double", SpTypeKind::Double), mCodec(this)
{
}

std::unique_ptr<SpTypeManager> SpTypeManager::Import(std::string_view proto)
{
    auto manager = std::make_unique<SpTypeManager>();
    SpProtoParser parser(manager.get());
    if (!parser.Parse(proto))
        return nullptr;
    return manager;
}

std::unique_ptr<SpTypeManager> SpTypeManager::Import(SpStream& stream)
{
    auto manager = std::make_unique<SpTypeManager>();
    SpProtoParser parser(manager.get());
    if (!parser.Parse(stream))
        return nullptr;
    return manager;
}

// Built-in names are tried first, so a record that took such a name is not found here. Incomplete
// types are returned too, which lets records refer to each other in a cycle. The caller must hold
// mLock; locking here would deadlock, as the mutex is not recursive.
SpType* SpTypeManager::FindAnyType(std::string_view name) const
{
    if (const auto kind = SpType::BuildInKind(name))
    {
        switch (*kind)
        {
        case SpTypeKind::Integer:
            return const_cast<SpType*>(&mInteger);
        case SpTypeKind::Boolean:
            return const_cast<SpType*>(&mBoolean);
        case SpTypeKind::String:
            return const_cast<SpType*>(&mString);
        case SpTypeKind::Binary:
            return const_cast<SpType*>(&mBytes);
        case SpTypeKind::Double:
            return const_cast<SpType*>(&mDouble);
        case SpTypeKind::Record:
            break;
        }
    }
    if (auto it = mTypes.find(name); it != mTypes.end())
        return it->second.get();
    if (auto it = mIncompleteTypes.find(name); it != mIncompleteTypes.end())
        return it->second.get();
    return nullptr;
}

// Every field type must be known (complete or not: records may refer to each other) and every
// map key must name a field of its element type. Nothing changes unless all of them hold.
bool SpTypeManager::TryResolve(SpType& type) const
{
    const auto& fields = type.Fields();
    // Results are gathered here first, so an early return leaves the type's fields as they were.
    std::vector<SpType*> found(fields.size(), nullptr);
    std::vector<std::int32_t> keyTags(fields.size(), -1);
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        const SpField* f = fields[i].get();
        if (!f)
            continue;
        found[i] = FindAnyType(f->TypeName);
        if (!found[i])
            return false;
        // Only keyed arrays and maps need a key tag; other fields keep -1.
        if (!f->IsArray || (f->Key.empty() && !f->IsMap))
            continue;
        // A built-in element has no fields that could serve as the key.
        if (found[i]->IsBuildIn())
            return false;
        if (f->IsMap)
        {
            // A map's element must have exactly two fields, and the one with the lower tag is the
            // key: with tags 1 and 4, KeyTag becomes 1.
            const auto& elementFields = found[i]->OrderedFields();
            if (elementFields.size() != 2)
                return false;
            keyTags[i] = elementFields[0]->Tag;
        }
        else
        {
            const SpField* key = found[i]->GetFieldByName(f->Key);
            // The key's type is judged by its name because the element may still be unresolved,
            // with the key's Type pointer unset.
            if (!key || !SpType::BuildInKind(key->TypeName))
                return false;
            keyTags[i] = key->Tag;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        if (!fields[i])
            continue;
        fields[i]->Type = found[i];
        fields[i]->KeyTag = keyTags[i];
    }
    // Must follow the loop above. A map of the type itself has already built its layout through
    // OrderedFields, with no field types set; this call drops that layout.
    type.SetResolved(true);
    return true;
}

SpType* SpTypeManager::GetType(std::string_view name)
{
    std::lock_guard lock(mLock);
    if (SpType::BuildInKind(name))
        return FindAnyType(name);
    if (auto it = mTypes.find(name); it != mTypes.end())
        return it->second.get();
    auto it = mIncompleteTypes.find(name);
    // A failed attempt changes nothing, so a later call tries again and succeeds once the missing
    // types have arrived.
    if (it == mIncompleteTypes.end() || !TryResolve(*it->second))
        return nullptr;
    SpType* type = it->second.get();
    // Only the owning pointer changes maps. The SpType stays at its address, so fields of other
    // types that point to it remain valid. The old node is erased last because its key is read
    // here.
    mTypes.emplace(it->first, std::move(it->second));
    mIncompleteTypes.erase(it);
    return type;
}

SpProtocol* SpTypeManager::GetProtocolByName(std::string_view name) const
{
    std::lock_guard lock(mLock);
    auto it = mProtocols.find(name);
    return it == mProtocols.end() ? nullptr : it->second.get();
}

SpProtocol* SpTypeManager::GetProtocolByTag(std::int32_t tag) const
{
    std::lock_guard lock(mLock);
    auto it = mProtocolsByTag.find(tag);
    return it == mProtocolsByTag.end() ? nullptr : it->second;
}

std::vector<SpType*> SpTypeManager::Types() const
{
    std::lock_guard lock(mLock);
    // The keys are views of the names in the two maps, valid while the lock is held. No name is in
    // both maps, since OnNewType refuses repeats.
    std::map<std::string_view, SpType*> sorted;
    for (const auto& [name, type] : mTypes)
        sorted.emplace(name, type.get());
    for (const auto& [name, type] : mIncompleteTypes)
        sorted.emplace(name, type.get());
    std::vector<SpType*> types;
    for (const auto& [name, type] : sorted)
        types.push_back(type);
    return types;
}

std::vector<SpProtocol*> SpTypeManager::Protocols() const
{
    std::lock_guard lock(mLock);
    std::vector<SpProtocol*> protocols;
    for (const auto& [tag, protocol] : mProtocolsByTag)
        protocols.push_back(protocol);
    return protocols;
}

void SpTypeManager::OnNewType(std::unique_ptr<SpType> type)
{
    if (!type)
        return;
    // The check covers both maps, so a repeated name is refused even while the first type is
    // incomplete.
    std::lock_guard lock(mLock);
    // A record may take a built-in name; references to that name still mean the built-in type.
    if (mTypes.count(type->Name) || mIncompleteTypes.count(type->Name))
    {
        GameLogger::LogError("SpTypeManager: redefine type " + type->Name);
        return;
    }
    // A copy, because type is null after the move below and the name is needed again.
    const std::string name = type->Name;
    SpType& added = *type;
    // Kept among the incomplete types while resolving, so that a type may refer to itself.
    auto it = mIncompleteTypes.emplace(name, std::move(type)).first;
    if (TryResolve(added))
    {
        mTypes.emplace(name, std::move(it->second));
        mIncompleteTypes.erase(it);
    }
}

void SpTypeManager::OnNewProtocol(std::unique_ptr<SpProtocol> protocol)
{
    if (!protocol)
        return;
    std::lock_guard lock(mLock);
    // Either a used name or a used tag refuses the whole protocol, which keeps the two maps in
    // step.
    if (mProtocols.count(protocol->Name) || mProtocolsByTag.count(protocol->Tag))
    {
        GameLogger::LogError("SpTypeManager: redefine protocol " + protocol->Name);
        return;
    }
    // Inline bodies arrive as types named after the protocol; references name any record type.
    auto take = [&](const std::string& typeName, std::string_view suffix, SpType*& slot)
    {
        // An empty, unknown or built-in name leaves the protocol's slot untouched.
        SpType* type = typeName.empty() ? nullptr : FindAnyType(typeName);
        if (!type || type->IsBuildIn())
            return;
        // For protocol "login", "login.request" has 5 + 8 = 13 characters and counts as inline.
        // "login.x.request" has the same start and end but 15 characters, so it is a reference.
        if (typeName.size() == protocol->Name.size() + suffix.size() && typeName.starts_with(protocol->Name) &&
            typeName.ends_with(suffix))
            protocol->AddType(type);
        else
            slot = type;
    };
    take(protocol->RequestTypeName, ".request", protocol->Request);
    take(protocol->ResponseTypeName, ".response", protocol->Response);
    // Taken before ownership moves into mProtocols; the tag map only borrows the protocol.
    SpProtocol* added = protocol.get();
    mProtocolsByTag.emplace(added->Tag, added);
    mProtocols.emplace(added->Name, std::move(protocol));
}
} // namespace hk
