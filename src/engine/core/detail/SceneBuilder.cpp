/*
 * Turns the JSON tree of a scene or template into objects in a staging scene, in two passes. The
 * first walks the tree depth first: an object is created, then gets its transform, its components
 * and its children, while plain values and assets are written straight into component fields.
 * References to objects and listener lists are only queued, since their targets may stand later in
 * the file. The second pass, run by the caller through ResolveReferences, looks up their paths and
 * fills them in. A format fault throws and leaves what was built so far in the staging scene; a
 * missing asset is merely logged.
 */
#include "engine/core/detail/SceneBuilder.h"

#include "engine/anim/AnimationClip.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Behaviour.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneFormatError.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/detail/SceneAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace hk::engine::detail
{
namespace
{
using nlohmann::json;

// Deeper nesting than this is refused rather than risking the stack.
constexpr int MAX_DEPTH = 100;

// The texts carry their article because callers append them to "found", as in "expected an object,
// found a string".
std::string Describe(const json& v)
{
    switch (v.type())
    {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        return "a number";
    case json::value_t::string:
        return "a string";
    case json::value_t::array:
        return "an array";
    case json::value_t::object:
        return "an object";
    default:
        return "a value";
    }
}

// Writes `out` only on success. The range is checked on the double, before narrowing: 1e39 is
// finite as a double but exceeds the largest float, so it is refused.
bool ReadFloat(const json& v, float& out)
{
    if (!v.is_number())
        return false;
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        return false;
    out = static_cast<float>(d);
    return true;
}

bool ReadInt(const json& v, int& out)
{
    // The library also counts unsigned values as integers, so they are taken first: read as
    // signed, a value above the signed 64-bit range would come out wrong. 3000000000 fails the
    // limit here, and 2.0 fails both tests because it is stored as a floating number.
    if (v.is_number_unsigned())
    {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return false;
        out = static_cast<int>(u);
        return true;
    }
    if (!v.is_number_integer())
        return false;
    auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(i);
    return true;
}

// Needs exactly `n` entries. Entries before a bad one are already written when it returns false,
// so callers must not use `out` after a failure.
bool ReadVector(const json& v, float* out, std::size_t n)
{
    if (!v.is_array() || v.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!ReadFloat(v[i], out[i]))
            return false;
    return true;
}

// Null means the key is absent; a key whose value is null still gives a pointer. The pointer leads
// into `node`, so it lasts only as long as the document is kept unchanged.
const json* Get(const json& node, const char* key)
{
    auto it = node.find(key);
    return it == node.end() ? nullptr : &*it;
}
} // namespace

// The scene is held by reference and must outlive the builder. `isTemplate` decides how paths are
// read in FindPath and how the root is named in messages.
SceneBuilder::SceneBuilder(std::string source, Scene& staging, bool isTemplate)
    : m_source(std::move(source)), m_staging(staging), m_isTemplate(isTemplate)
{
}

void SceneBuilder::Fail(const std::string& where, const std::string& what) const
{
    throw SceneFormatError(m_source + ": " + (where.empty() ? "" : where + ": ") + what);
}

// Refuses a misspelt key instead of ignoring it. A key newly read by one of the callers must be
// added to that caller's list too, or files using it are rejected.
void SceneBuilder::CheckKeys(const json& node, std::initializer_list<const char*> allowed,
                             const std::string& where) const
{
    for (auto it = node.begin(); it != node.end(); ++it)
    {
        bool known = false;
        for (const char* key : allowed)
            known = known || it.key() == key;
        if (!known)
            Fail(where, "unknown key '" + it.key() + "'");
    }
}

// Builds one object and, by recursion, everything under it. The checks on depth, shape and name
// come before the object is created, so a failing entry of that kind adds nothing to the scene.
GameObject* SceneBuilder::BuildObject(const json& node, Transform* parent, const std::string& parentPath,
                                      std::size_t index, int depth)
{
    // Until the name is known, messages point at the entry by its place, for instance "child 2 of
    // 'Canvas/Panel'". Once it is known, `where` below names the full path instead.
    const std::string entry = parentPath.empty() ? (m_isTemplate ? std::string("the template's object")
                                                                 : "root object " + std::to_string(index))
                                                 : "child " + std::to_string(index) + " of '" + parentPath + "'";
    if (depth > MAX_DEPTH)
        Fail(entry, "objects nest deeper than " + std::to_string(MAX_DEPTH) + " levels");
    if (!node.is_object())
        Fail(entry, "expected an object, found " + Describe(node));
    const json* name = Get(node, "name");
    if (!name)
        Fail(entry, "\"name\" is missing");
    if (!name->is_string() || name->get_ref<const std::string&>().empty())
        Fail(entry, "\"name\" must be a non-empty string, found " + Describe(*name));
    const std::string& objectName = name->get_ref<const std::string&>();
    // FindPath splits paths at '/', so an object with a slash in its name could not be reached by
    // a reference.
    if (objectName.find('/') != std::string::npos)
        Fail(entry, "the name '" + objectName + "' contains '/'");

    const std::string path = parentPath.empty() ? objectName : parentPath + "/" + objectName;
    const std::string where = "object '" + path + "'";
    CheckKeys(node, {"name", "active", "transform", "components", "children"}, where);

    GameObject* go = SceneAccess::Create(m_staging, objectName);
    if (parent)
        go->transform()->SetParent(parent, false);
    // Without the key the object keeps the active state it was created with.
    if (const json* active = Get(node, "active"))
    {
        if (!active->is_boolean())
            Fail(where, "\"active\" must be true or false, found " + Describe(*active));
        go->SetActive(active->get<bool>());
    }
    // The transform comes before components and children because "type" may give the object a
    // RectTransform; what follows then meets the final one.
    if (const json* t = Get(node, "transform"))
        ReadTransform(*go, *t, where);
    if (const json* components = Get(node, "components"))
    {
        if (!components->is_array())
            Fail(where, "\"components\" must be an array, found " + Describe(*components));
        for (std::size_t i = 0; i < components->size(); ++i)
            AddComponent(*go, (*components)[i], where, i);
    }
    if (const json* children = Get(node, "children"))
    {
        if (!children->is_array())
            Fail(where, "\"children\" must be an array, found " + Describe(*children));
        // The transform is asked for again for each child, and children are made in file order. An
        // error deep in the tree passes up through all levels.
        for (std::size_t i = 0; i < children->size(); ++i)
            BuildObject((*children)[i], go->transform(), path, i, depth + 1);
    }
    return go;
}

// Applies the "transform" entry in a fixed order, whatever the order of keys in the file. Keys
// that are absent leave their values as they were.
void SceneBuilder::ReadTransform(GameObject& go, const json& node, const std::string& objectWhere)
{
    const std::string where = objectWhere + ", transform";
    if (!node.is_object())
        Fail(where, "expected an object, found " + Describe(node));
    CheckKeys(
        node,
        {"type", "position", "rotation", "scale", "anchorMin", "anchorMax", "pivot", "sizeDelta", "anchoredPosition"},
        where);
    // Stays null for a plain Transform, which is how the rectangle keys below find out that they
    // are not allowed.
    RectTransform* rect = nullptr;
    if (const json* type = Get(node, "type"))
    {
        // Comparing a JSON value with a text is false for a value that is not a string, so a
        // number given as "type" also reaches the failure and is described there.
        if (*type == "RectTransform")
            rect = go.AddComponent<RectTransform>();
        else if (*type != "Transform")
            Fail(where, "\"type\" must be \"Transform\" or \"RectTransform\", found " +
                            (type->is_string() ? "'" + type->get<std::string>() + "'" : Describe(*type)));
    }
    // The key is looked up before `rect` is tested, so a plain Transform fails only when a
    // rectangle key is really present.
    auto vector2 = [&](const char* key, void (RectTransform::*set)(Vector2))
    {
        const json* v = Get(node, key);
        if (!v)
            return;
        if (!rect)
            Fail(where, std::string("\"") + key + "\" needs \"type\": \"RectTransform\"");
        Vector2 value;
        // Fills x and y through a pointer to x, which relies on the two floats lying next to each
        // other. Vector3 and the vector fields in SetField are read the same way.
        if (!ReadVector(*v, &value.x, 2))
            Fail(where, std::string("\"") + key + "\" must be an array of 2 numbers, found " + Describe(*v));
        (rect->*set)(value);
    };
    auto vector3 = [&](const char* key, auto apply)
    {
        const json* v = Get(node, key);
        if (!v)
            return;
        Vector3 value;
        if (!ReadVector(*v, &value.x, 3))
            Fail(where, std::string("\"") + key + "\" must be an array of 3 numbers, found " + Describe(*v));
        apply(value);
    };
    // Anchors and size first: a rectangle's position is read against its final anchors.
    vector2("anchorMin", &RectTransform::SetAnchorMin);
    vector2("anchorMax", &RectTransform::SetAnchorMax);
    vector2("pivot", &RectTransform::SetPivot);
    vector2("sizeDelta", &RectTransform::SetSizeDelta);
    // Fetched only after the type was handled, because the object's transform may be a different
    // one by then.
    Transform* t = go.transform();
    vector3("position", [t](Vector3 v) { t->SetLocalPosition(v); });
    vector3("rotation", [t](Vector3 v) { t->SetLocalEulerAngles(v); });
    vector3("scale", [t](Vector3 v) { t->SetLocalScale(v); });
    // Applied last, so it has the final word where the file gives both this and "position".
    vector2("anchoredPosition", &RectTransform::SetAnchoredPosition);
}

// Creates the component through the registry, attaches it, then sets "enabled" and the fields.
// Field values are written into a component that is already part of its object.
void SceneBuilder::AddComponent(GameObject& go, const json& node, const std::string& objectWhere, std::size_t index)
{
    const std::string entryWhere = objectWhere + ", component " + std::to_string(index);
    if (!node.is_object())
        Fail(entryWhere, "expected an object, found " + Describe(node));
    const json* type = Get(node, "type");
    if (!type || !type->is_string())
        Fail(entryWhere, "\"type\" must name a component type");
    const std::string& typeName = type->get_ref<const std::string&>();
    const std::string where = objectWhere + ", component '" + typeName + "'";
    CheckKeys(node, {"type", "enabled", "fields"}, where);
    const RegisteredComponent* entry = ComponentRegistry::Find(typeName);
    if (!entry)
        Fail(entryWhere, "unknown component type '" + typeName + "'");
    // An entry without a factory belongs to the transform types, which an object has from
    // "transform" and not from its component list.
    if (!entry->create)
        Fail(where, "a " + typeName + " is given with the object's \"transform\" key");

    Component* c = SceneAccess::Attach(go, entry->create(), *entry->type);
    if (const json* enabled = Get(node, "enabled"))
    {
        // Null for a component that is no Behaviour; such a component has no enabled state, so
        // even "enabled": true is refused for it.
        auto* b = dynamic_cast<Behaviour*>(c);
        if (!b)
            Fail(where, "\"enabled\" applies to behaviours only");
        if (!enabled->is_boolean())
            Fail(where, "\"enabled\" must be true or false, found " + Describe(*enabled));
        b->SetEnabled(enabled->get<bool>());
    }
    const json* fields = Get(node, "fields");
    if (!fields)
        return;
    if (!fields->is_object())
        Fail(where, "\"fields\" must be an object, found " + Describe(*fields));
    for (auto it = fields->begin(); it != fields->end(); ++it)
    {
        // A pointer into the registry's own entry, since ObjectRef, ObjectRefList and Listeners
        // fields keep it in m_pending until the second pass.
        const FieldInfo* field = nullptr;
        for (const FieldInfo& f : entry->fields)
            if (f.name == it.key())
                field = &f;
        if (!field)
            Fail(where, "no field '" + it.key() + "'");
        SetField(*c, *field, it.value(), where + ", field '" + it.key() + "'");
    }
}

// Writes one value by the field's kind. The member is reached as an untyped address, so each cast
// must match the type that the kind stands for; nothing checks this at run time. A new kind needs
// its own case here.
void SceneBuilder::SetField(Component& c, const FieldInfo& field, const json& value, const std::string& where)
{
    void* member = field.address(c);
    // Ends in Fail, which throws, so the code after a call to it never runs with a bad value.
    auto wrong = [&](const char* expected)
    { Fail(where, std::string("expected ") + expected + ", found " + Describe(value)); };
    switch (field.kind)
    {
    case FieldKind::Bool:
        if (!value.is_boolean())
            wrong("true or false");
        *static_cast<bool*>(member) = value.get<bool>();
        break;
    case FieldKind::Int:
        if (!ReadInt(value, *static_cast<int*>(member)))
            wrong("a whole number within 32 bits");
        break;
    case FieldKind::Float:
        if (!ReadFloat(value, *static_cast<float*>(member)))
            wrong("a number");
        break;
    case FieldKind::String:
        if (!value.is_string())
            wrong("a string");
        *static_cast<std::string*>(member) = value.get<std::string>();
        break;
    case FieldKind::Vector2:
        if (!ReadVector(value, &static_cast<Vector2*>(member)->x, 2))
            wrong("an array of 2 numbers");
        break;
    case FieldKind::Vector3:
        if (!ReadVector(value, &static_cast<Vector3*>(member)->x, 3))
            wrong("an array of 3 numbers");
        break;
    case FieldKind::Color:
    {
        // Read into a local array so that the range can be checked before the field changes: [1,
        // 0, 0, 0.5] passes, while [255, 0, 0, 255] is refused because 255 is above 1.
        float rgba[4];
        auto outside = [](float channel) { return channel < 0.0f || channel > 1.0f; };
        if (!ReadVector(value, rgba, 4) || std::any_of(rgba, rgba + 4, outside))
            wrong("[r, g, b, a] with each channel in 0..1");
        *static_cast<Color*>(member) = {rgba[0], rgba[1], rgba[2], rgba[3]};
        break;
    }
    case FieldKind::Sprite:
        SetSpriteField(c, field, value, where);
        break;
    case FieldKind::Texture:
        SetPathAssetField<Texture2D>(c, field, value, where, "texture");
        break;
    case FieldKind::AnimationClip:
        SetPathAssetField<AnimationClip>(c, field, value, where, "animation clip");
        break;
    case FieldKind::StringList:
    {
        if (!value.is_array())
            wrong("an array of strings");
        // Collected aside and moved in at the end, so a bad item leaves the field's former list
        // untouched.
        std::vector<std::string> list;
        for (const json& item : value)
        {
            if (!item.is_string())
                Fail(where, "expected an array of strings, found " + Describe(item) + " in it");
            list.push_back(item.get<std::string>());
        }
        *static_cast<std::vector<std::string>*>(member) = std::move(list);
        break;
    }
    // The queue stores bare pointers to the field description and to the JSON value. The document
    // must therefore stay alive and unchanged until ResolveReferences has run.
    case FieldKind::ObjectRef:
    case FieldKind::ObjectRefList:
    case FieldKind::Listeners:
        // Resolved once every object of the file exists.
        m_pending.push_back({Ref<Component>(&c), &field, &value, where});
        break;
    }
}

namespace
{
// An asset that cannot be had is no fault of the file's format: one line, and the component
// goes without it.
void MissingAsset(Component& c, const FieldInfo& field, const std::string& where, const std::string& why)
{
    // Unlike Fail, this adds no source name, so callers put m_source in front of `where`
    // themselves. The build then goes on.
    Debug::LogError(where + ": " + why + "; it shows nothing");
    if (field.missingFlag)
        *field.missingFlag(c) = true;
}

// Gives null when no loader is installed, which callers treat just like an asset that was not
// found.
std::shared_ptr<Asset> FetchAsset(const std::string& path)
{
    const SceneLoader::AssetLoader& loader = SceneLoader::assetLoader();
    return loader ? loader(path) : nullptr;
}
} // namespace

// A malformed value throws, whereas a well-formed one naming an absent atlas or sprite only
// reports through MissingAsset.
void SceneBuilder::SetSpriteField(Component& c, const FieldInfo& field, const json& value, const std::string& where)
{
    auto* member = static_cast<std::shared_ptr<Sprite>*>(field.address(c));
    if (value.is_null())
    {
        // An explicit null is a valid choice of no sprite: it clears the field without a log line
        // or the missing flag.
        member->reset();
        return;
    }
    const json* atlasPath = value.is_object() ? Get(value, "atlas") : nullptr;
    const json* spriteName = value.is_object() ? Get(value, "name") : nullptr;
    if (!atlasPath || !atlasPath->is_string() || !spriteName || !spriteName->is_string())
        Fail(where, "expected {\"atlas\": PATH, \"name\": NAME} or null, found " + Describe(value));
    CheckKeys(value, {"atlas", "name"}, where);
    const std::string path = atlasPath->get<std::string>();
    const std::string name = spriteName->get<std::string>();
    // The cast gives null for an asset of another type, so a path to a texture is reported as no
    // sprite atlas. The field then keeps what it held, while an unknown sprite name leaves it
    // null.
    auto atlas = std::dynamic_pointer_cast<SpriteAtlas>(FetchAsset(path));
    if (!atlas)
        return MissingAsset(c, field, m_source + ": " + where, "no sprite atlas '" + path + "'");
    *member = atlas->GetSprite(name);
    if (!*member)
        MissingAsset(c, field, m_source + ": " + where, "the sprite atlas '" + path + "' has no sprite '" + name + "'");
}

// `A` must be exactly the type held by the field's shared pointer, because the member is cast from
// an untyped address. An asset of the wrong type ends as null and is reported as missing.
template <class A>
void SceneBuilder::SetPathAssetField(Component& c, const FieldInfo& field, const json& value, const std::string& where,
                                     const char* kind)
{
    auto* member = static_cast<std::shared_ptr<A>*>(field.address(c));
    if (value.is_null())
    {
        member->reset();
        return;
    }
    if (!value.is_string())
        Fail(where, std::string("expected an archive path of a ") + kind + " or null, found " + Describe(value));
    const std::string path = value.get<std::string>();
    *member = std::dynamic_pointer_cast<A>(FetchAsset(path));
    if (!*member)
        MissingAsset(c, field, m_source + ": " + where, std::string("no ") + kind + " '" + path + "'");
}

// Call it after BuildObject has returned for every root; a path to an object not yet built would
// fail. Clearing the queue drops the pointers into the JSON document.
void SceneBuilder::ResolveReferences()
{
    for (const PendingRef& p : m_pending)
        ResolveField(p);
    m_pending.clear();
}

void SceneBuilder::ResolveField(const PendingRef& p)
{
    // The address is worked out from the component again, since the queue keeps the component and
    // the field description but not the member itself.
    void* member = p.field->address(*p.component);
    const RefOps& ops = *p.field->refs;
    const json& value = *p.value;
    if (p.field->kind == FieldKind::ObjectRef)
    {
        AssignRef(member, ops, value, p.where);
        return;
    }
    // Null is accepted for a single reference, handled above, but not in place of a whole list.
    if (!value.is_array())
        Fail(p.where, "expected an array, found " + Describe(value));
    if (p.field->kind == FieldKind::ObjectRefList)
    {
        // Sized before filling, because each entry is assigned in place. Null entries keep their
        // position: [null, "A"] gives two entries, the first of them empty.
        ops.resize(member, value.size());
        for (std::size_t i = 0; i < value.size(); ++i)
            AssignRef(ops.at(member, i), ops, value[i], p.where + ", entry " + std::to_string(i));
        return;
    }
    auto& listeners = *static_cast<std::vector<PersistentListener>*>(member);
    // The file's list replaces what the component's own defaults held, so an empty array leaves no
    // listeners.
    listeners.clear();
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        const json& item = value[i];
        const std::string where = p.where + ", listener " + std::to_string(i);
        if (!item.is_object())
            Fail(where, "expected an object, found " + Describe(item));
        CheckKeys(item, {"target", "method", "argument"}, where);
        PersistentListener listener;
        const json* target = Get(item, "target");
        // AssignRef would accept null and store an empty reference, so a listener without a target
        // has to be refused here.
        if (!target || target->is_null())
            Fail(where, "\"target\" is missing");
        AssignRef(&listener.target, ops, *target, where);
        const json* method = Get(item, "method");
        if (!method || !method->is_string() || method->get_ref<const std::string&>().empty())
            Fail(where, "\"method\" must name a method");
        listener.method = method->get<std::string>();
        // Optional; without it the listener's argument keeps its default. The number's spelling
        // picks the type: 2 is stored as an int and 2.0 as a float. 3000000000 is whole but too
        // large for an int, and it is not tried as a float, so it fails.
        if (const json* arg = Get(item, "argument"))
        {
            int i32 = 0;
            float f = 0.0f;
            if (arg->is_boolean())
                listener.argument = arg->get<bool>();
            else if (arg->is_number_integer() && ReadInt(*arg, i32))
                listener.argument = i32;
            else if (arg->is_number_float() && ReadFloat(*arg, f))
                listener.argument = f;
            else if (arg->is_string())
                listener.argument = arg->get<std::string>();
            else
                Fail(where,
                     "\"argument\" must be a boolean, a whole number, a number or a string, found " + Describe(*arg));
        }
        listeners.push_back(std::move(listener));
    }
}

// Accepts null, a bare path, or an object with a path and an optional component type. With a type,
// that component is looked for on the object; without one, `ops.pick` chooses what suits the
// field.
void SceneBuilder::AssignRef(void* ref, const RefOps& ops, const json& value, const std::string& where)
{
    if (value.is_null())
    {
        ops.set(ref, nullptr);
        return;
    }
    // A bare path is the value itself; the object form below redirects this pointer to its "path"
    // entry.
    const json* path = &value;
    const json* component = nullptr;
    if (value.is_object())
    {
        CheckKeys(value, {"path", "component"}, where);
        path = Get(value, "path");
        component = Get(value, "component");
        if (!path)
            Fail(where, "\"path\" is missing");
        if (component && !component->is_string())
            Fail(where, "\"component\" must name a component type, found " + Describe(*component));
    }
    if (!path->is_string())
        Fail(where, "expected a path, {\"path\": ..., \"component\": ...} or null, found " + Describe(value));
    const std::string& text = path->get_ref<const std::string&>();
    GameObject* go = FindPath(text, where);

    Object* target = nullptr;
    // "GameObject" is no registered component here but asks for the object itself, which the
    // branch further down assigns.
    if (component && *component != "GameObject")
    {
        const std::string& typeName = component->get_ref<const std::string&>();
        const RegisteredComponent* entry = ComponentRegistry::Find(typeName);
        if (!entry)
            Fail(where, "unknown component type '" + typeName + "'");
        // The first match in the object's component order wins, so with two components of one type
        // the second cannot be chosen by a reference.
        for (const auto& c : go->components())
            if (!target && entry->isInstance(c.get()))
                target = c.get();
        if (!target)
            Fail(where, "object '" + text + "' has no " + typeName);
    }
    else if (component)
        target = go;
    else
    {
        target = ops.pick(*go);
        if (!target)
            Fail(where, "object '" + text + "' has no " + ops.typeName());
    }
    // A named component may exist and still not fit the field, so the setter has the last check
    // and refuses by returning false.
    if (!ops.set(ref, target))
        Fail(where, "the field holds a " + ops.typeName() + ", which '" + text + "' does not give");
}

// Never returns null: a path that leads nowhere throws, so AssignRef uses the result unchecked.
GameObject* SceneBuilder::FindPath(const std::string& path, const std::string& where)
{
    if (path.empty())
        Fail(where, "the path is empty");
    Transform* found = nullptr;
    if (m_isTemplate)
    {
        // A template has a single root, which must be built already. Paths start below it and
        // leave its name out: "Panel/Title" is looked up from the root, and "." is the root.
        Transform* root = m_staging.roots().front()->transform();
        found = path == "." ? root : root->Find(path);
    }
    else
    {
        // For "Canvas/Panel/Title" the head is "Canvas" and "Panel/Title" is searched below it.
        // Without a slash the head is the whole text and the root itself is the result.
        std::size_t slash = path.find('/');
        std::string head = path.substr(0, slash);
        for (GameObject* root : m_staging.roots())
        {
            // Roots may share a name, so when one lacks the rest of the path the search goes on to
            // the next root of that name.
            if (root->name() != head)
                continue;
            found = slash == std::string::npos ? root->transform() : root->transform()->Find(path.substr(slash + 1));
            if (found)
                break;
        }
    }
    if (!found)
        Fail(where, "no object at path '" + path + "'");
    return found->gameObject();
}
} // namespace hk::engine::detail
