/*
 * Lets scripts look up resource rows, create and free resources, read prefab bindings and use the
 * cache. Rows are handed out as shared pointers that keep their table alive, so Lua may hold them
 * for any time. The items of a PrefabBinder are copied into new Lua tables when read, and replaced
 * as a whole when assigned.
 */
#include "res/Cache.h"
#include "res/PrefabBinder.h"
#include "res/ResourceManager.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"

namespace hk
{
namespace
{
// PrefabBinder.items: a list of {name = text, obj = object}, read and assigned whole. Once the
// binder was created its items have become the look-up of GetObj and the list reads empty.
lua::LuaTable ItemsOf(lua::LuaState& state, const PrefabBinder& binder)
{
    lua::LuaTable items = state.CreateTable(static_cast<int>(binder.itemNames.size()), 0);
    // Names and objects are parallel lists, so only the indexes present in both are listed. The
    // tables are new on each read: a script that edits them must assign the list back to change
    // the binder.
    const std::size_t count = std::min(binder.itemNames.size(), binder.itemObjs.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        lua::LuaTable item = state.CreateTable(0, 2);
        item.Set("name", binder.itemNames[i]);
        item.Set("obj", binder.itemObjs[i].Get());
        items.Set(static_cast<int>(i + 1), item);
    }
    return items;
}

// A row as scripts hold it: sharing its table, so that a row kept across a reload by Init
// reads the values it had.
std::shared_ptr<ResourceConfigItem> HeldRow(const ResourceManager& manager, const ResourceConfigItem* row)
{
    if (!row)
        return nullptr;
    // The aliasing constructor makes a pointer to the row that shares ownership of the whole
    // table, so nothing is copied. The const is cast away because the class is registered as
    // non-const.
    return std::const_pointer_cast<ResourceConfigItem>(
        std::shared_ptr<const ResourceConfigItem>(manager.RowsOwner(), row));
}

// Replaces both lists from a Lua sequence; nil or an empty table clears them.
void SetItems(PrefabBinder& binder, const lua::LuaTable& items)
{
    // Filled aside and moved in at the end, so an item that is nil throws while the binder still
    // has its old lists.
    std::vector<std::string> names;
    std::vector<engine::Ref<engine::Object>> objs;
    const std::size_t n = items ? items.Length() : 0;
    for (std::size_t i = 1; i <= n; ++i)
    {
        const auto item = items.Get<lua::LuaTable>(static_cast<int>(i));
        if (!item)
            throw std::invalid_argument("PrefabBinder.items: item " + std::to_string(i) + " is nil");
        names.push_back(item.Get<std::string>("name"));
        objs.emplace_back(item.Get<engine::Object*>("obj"));
    }
    binder.itemNames = std::move(names);
    binder.itemObjs = std::move(objs);
}
} // namespace

void RegisterResApi(lua::LuaState& state)
{
    lua::Class<ResourceConfigItem>(state, "ResourceConfigItem")
        .Property<&ResourceConfigItem::id>("id")
        .Property("editorPath", [](const ResourceConfigItem& row) { return row.editorPath.view(); })
        .Property("desc", [](const ResourceConfigItem& row) { return row.desc.view(); })
        .Property("name", [](const ResourceConfigItem& row) { return row.name.view(); })
        .ToString(&ResourceConfigItem::ToString);

    using RM = ResourceManager;
    // GetResourceItem and FreeResource accept either a number or a string. The casts on
    // FreeResource name its four C++ overloads one by one, with and without the bool, because a
    // plain member pointer could not tell them apart.
    lua::Class<RM>(state, "ResourceManager")
        .Constructor<>()
        .StaticProperty("instance", [] { return &RM::instance(); })
        .Method<&RM::Init>("Init")
        .Method("GetResourceItem", [](const RM& m, std::int32_t resID) { return HeldRow(m, m.GetResourceItem(resID)); })
        .Method("GetResourceItem", [](const RM& m, std::string_view uri) { return HeldRow(m, m.GetResourceItem(uri)); })
        .Method<&RM::InstantiateGameObject>("InstantiateGameObject")
        .Method<static_cast<void (RM::*)(std::int32_t)>(&RM::FreeResource)>("FreeResource")
        .Method<static_cast<void (RM::*)(const std::string&)>(&RM::FreeResource)>("FreeResource")
        .Method<static_cast<void (RM::*)(std::int32_t, bool)>(&RM::FreeResource)>("FreeResource")
        .Method<static_cast<void (RM::*)(const std::string&, bool)>(&RM::FreeResource)>("FreeResource")
        .Method<&RM::Uri2Id>("Uri2Id");

    // The getter of `items` captures `state` by reference to create its tables, so the LuaState
    // object must outlive this registration.
    lua::Class<PrefabBinder>(state, "PrefabBinder")
        .Base<engine::Behaviour>()
        .Method("GetObj", [](PrefabBinder& b, const std::string& name) { return b.GetObj(name); })
        .Property(
            "items", [&state](PrefabBinder& b) { return ItemsOf(state, b); }, &SetItems);

    // The cache functions are static, so scripts call them on the class and need no instance.
    lua::Class<Cache>(state, "Cache")
        .Constructor<>()
        .Static<&Cache::Get>("Get")
        .Static<&Cache::Set>("Set")
        .Static<&Cache::JsonGet>("JsonGet")
        .Static<&Cache::JsonSet>("JsonSet")
        .Static<&Cache::JsonClear>("JsonClear");
}
} // namespace hk
