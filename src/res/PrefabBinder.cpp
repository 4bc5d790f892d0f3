#include "res/PrefabBinder.h"

#include "engine/core/Log.h"

#include <algorithm>

namespace hk
{
void PrefabBinder::Awake()
{
    if (itemNames.size() != itemObjs.size())
        engine::Debug::LogError("PrefabBinder items differ in number, names = " + std::to_string(itemNames.size()) +
                                ", objs = " + std::to_string(itemObjs.size()) + ", name = " + name());
    // With 3 names and 2 objects, the first 2 pairs are kept and the third name stays unknown.
    const std::size_t count = std::min(itemNames.size(), itemObjs.size());
    for (std::size_t i = 0; i < count; ++i)
        if (!_itemDic.emplace(itemNames[i], itemObjs[i]).second)
            engine::Debug::LogError("PrefabBinder duplicate item name = " + itemNames[i]);
    itemNames = {};
    itemObjs = {};
}

engine::Object* PrefabBinder::GetObj(std::string_view name) const
{
    if (name.empty())
        return nullptr;
    // NameHash and std::equal_to<> are transparent, so no temporary string is built.
    auto it = _itemDic.find(name);
    return it == _itemDic.end() ? nullptr : it->second.Get();
}

void PrefabBinder::ReportWrongType(std::string_view name)
{
    engine::Debug::LogError("PrefabBinder GetObj name = " + std::string(name));
}
} // namespace hk
