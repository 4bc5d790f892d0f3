/*
 * Builds small hierarchies and checks how a transform's world and local placement, its parent, its
 * active state and its place among its siblings affect one another. Expected positions are worked
 * out by hand from one turned and scaled parent, which makes a wrong order of scale, rotation and
 * translation visible. Results are compared within a small tolerance, because they pass through
 * floating-point rotations.
 */
#include "EngineFixture.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace hk::test
{
namespace
{
using engine::GameObject;
using engine::Quaternion;
using engine::Runtime;
using engine::Transform;
using engine::Vector3;

// Compares each component on its own, so a failure names the axis, and `what` tells which check it
// belongs to.
void ExpectNear(Vector3 actual, Vector3 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// A parent at (10, 0, 0), turned 90 degrees about Z and scaled by 2: its local +X points to
// world +Y, and one local unit is two world units.
Transform* TurnedScaledParent()
{
    Transform* p = GameObject::Create("Parent")->transform();
    p->SetPosition({10, 0, 0});
    p->SetLocalEulerAngles({0, 0, 90});
    p->SetLocalScale({2, 2, 2});
    return p;
}

// Scale is applied first, then rotation, then translation, and each level of the hierarchy adds to
// the one above it.
TEST_F(EngineTest, WorldPositionGoesThroughTheParentsTranslationRotationAndScale)
{
    Transform* parent = TurnedScaledParent();
    Transform* child = GameObject::Create("Child", parent)->transform();
    child->SetLocalPosition({1, 0, 0});
    // (1, 0, 0) scaled by 2 is (2, 0, 0), turned by 90 degrees it is (0, 2, 0), and moved by the
    // parent it is (10, 2, 0).
    ExpectNear(child->position(), {10, 2, 0}, "child");
    ExpectNear(child->lossyScale(), {2, 2, 2}, "lossy scale");
    ExpectNear(child->eulerAngles(), {0, 0, 90}, "world rotation");

    Transform* grandchild = GameObject::Create("Grandchild", child)->transform();
    grandchild->SetLocalPosition({0, 1, 0});
    // The child adds no turn or scale of its own, so local +Y becomes world -X at double length:
    // (10, 2, 0) + (-2, 0, 0).
    ExpectNear(grandchild->position(), {8, 2, 0}, "grandchild");

    grandchild->SetPosition({0, 0, 0});
    // The way back: the offset from the child is (-10, -2, 0), turned by -90 degrees it is (-2,
    // 10, 0), and halved it is (-1, 5, 0).
    ExpectNear(grandchild->localPosition(), {-1, 5, 0}, "local from world");
    ExpectNear(parent->InverseTransformPoint(parent->TransformPoint({3, 4, 5})), {3, 4, 5}, "round trip");
}

// The same move is made with both values of the flag. Either the world placement stays and the
// local one is recomputed, or the other way round.
TEST_F(EngineTest, SetParentKeepsWorldOrLocalPlacementAsAsked)
{
    struct Case
    {
        bool worldPositionStays;
        Vector3 local;
        Vector3 world;
    };
    // Staying in the world, (5, 3, 1) - (10, 0, 0) = (-5, 3, 1) turns back to (3, 5, 1) and halves
    // to (1.5, 2.5, 0.5). Staying local, (5, 3, 1) doubles to (10, 6, 2), turns to (-6, 10, 2) and
    // moves to (4, 10, 2).
    const Case cases[] = {
        {true, {1.5f, 2.5f, 0.5f}, {5, 3, 1}},
        {false, {5, 3, 1}, {4, 10, 2}},
    };
    for (const auto& c : cases)
    {
        Runtime::Reset();
        Transform* parent = TurnedScaledParent();
        Transform* t = GameObject::Create("T")->transform();
        t->SetPosition({5, 3, 1});
        t->SetParent(parent, c.worldPositionStays);
        const char* what = c.worldPositionStays ? "world position stays" : "local position stays";
        EXPECT_EQ(t->parent(), parent);
        ExpectNear(t->localPosition(), c.local, what);
        ExpectNear(t->position(), c.world, what);
        if (c.worldPositionStays)
        {
            ExpectNear(t->lossyScale(), {1, 1, 1}, "world scale kept");
            // Tests the rotation by its effect on a vector, because a quaternion and its negative
            // describe the same rotation.
            ExpectNear(t->rotation() * Vector3{1, 0, 0}, {1, 0, 0}, "world rotation kept");
        }
        else
        {
            ExpectNear(t->localScale(), {1, 1, 1}, "local scale kept");
        }

        t->SetParent(nullptr, true);
        ExpectNear(t->position(), c.world, "back at the root, world kept");
        // An object that leaves its parent joins the end of the list of roots.
        EXPECT_EQ(Runtime::scene().roots().back(), t->gameObject());
    }
}

// An object may become a child neither of itself nor of its own descendant. Both attempts leave
// the hierarchy alone and log one error each.
TEST_F(EngineTest, SetParentRefusesCycles)
{
    Transform* a = GameObject::Create("A")->transform();
    Transform* b = GameObject::Create("B", a)->transform();
    b->SetParent(b);
    a->SetParent(b);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
}

TEST_F(EngineTest, MovingUnderAnInactiveParentDeactivatesAndBack)
{
    GameObject* hidden = GameObject::Create("Hidden");
    hidden->SetActive(false);
    GameObject* go = GameObject::Create("Go");
    go->AddComponent<Recorder>();
    // Drops the entries from creating Go, so that only the effects of the moves remain.
    TakeJournal();

    go->transform()->SetParent(hidden->transform());
    EXPECT_FALSE(go->activeInHierarchy());
    // A change of parent can switch an object off without SetActive being called on it. Exactly
    // one callback each way is expected, and no second Awake.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Go.OnDisable"}));
    go->transform()->SetParent(nullptr);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Go.OnEnable"}));
}

// Two children share the name A, so the lookup must go on to the next match when the first one
// does not lead to the rest of the path.
TEST_F(EngineTest, FindByRelativePathAndSiblingOrder)
{
    Transform* root = GameObject::Create("Root")->transform();
    Transform* a = GameObject::Create("A", root)->transform();
    Transform* b = GameObject::Create("B", root)->transform();
    Transform* twin = GameObject::Create("A", root)->transform();
    Transform* leaf = GameObject::Create("Leaf", twin)->transform();
    b->gameObject()->SetActive(false);
    Transform* underB = GameObject::Create("C", b)->transform();

    EXPECT_EQ(root->Find("A"), a);
    EXPECT_EQ(root->Find("A/Leaf"), leaf) << "the second A holds the rest of the path";
    EXPECT_EQ(root->Find("B/C"), underB) << "inactive objects are found by path";
    EXPECT_EQ(root->Find(""), root);
    EXPECT_EQ(root->Find("A/Missing"), nullptr);
    EXPECT_EQ(root->Find("Leaf"), nullptr) << "only direct paths";

    EXPECT_EQ(root->childCount(), 3u);
    // An index past the end gives null.
    EXPECT_EQ(root->GetChild(3), nullptr);
    EXPECT_EQ(b->GetSiblingIndex(), 1);
    // The order goes from A, B, twin to B, A, twin, then with SetAsLastSibling to A, twin, B, and
    // with a's index set to 1 to twin, A, B.
    b->SetAsFirstSibling();
    EXPECT_EQ(root->GetChild(0), b);
    EXPECT_EQ(a->GetSiblingIndex(), 1);
    b->SetAsLastSibling();
    EXPECT_EQ(root->GetChild(2), b);
    a->SetSiblingIndex(1);
    EXPECT_EQ(root->GetChild(0), twin);
    EXPECT_EQ(root->GetChild(1), a);

    Transform* second = GameObject::Create("Second")->transform();
    // Roots count as siblings of one another: Root has index 0 and Second index 1.
    EXPECT_EQ(second->GetSiblingIndex(), 1);
    second->SetAsFirstSibling();
    EXPECT_EQ(Runtime::scene().roots().front(), second->gameObject());
    EXPECT_EQ(leaf->root(), root);
    EXPECT_TRUE(leaf->IsChildOf(root));
    EXPECT_FALSE(root->IsChildOf(leaf));
}

// Angles read back may differ from those put in, since several triples describe one rotation. The
// test therefore compares what both rotations do to a vector.
TEST_F(EngineTest, EulerAnglesRoundTrip)
{
    const Vector3 cases[] = {{0, 0, 0}, {0, 0, 90}, {30, 45, 60}, {10, 200, 350}, {0, 270, 0}};
    for (Vector3 e : cases)
    {
        Quaternion q = Quaternion::Euler(e);
        Quaternion back = Quaternion::Euler(q.eulerAngles());
        // No component is zero, so the vector lies on none of the coordinate axes, where a turn
        // about that axis would go unnoticed.
        Vector3 v{0.3f, -1.2f, 2.0f};
        ExpectNear(back * v, q * v, "same rotation after the round trip");
    }
    // These three fix the direction of positive turns, which the round trip cannot: a sign
    // reversed in both conversions would cancel out there.
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3{1, 0, 0}, {0, 1, 0}, "z turns x to y");
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3{0, 0, 1}, {1, 0, 0}, "y turns z to x");
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3{0, 1, 0}, {0, 0, 1}, "x turns y to z");
}
} // namespace
} // namespace hk::test
