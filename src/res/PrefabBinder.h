#pragma once
// The behaviour a template carries to give scripts named access to its parts. The template's
// author pairs names with objects (scene objects or components of the template, or anything
// else a reference can name); when the behaviour is created the pairs become a lookup by name
// and the lists are dropped. In a template file the pairs are two lists of the same length:
//
//     { "type": "PrefabBinder", "fields": { "itemNames": ["title", "ok"],
//                                           "itemObjs": ["Body/Title", {"path": "Body/Ok", "component": "Button"}] } }

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hk
{
class PrefabBinder : public engine::Behaviour
{
public:
    // The i-th name names the i-th object. A name given twice keeps its first object.
    std::vector<std::string> itemNames;
    std::vector<engine::Ref<engine::Object>> itemObjs;

    void Awake() override;

    // The object registered under `name`; null for an empty or unknown name.
    engine::Object* GetObj(std::string_view name) const;
    // That object as a T; null when absent, and, with a message, when it is no T.
    template <class T> T* GetObj(std::string_view name) const
    {
        engine::Object* obj = GetObj(name);
        if (!obj)
            return nullptr;
        T* typed = dynamic_cast<T*>(obj);
        if (!typed)
            ReportWrongType(name);
        return typed;
    }

private:
    static void ReportWrongType(std::string_view name);

    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    std::unordered_map<std::string, engine::Ref<engine::Object>, NameHash, std::equal_to<>> _itemDic;
};
} // namespace hk
