/*
 * Keeps the transform tree and converts between local and world space. Only local position,
 * rotation and scale are stored; world values are computed on each call by walking up the parents,
 * so moving a parent needs no update of its children. A transform is listed either in its parent's
 * m_children or, without a parent, through its object in the scene's roots. Detach and AttachTo
 * switch between the two, and SetParent and SetSiblingIndex call them in that order.
 */
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/detail/Lifecycle.h"

#include <algorithm>

namespace hk::engine
{
namespace
{
// Resolves one name per level and recurses with the rest: "a/b" looks for a child "a", then for
// "b" below it. An empty path means `from` itself, so "a/" finds the same transform as "a".
Transform* FindPath(const Transform& from, std::string_view path)
{
    if (path.empty())
        return const_cast<Transform*>(&from);
    std::size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (std::size_t i = 0; i < from.childCount(); ++i)
    {
        Transform* child = from.GetChild(i);
        if (child->gameObject()->name() != head)
            continue;
        if (slash == std::string_view::npos)
            return child;
        // Siblings may share a name: the first whose subtree holds the rest wins.
        if (Transform* found = FindPath(*child, rest))
            return found;
    }
    return nullptr;
}
} // namespace

// Parent and child links are not taken from `other`; the copy has to be attached separately.
Transform::Transform(const Transform& other)
    : Component(other), m_localPosition(other.m_localPosition), m_localRotation(other.m_localRotation),
      m_localScale(other.m_localScale)
{
}

Transform::~Transform() = default;

std::unique_ptr<Component> Transform::Clone() const
{
    return std::unique_ptr<Component>(new Transform(*this));
}

Transform* Transform::root() const
{
    const Transform* t = this;
    while (t->m_parent)
        t = t->m_parent;
    return const_cast<Transform*>(t);
}

// A transform counts as a child of itself. SetParent relies on this to refuse a transform as its
// own parent.
bool Transform::IsChildOf(const Transform* ancestor) const
{
    for (const Transform* t = this; t; t = t->m_parent)
        if (t == ancestor)
            return true;
    return false;
}

Transform* Transform::GetChild(std::size_t index) const
{
    return index < m_children.size() ? m_children[index] : nullptr;
}

Transform* Transform::Find(std::string_view path) const
{
    return FindPath(*this, path);
}

int Transform::GetSiblingIndex() const
{
    if (m_parent)
    {
        auto it = std::find(m_parent->m_children.begin(), m_parent->m_children.end(), this);
        return static_cast<int>(it - m_parent->m_children.begin());
    }
    const auto& roots = gameObject()->scene()->roots();
    auto it = std::find(roots.begin(), roots.end(), gameObject());
    return static_cast<int>(it - roots.begin());
}

// The index applies to the list without this transform. Moving B to 2 in A, B, C, D first leaves
// A, C, D and then gives A, C, B, D. Negative values mean first, and values past the end mean
// last.
void Transform::SetSiblingIndex(int index)
{
    // Saved because Detach clears m_parent.
    Transform* parent = m_parent;
    Detach();
    AttachTo(parent, static_cast<std::size_t>(std::max(index, 0)));
}

void Transform::Detach()
{
    if (m_parent)
    {
        auto& siblings = m_parent->m_children;
        // Searching from the back finds the last child at once, which suits removing children last
        // to first.
        auto it = std::find(siblings.rbegin(), siblings.rend(), this);
        if (it != siblings.rend())
            siblings.erase(std::next(it).base());
        m_parent = nullptr;
    }
    else
        gameObject()->scene()->RemoveRoot(*gameObject());
}

// The transform must be detached first, or it would be listed in two places. An index past the end
// appends.
void Transform::AttachTo(Transform* parent, std::size_t index)
{
    m_parent = parent;
    if (parent)
    {
        auto& siblings = parent->m_children;
        siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min(index, siblings.size())), this);
    }
    else
        gameObject()->scene()->AddRoot(*gameObject(), index);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    GameObject* go = gameObject();
    if (parent == m_parent)
        return;
    // A cycle would make every walk up the parents, such as root() or rotation(), run forever.
    if (parent && parent->IsChildOf(this))
    {
        Debug::LogError("Cannot set the parent of '" + name() + "' to '" + parent->name() +
                        "': it would become its own ancestor");
        return;
    }
    if (parent && parent->gameObject()->scene() != go->scene())
    {
        Debug::LogError("Cannot set the parent of '" + name() + "' to '" + parent->name() +
                        "': they belong to different scenes");
        return;
    }
    // Activity and world pose depend on the parents, so they are read before the move changes
    // them.
    const bool wasActive = go->activeInHierarchy();
    const Vector3 worldPosition = position();
    const Quaternion worldRotation = rotation();
    const Vector3 worldScale = lossyScale();

    Detach();
    // SIZE_MAX is clamped to the list's size, which makes the transform the last sibling.
    AttachTo(parent, SIZE_MAX);

    if (worldPositionStays)
    {
        SetRotation(worldRotation);
        if (parent)
        {
            Vector3 parentScale = parent->lossyScale();
            // A world scale of 2 under a parent scale of 4 gives a local scale of 0.5. Where the
            // parent's scale is 0 no local value could restore the world scale, so it is used
            // unchanged instead of dividing by zero.
            auto divide = [](float a, float b) { return b != 0.0f ? a / b : a; };
            m_localScale = {divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
                            divide(worldScale.z, parentScale.z)};
        }
        else
            m_localScale = worldScale;
        SetPosition(worldPosition);
    }

    // Moving under an inactive parent, or out from under one, can change the object's effective
    // state. The life-cycle runs only if it did, and after the pose is restored, so callbacks see
    // the final transform.
    const bool nowActive = go->activeInHierarchy();
    if (wasActive != nowActive)
    {
        if (nowActive)
            detail::Lifecycle::ActivateTree(*go);
        else
            detail::Lifecycle::DeactivateTree(*go);
    }
}

Matrix4x4 Transform::localToWorldMatrix() const
{
    Matrix4x4 local = Matrix4x4::TRS(localPosition(), m_localRotation, m_localScale);
    // The local matrix is applied first and the parent's after it, up to the root, so the cost
    // grows with depth.
    return m_parent ? m_parent->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const
{
    // Only the parents' matrix matters here; a transform's own rotation and scale do not move its
    // origin.
    return m_parent ? m_parent->localToWorldMatrix().MultiplyPoint(localPosition()) : localPosition();
}

void Transform::SetPosition(Vector3 position)
{
    SetLocalPosition(m_parent ? m_parent->worldToLocalMatrix().MultiplyPoint(position) : position);
}

Quaternion Transform::rotation() const
{
    return m_parent ? m_parent->rotation() * m_localRotation : m_localRotation;
}

void Transform::SetRotation(Quaternion rotation)
{
    // Solves world = parent * local for the local rotation, hence the inverse on the left.
    m_localRotation = m_parent ? Quaternion::Inverse(m_parent->rotation()) * rotation : rotation;
}

Vector3 Transform::lossyScale() const
{
    // Undo the world rotation; what is left on the diagonal is the scale.
    Matrix4x4 unrotated = Matrix4x4::TRS({}, Quaternion::Inverse(rotation()), Vector3::one()) * localToWorldMatrix();
    // For a child turned 90 degrees about z under a parent scaled (2, 1, 1), this gives (1, 2, 1):
    // the child's y axis lies along the stretched direction. At other angles unequal parent scales
    // also cause skew, which sits off the diagonal and is dropped, so the result is then
    // approximate.
    return {unrotated.m[0][0], unrotated.m[1][1], unrotated.m[2][2]};
}
} // namespace hk::engine
