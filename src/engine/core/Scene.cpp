/*
 * Owns game objects through m_objects, where order means nothing and each object's m_sceneIndex is
 * its slot, while m_roots holds plain pointers to the parentless ones in sibling order. Create and
 * TakeOver add to both lists. Release touches m_objects alone, so an object has to be out of
 * m_roots or its parent's child list before it is freed.
 */
#include "engine/core/Scene.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

#include <algorithm>

namespace hk::engine
{
Scene::Scene(bool live) : m_live(live) {}

Scene::~Scene()
{
    m_roots.clear();
    m_objects.clear();
}

GameObject* Scene::Create(std::string name)
{
    std::unique_ptr<GameObject> go(new GameObject(std::move(name), *this));
    GameObject* raw = go.get();
    raw->m_sceneIndex = m_objects.size();
    m_objects.push_back(std::move(go));
    m_roots.push_back(raw);
    return raw;
}

void Scene::TakeOver(Scene& from, GameObject& root)
{
    from.RemoveRoot(root);
    // An explicit stack walks the tree. Only ownership moves: the objects keep their addresses, so
    // pointers to them and the parent links stay valid.
    std::vector<GameObject*> pending{&root};
    while (!pending.empty())
    {
        GameObject* go = pending.back();
        pending.pop_back();
        Transform* t = go->transform();
        for (std::size_t i = 0; i < t->childCount(); ++i)
            pending.push_back(t->GetChild(i)->gameObject());

        std::unique_ptr<GameObject> owned = from.Release(*go);

        go->m_scene = this;
        go->m_sceneIndex = m_objects.size();
        m_objects.push_back(std::move(owned));
    }
    m_roots.push_back(&root);
}

void Scene::Free(GameObject& go)
{
    Transform* t = go.transform();
    // Children first, from the back, so that no freed object is reached again.
    while (t->childCount() != 0)
    {
        GameObject* child = t->m_children.back()->gameObject();
        t->m_children.pop_back();
        Free(*child);
    }
    Release(go).reset();
}

std::unique_ptr<GameObject> Scene::Release(GameObject& go)
{
    std::size_t index = go.m_sceneIndex;
    std::unique_ptr<GameObject> owned = std::move(m_objects[index]);
    // Releasing slot 1 of 4 moves the object of slot 3 into slot 1 and sets its index to 1. When
    // `go` is itself the last, its slot is already empty and must not be dereferenced.
    if (index + 1 != m_objects.size())
    {
        m_objects[index] = std::move(m_objects.back());
        m_objects[index]->m_sceneIndex = index;
    }
    m_objects.pop_back();
    return owned;
}

void Scene::AddRoot(GameObject& go, std::size_t index)
{
    m_roots.insert(m_roots.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_roots.size())), &go);
}

void Scene::RemoveRoot(GameObject& go)
{
    // From the back: the scene is emptied last root first.
    auto it = std::find(m_roots.rbegin(), m_roots.rend(), &go);
    // A reverse iterator's base() lies one element further on, hence the std::next before erasing.
    // An object that is not a root is ignored.
    if (it != m_roots.rend())
        m_roots.erase(std::next(it).base());
}
} // namespace hk::engine
