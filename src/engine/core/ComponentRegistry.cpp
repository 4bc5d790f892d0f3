/*
 * Keeps the table of component types under two keys, the name used in files and the address of the
 * type record, and uses a type's field list to redirect references after a copy. Lookups go
 * through Ready(), which registers the built-in types first, while additions go straight to
 * TheRegistry(), so that registering the built-ins does not re-enter Ready(). The maps are not
 * locked, so registration must not overlap with lookups on other threads.
 */
#include "engine/core/ComponentRegistry.h"

#include "engine/anim/Animation.h"
#include "engine/audio/AudioRegistration.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRegistration.h"

#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace hk::engine
{
namespace
{
struct Registry
{
    // Entries are never removed, so pointers to them stay valid.
    std::map<std::string, std::unique_ptr<RegisteredComponent>, std::less<>> byName;
    // Borrows the entries that byName owns.
    std::unordered_map<const detail::ComponentType*, RegisteredComponent*> byType;
};

// Takes the registry as a parameter because TheRegistry() calls it while still initialising its
// static; fetching the registry inside would re-enter that initialisation.
void AddTo(Registry& r, RegisteredComponent entry);

Registry& TheRegistry()
{
    static Registry* registry = []
    {
        // Never deleted, so the registry can still be used by destructors that run at program
        // exit.
        auto* r = new Registry;
        AddTo(*r, {"Transform",
                   &detail::ComponentTypeOf<Transform>(),
                   nullptr,
                   [](const Component* c) { return dynamic_cast<const Transform*>(c) != nullptr; },
                   {}});
        AddTo(*r, {"RectTransform",
                   &detail::ComponentTypeOf<RectTransform>(),
                   nullptr,
                   [](const Component* c) { return dynamic_cast<const RectTransform*>(c) != nullptr; },
                   {}});
        return r;
    }();
    return *registry;
}

// Repeating a name for the same type swaps the fields inside the existing entry, so pointers from
// Find stay valid, but pointers into its old field list do not. The type is checked first, so a
// clash throws with the entry unchanged. One type registered under two names is found by both, and
// byType then gives the later entry.
void AddTo(Registry& r, RegisteredComponent entry)
{
    auto it = r.byName.find(entry.name);
    if (it != r.byName.end())
    {
        if (it->second->type != entry.type)
            throw std::logic_error("component type name '" + entry.name + "' is registered for another type");
        it->second->fields = std::move(entry.fields);
        return;
    }
    auto owned = std::make_unique<RegisteredComponent>(std::move(entry));
    r.byType[owned->type] = owned.get();
    // The key is a copy, so the entry keeps its own name for NameOf to return. Moving the owner
    // into the map does not move the entry, and the pointer in byType stays good.
    std::string name = owned->name;
    r.byName.emplace(std::move(name), std::move(owned));
}

// Runs at the first lookup, not at program start, so fields registered earlier for one of these
// types under the same name are replaced by the ones here.
void RegisterBuiltins()
{
    ComponentRegistry::Register<Camera>("Camera", {
                                                      Field("orthographic", &Camera::orthographic),
                                                      Field("orthographicSize", &Camera::orthographicSize),
                                                      Field("fieldOfView", &Camera::fieldOfView),
                                                      Field("nearClipPlane", &Camera::nearClipPlane),
                                                      Field("farClipPlane", &Camera::farClipPlane),
                                                      Field("depth", &Camera::depth),
                                                      Field("cullingMask", &Camera::cullingMask),
                                                      Field("clearFlags", &Camera::clearFlags),
                                                      Field("backgroundColor", &Camera::backgroundColor),
                                                  });
    ComponentRegistry::Register<Canvas>("Canvas", {
                                                      Field("renderMode", &Canvas::renderMode),
                                                      Field("worldCamera", &Canvas::worldCamera),
                                                      Field("sortingOrder", &Canvas::sortingOrder),
                                                      Field("planeDistance", &Canvas::planeDistance),
                                                      Field("scaleFactor", &Canvas::scaleFactor),
                                                  });
    RegisterUiComponents();
    RegisterAudioComponents();
    RegisterFxComponents();
    RegisterAnimComponents();
}

// The static makes the registration run once, even if several threads arrive together. Code called
// from RegisterBuiltins may add types but must not look any up, since that would re-enter this
// initialisation. Field declarations respect this by storing the type name as a function to call
// later.
Registry& Ready()
{
    static bool builtins = (RegisterBuiltins(), true);
    (void)builtins;
    return TheRegistry();
}

void RemapRef(const RefOps& ops, void* ref, const ObjectRemap& map)
{
    // An empty reference stays empty. If the mapped object had the wrong type, set would refuse it
    // and the reference would stay on the original.
    if (Object* original = ops.get(ref))
        ops.set(ref, map.Map(original));
}
} // namespace

void ComponentRegistry::Add(RegisteredComponent entry)
{
    AddTo(TheRegistry(), std::move(entry));
}

const RegisteredComponent* ComponentRegistry::Find(std::string_view typeName)
{
    auto& r = Ready();
    auto it = r.byName.find(typeName);
    return it == r.byName.end() ? nullptr : it->second.get();
}

// Looks up the component's own type record and does not try base classes, so an unregistered
// subclass of a registered type yields null, as does a component with no type record.
const RegisteredComponent* ComponentRegistry::FindFor(const Component& c)
{
    auto& r = Ready();
    auto it = r.byType.find(c.m_type);
    return it == r.byType.end() ? nullptr : it->second;
}

std::string ComponentRegistry::NameOf(const detail::ComponentType& type)
{
    auto& r = Ready();
    if (auto it = r.byType.find(&type); it != r.byType.end())
        return it->second->name;
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.cppName, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.cppName;
    std::free(demangled);
    return name;
}

void ComponentRegistry::RemapFields(Component& c, const ObjectRemap& map)
{
    const RegisteredComponent* entry = FindFor(c);
    // An unregistered type has no declared fields to walk; its references stay as they are unless
    // it overrides RemapReferences.
    if (!entry)
        return;
    for (const FieldInfo& f : entry->fields)
    {
        void* member = f.address(c);
        switch (f.kind)
        {
        case FieldKind::ObjectRef:
            RemapRef(*f.refs, member, map);
            break;
        case FieldKind::ObjectRefList:
            for (std::size_t i = 0, n = f.refs->size(member); i < n; ++i)
                RemapRef(*f.refs, f.refs->at(member, i), map);
            break;
        case FieldKind::Listeners:
            // For this kind refs describes a single Ref<Object>, not a list, so the vector is
            // walked by its real type and only each target goes through the reference operations.
            for (auto& listener : *static_cast<std::vector<PersistentListener>*>(member))
                RemapRef(*f.refs, &listener.target, map);
            break;
        // The remaining kinds hold values, strings or assets, not references to objects of the
        // hierarchy.
        default:
            break;
        }
    }
}

namespace detail
{
// Defined here because converting to Object needs the full GameObject type, which the header only
// declares.
Object* PickGameObject(GameObject& go)
{
    return &go;
}

// List order decides between several matches, so a Ref<Component> field gets the first component
// in the list, whatever its type.
Component* PickComponent(GameObject& go, bool (*isInstance)(const Component*))
{
    for (const auto& c : go.components())
        if (isInstance(c.get()))
            return c.get();
    return nullptr;
}
} // namespace detail
} // namespace hk::engine
