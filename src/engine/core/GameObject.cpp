/*
 * Builds game objects, looks them up by name or path, switches them on and off, and manages the
 * components they own. Whether an object counts as active is worked out on demand by walking up
 * its parents, while waking, disabling and destroying are handed to Lifecycle. The code relies on
 * the transform being the first entry of the component list and on m_transform pointing at that
 * same entry, so a transform is swapped in place and never simply added.
 */
#include "engine/core/GameObject.h"

#include "engine/core/RectTransform.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/Lifecycle.h"
#include "engine/core/detail/SceneAccess.h"

#include <vector>

namespace hk::engine
{
namespace detail
{
const std::vector<std::unique_ptr<Component>>& ComponentsOf(const GameObject* go)
{
    return go->m_components;
}
} // namespace detail

namespace
{
// The parts are views into the caller's text, which must outlive them. The result is never empty:
// "a/b" gives "a" and "b", "a/" gives "a" and an empty part, and an empty path gives one empty
// part.
std::vector<std::string_view> SplitPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Whether `go` is named parts[n-1] with ancestors named parts[n-2], parts[n-3] ... in turn.
bool MatchesPath(const GameObject& go, const std::vector<std::string_view>& parts, bool fromRoot)
{
    const Transform* t = go.transform();
    // Goes from the last name upwards: for "a/b/c" the object must be c, its parent b and the next
    // one a.
    for (std::size_t i = parts.size(); i-- > 0;)
    {
        if (!t || t->gameObject()->name() != parts[i])
            return false;
        t = t->parent();
    }
    // By now t is the parent of the object that matched the first name; null means that object is
    // a root.
    return !fromRoot || t == nullptr;
}

GameObject* FindIn(GameObject& go, const std::vector<std::string_view>& parts, bool fromRoot)
{
    // The whole subtree can be skipped, because nothing below an inactive object is active in the
    // hierarchy.
    if (!go.activeInHierarchy())
        return nullptr;
    if (go.name() == parts.back() && MatchesPath(go, parts, fromRoot))
        return &go;
    Transform* t = go.transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
        if (GameObject* found = FindIn(*t->GetChild(i)->gameObject(), parts, fromRoot))
            return found;
    return nullptr;
}
} // namespace

GameObject::GameObject(std::string name, Scene& scene) : Object(std::move(name)), m_scene(&scene)
{
    std::unique_ptr<Transform> t(new Transform());
    t->m_gameObject = this;
    // The transform does not pass through Attach, so its owner and type are set by hand here.
    t->m_type = &detail::ComponentTypeOf<Transform>();
    m_transform = t.get();
    // This must stay the first entry: ReplaceTransform overwrites the front, and Instantiate
    // starts copying other components at index 1.
    m_components.push_back(std::move(t));
}

GameObject::~GameObject()
{
    // Components go last to first, the transform after every component that may use it.
    while (!m_components.empty())
        m_components.pop_back();
}

GameObject* GameObject::Create(std::string name)
{
    return detail::SceneAccess::Create(Runtime::scene(), std::move(name));
}

GameObject* GameObject::Create(std::string name, Transform* parent)
{
    // The scene is taken from the parent, which need not be in the running scene.
    Scene& scene = parent ? *parent->gameObject()->scene() : Runtime::scene();
    GameObject* go = detail::SceneAccess::Create(scene, std::move(name));
    if (parent)
        go->transform()->SetParent(parent, false);
    return go;
}

GameObject* GameObject::Find(std::string_view nameOrPath)
{
    bool fromRoot = !nameOrPath.empty() && nameOrPath.front() == '/';
    // "/a/b" becomes "a/b" with fromRoot set; a lone "/" leaves nothing to look for and finds
    // null.
    if (fromRoot)
        nameOrPath.remove_prefix(1);
    if (nameOrPath.empty())
        return nullptr;
    std::vector<std::string_view> parts = SplitPath(nameOrPath);
    for (GameObject* root : Runtime::scene().roots())
        if (GameObject* found = FindIn(*root, parts, fromRoot))
            return found;
    return nullptr;
}

bool GameObject::activeInHierarchy() const
{
    if (!m_scene->isLive())
        return false;
    // Starts at the object itself, so its own flag and every ancestor's must hold; one dying
    // ancestor is enough to make the answer false.
    for (const Transform* t = m_transform; t; t = t->parent())
    {
        const GameObject* go = t->gameObject();
        if (!go->m_activeSelf || go->m_dying)
            return false;
    }
    return true;
}

void GameObject::SetActive(bool active)
{
    if (m_activeSelf == active)
        return;
    // The hierarchy state follows the own flag only where the rest of the path is active.
    const Transform* parent = m_transform->parent();
    // Asks the parent rather than this object, whose own flag is about to change. If the path
    // above is inactive, flipping the flag has no effect on the hierarchy state and no tree call
    // follows.
    const bool pathActive = m_scene->isLive() && !m_dying && (!parent || parent->gameObject()->activeInHierarchy());
    // Set before the tree calls, so code they run reads the new state.
    m_activeSelf = active;
    if (!pathActive)
        return;
    if (active)
        detail::Lifecycle::ActivateTree(*this);
    else
        detail::Lifecycle::DeactivateTree(*this);
}

Component* GameObject::Attach(std::unique_ptr<Component> component, const detail::ComponentType* type)
{
    Component* raw = component.get();
    raw->m_gameObject = this;
    // A cloned component arrives with a null type argument and keeps the type it already carries.
    if (type)
        raw->m_type = type;
    m_components.push_back(std::move(component));
    // An object already asked to be destroyed passes the request on to a component that joins
    // late.
    if (m_destroyRequested)
        detail::Lifecycle::RequestDestroy(*raw);
    // Comes last, when the component is in the list and knows its owner, so its callbacks can use
    // both.
    if (auto* b = dynamic_cast<Behaviour*>(raw); b && activeInHierarchy())
        detail::Lifecycle::Awaken(*b);
    return raw;
}

RectTransform* GameObject::UseRectTransform()
{
    if (auto* rect = dynamic_cast<RectTransform*>(m_transform))
        return rect;
    std::unique_ptr<RectTransform> rect(new RectTransform());
    rect->m_type = &detail::ComponentTypeOf<RectTransform>();
    RectTransform* raw = rect.get();
    raw->SetLocalRotation(m_transform->localRotation());
    raw->SetLocalScale(m_transform->localScale());
    // Read before the swap, because ReplaceTransform destroys the old transform.
    Vector3 position = m_transform->localPosition();
    ReplaceTransform(std::move(rect));
    raw->SetLocalPosition(position);
    return raw;
}

void GameObject::ReplaceTransform(std::unique_ptr<Transform> transform)
{
    Transform* old = m_transform;
    // The old transform stays alive until the last assignment, which deletes it; links must be
    // moved off it before then.
    Transform* t = transform.get();
    t->m_gameObject = this;
    t->m_parent = old->m_parent;
    t->m_children = std::move(old->m_children);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    old->m_children.clear();
    for (Transform* child : t->m_children)
        child->m_parent = t;
    // Overwrites the parent's entry where it stands, which keeps the sibling order.
    if (old->m_parent)
        for (Transform*& sibling : old->m_parent->m_children)
            if (sibling == old)
                sibling = t;
    m_transform = t;
    m_components.front() = std::move(transform);
}

Component* GameObject::FindInChildren(bool includeInactive, Matcher match) const
{
    // An inactive object hides its own components. The walk still goes below it, but each
    // descendant then fails the same test.
    if (includeInactive || activeInHierarchy())
        for (const auto& c : m_components)
            if (match(c.get()))
                return c.get();
    for (std::size_t i = 0; i < m_transform->childCount(); ++i)
        if (Component* c = m_transform->GetChild(i)->gameObject()->FindInChildren(includeInactive, match))
            return c;
    return nullptr;
}

// Appends to out without clearing it, so the recursive calls share one list.
void GameObject::CollectInChildren(bool includeInactive, Matcher match, std::vector<Component*>& out) const
{
    if (includeInactive || activeInHierarchy())
        for (const auto& c : m_components)
            if (match(c.get()))
                out.push_back(c.get());
    for (std::size_t i = 0; i < m_transform->childCount(); ++i)
        m_transform->GetChild(i)->gameObject()->CollectInChildren(includeInactive, match, out);
}

void GameObject::DestroyNow()
{
    detail::Lifecycle::DestroyObject(*this);
}

void GameObject::OnDestroyRequested()
{
    detail::Lifecycle::RequestDestroy(*this);
}
} // namespace hk::engine
