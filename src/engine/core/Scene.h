#pragma once
// Owner of game objects. The running scene (Runtime::scene()) is live: its objects receive the
// life-cycle. A loaded template keeps its objects in a scene of its own that is not live, so
// they never wake, run or appear in GameObject::Find.

#include <memory>
#include <string>
#include <vector>

namespace hk::engine
{
class GameObject;
namespace detail
{
struct Lifecycle;
struct SceneAccess;
} // namespace detail

class Scene
{
public:
    explicit Scene(bool live);
    // Frees the objects that remain, without callbacks (the running scene is emptied by
    // Runtime::Reset or Runtime::Quit, which run them).
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    bool isLive() const { return m_live; }
    // Root objects in sibling order.
    const std::vector<GameObject*>& roots() const { return m_roots; }
    std::size_t objectCount() const { return m_objects.size(); }

private:
    friend class GameObject;
    friend class Transform;
    friend struct detail::Lifecycle;
    friend struct detail::SceneAccess;

    GameObject* Create(std::string name);
    // Moves `root` and its descendants from `from` into this scene, at the end of the roots.
    void TakeOver(Scene& from, GameObject& root);
    // Frees `go` and its descendants, already taken out of their parent.
    void Free(GameObject& go);
    // Takes `go` out of the object list (O(1): the last object fills its place).
    std::unique_ptr<GameObject> Release(GameObject& go);
    void AddRoot(GameObject& go, std::size_t index);
    void RemoveRoot(GameObject& go);

    std::vector<std::unique_ptr<GameObject>> m_objects;
    std::vector<GameObject*> m_roots;
    bool m_live;
};
} // namespace hk::engine
