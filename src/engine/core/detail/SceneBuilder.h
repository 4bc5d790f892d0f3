#pragma once
// Builds objects from the JSON of a scene or template into a staging scene. Values are checked
// as they are read; references are collected and resolved once every object exists, from the
// file's top (a scene: the first name is a root object) or from the root (a template: "." is
// the root itself). Each fault throws SceneFormatError naming the file and the place.

#include "engine/core/Ref.h"

#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace hk::engine
{
class Component;
class GameObject;
class Scene;
class Transform;
struct FieldInfo;
struct RefOps;
} // namespace hk::engine

namespace hk::engine::detail
{
class SceneBuilder
{
public:
    SceneBuilder(std::string source, Scene& staging, bool isTemplate);

    // `index` is the entry's place in its list, for messages about entries without a name.
    GameObject* BuildObject(const nlohmann::json& node, Transform* parent, const std::string& parentPath,
                            std::size_t index, int depth);
    void ResolveReferences();
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const;

private:
    struct PendingRef
    {
        Ref<Component> component;
        const FieldInfo* field;
        const nlohmann::json* value;
        std::string where;
    };

    void ReadTransform(GameObject& go, const nlohmann::json& node, const std::string& where);
    void AddComponent(GameObject& go, const nlohmann::json& node, const std::string& objectWhere, std::size_t index);
    void SetField(Component& c, const FieldInfo& field, const nlohmann::json& value, const std::string& where);
    void SetSpriteField(Component& c, const FieldInfo& field, const nlohmann::json& value, const std::string& where);
    // An asset of type A named by its archive path; `kind` names it in messages.
    template <class A>
    void SetPathAssetField(Component& c, const FieldInfo& field, const nlohmann::json& value, const std::string& where,
                           const char* kind);
    void ResolveField(const PendingRef& p);
    // Sets the reference `ref` (of the kind `ops` knows) from a file value.
    void AssignRef(void* ref, const RefOps& ops, const nlohmann::json& value, const std::string& where);
    GameObject* FindPath(const std::string& path, const std::string& where);
    void CheckKeys(const nlohmann::json& node, std::initializer_list<const char*> allowed,
                   const std::string& where) const;

    std::string m_source;
    Scene& m_staging;
    bool m_isTemplate;
    std::vector<PendingRef> m_pending;
};
} // namespace hk::engine::detail
