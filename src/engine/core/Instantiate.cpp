// Object::Instantiate: the copy is built in a staging scene (no callbacks), its references are
// pointed at the copies, and only then is it moved into the target scene and woken, so Awake
// sees a complete hierarchy.

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/Lifecycle.h"
#include "engine/core/detail/SafeCall.h"
#include "engine/core/detail/SceneAccess.h"

#include <exception>
#include <unordered_map>

namespace hk::engine
{
namespace
{
// Translates originals to their copies. An object outside the copied tree has no entry and maps to
// itself, so references to it keep pointing at the same object.
class CopyMap final : public ObjectRemap
{
public:
    Object* Map(Object* original) const override
    {
        auto it = m_copies.find(original);
        return it == m_copies.end() ? original : it->second;
    }
    void Add(const Object* original, Object* copy) { m_copies.emplace(original, copy); }

private:
    std::unordered_map<const Object*, Object*> m_copies;
};

// Call it from inside a catch block: the bare throw raises the current exception again to read its
// text, and with none in flight it would end the program.
void LogNotCopied(const Component& c, const GameObject& go)
{
    std::string why = "unknown error";
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        why = e.what();
    }
    catch (...)
    {
    }
    Debug::LogError("Instantiate: component " + c.typeName() + " of '" + go.name() + "' was not copied: " + why);
}

GameObject* CopyTree(const GameObject& original, Scene& staging, Transform* parent, CopyMap& map,
                     std::vector<Component*>& copies)
{
    GameObject* copy = detail::SceneAccess::Create(staging, original.name());
    // In a scene that is not live, SetActive stores the flag and returns before any tree call.
    copy->SetActive(original.activeSelf());
    // Create has already given the copy a transform, so the clone replaces that one instead of
    // being attached as a second.
    std::unique_ptr<Component> t = original.transform()->Clone();
    detail::SceneAccess::ReplaceTransform(*copy, std::unique_ptr<Transform>(static_cast<Transform*>(t.release())));
    map.Add(&original, copy);
    // Read after the replacement; the transform made by Create no longer exists.
    map.Add(original.transform(), copy->transform());
    if (parent)
        copy->transform()->SetParent(parent, false);

    const auto& components = original.components();
    // Index 0 is the transform, copied above.
    for (std::size_t i = 1; i < components.size(); ++i)
    {
        const Component& c = *components[i];
        try
        {
            Component* attached = detail::SceneAccess::Attach(*copy, c.Clone());
            map.Add(&c, attached);
            copies.push_back(attached);
        }
        catch (...)
        {
            // A component that fails to copy is logged and left out while the rest goes on. If it
            // never reached the map, references to it still lead to the original.
            LogNotCopied(c, original);
        }
    }
    const Transform* ot = original.transform();
    for (std::size_t i = 0; i < ot->childCount(); ++i)
        CopyTree(*ot->GetChild(i)->gameObject(), staging, copy->transform(), map, copies);
    return copy;
}

GameObject* InstantiateMapped(const GameObject& original, Transform* parent, bool worldSpace, CopyMap& map)
{
    // The copy has to move to the target scene before this local scene goes out of scope.
    Scene staging(false);
    std::vector<Component*> copies;
    GameObject* copy = CopyTree(original, staging, nullptr, map, copies);
    copy->SetName(original.name() + "(Clone)");
    // Runs once the whole tree is mapped, since a component may refer to an object copied after
    // it.
    for (Component* c : copies)
        detail::SafeCall([&] { c->RemapReferences(map); });

    Scene& target = parent ? *parent->gameObject()->scene() : Runtime::scene();
    detail::SceneAccess::TakeOver(target, staging, *copy);
    Transform* t = copy->transform();
    // With a parent and no world space, the cloned local values stand. Take an original at local x
    // 1 under a parent at x 5, without rotation or scale: a copy without a parent lands at x 6,
    // and so does one parented in world space, while a local copy under a parent at x 10 lands at
    // 11.
    if (!parent || worldSpace)
    {
        t->SetPosition(original.transform()->position());
        t->SetRotation(original.transform()->rotation());
    }
    if (parent)
        t->SetParent(parent, worldSpace);
    detail::Lifecycle::ActivateTree(*copy);
    return copy;
}
} // namespace

GameObject* Object::Instantiate(const GameObject& original)
{
    return Instantiate(original, nullptr, false);
}

GameObject* Object::Instantiate(const GameObject& original, Transform* parent, bool instantiateInWorldSpace)
{
    CopyMap map;
    return InstantiateMapped(original, parent, instantiateInWorldSpace, map);
}

namespace detail
{
// Copies the component's whole game object, children included, then looks the component up in the
// map. Getting the original back means it was not copied, and the result is null even though the
// new object exists.
Component* InstantiateComponent(const Component& component)
{
    CopyMap map;
    InstantiateMapped(*component.gameObject(), nullptr, false, map);
    Object* copy = map.Map(const_cast<Component*>(&component));
    return copy == &component ? nullptr : static_cast<Component*>(copy);
}
} // namespace detail
} // namespace hk::engine
