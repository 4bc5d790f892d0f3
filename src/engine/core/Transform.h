#pragma once
// Position, rotation and scale of a game object relative to its parent, and the hierarchy
// itself: parent, children in sibling order, lookup by relative path. World values are computed
// through the parents' full transforms (translation, rotation and scale).

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace hk::engine
{
class Transform : public Component
{
public:
    ~Transform() override;

    Transform* parent() const { return m_parent; }
    // Moves the object under `parent` (null: to the scene root), as its last child. With
    // `worldPositionStays` the world position, rotation and scale are kept, otherwise the local
    // ones. A parent inside this object's own subtree, or in another scene, is refused with an
    // error. Moving under an inactive parent deactivates the object, and back.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    bool IsChildOf(const Transform* ancestor) const;

    std::size_t childCount() const { return m_children.size(); }
    // Null when `index` is out of range.
    Transform* GetChild(std::size_t index) const;
    // The descendant at `path`, names separated by "/", inactive ones included; "" is this.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(INT32_MAX); }

    virtual Vector3 localPosition() const { return m_localPosition; }
    virtual void SetLocalPosition(Vector3 position) { m_localPosition = position; }
    Quaternion localRotation() const { return m_localRotation; }
    void SetLocalRotation(Quaternion rotation) { m_localRotation = rotation; }
    Vector3 localEulerAngles() const { return m_localRotation.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { m_localRotation = Quaternion::Euler(degrees); }
    Vector3 localScale() const { return m_localScale; }
    void SetLocalScale(Vector3 scale) { m_localScale = scale; }

    Vector3 position() const;
    void SetPosition(Vector3 position);
    Quaternion rotation() const;
    void SetRotation(Quaternion rotation);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    // The world scale as far as one vector can say it (exact without skew).
    Vector3 lossyScale() const;

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint(p); }

    std::unique_ptr<Component> Clone() const override;

protected:
    Transform() = default;
    // A copy has the local placement only; Instantiate rebuilds the hierarchy.
    Transform(const Transform& other);

private:
    friend class GameObject;
    friend class Scene;
    friend struct detail::Lifecycle;

    void Detach();
    void AttachTo(Transform* parent, std::size_t index);

    Vector3 m_localPosition;
    Quaternion m_localRotation;
    Vector3 m_localScale = Vector3::one();
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
};
} // namespace hk::engine
