/*
 * Pins down how game objects, components and the references to them behave from creation to
 * destruction, lookup and copying. The tests build small hierarchies, let frames pass where
 * destruction or callbacks are deferred, and then read the outcome through Ref handles, which turn
 * null when their target dies. Raw pointers serve for objects still alive, because they give no
 * sign of destruction. Failures that the engine swallows are checked through the fixture's log.
 * Linker must be registered before the copying test, since its field list tells the engine which
 * references to carry over.
 */
#include "EngineFixture.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

#include <memory>

namespace hk::test
{
namespace
{
using engine::Behaviour;
using engine::Component;
using engine::ComponentRegistry;
using engine::Field;
using engine::GameObject;
using engine::MissingReferenceError;
using engine::Object;
using engine::Ref;
using engine::Runtime;
using engine::Transform;
using engine::Vector3;

// Adds nothing to Behaviour, so it stands for any component in tests of lifetime and lookup. It is
// copied by Instantiate without being registered, in contrast to NotCopyable.
class Plain : public Behaviour
{
};

// Holds references that Instantiate must point at the copies.
class Linker : public Behaviour
{
public:
    Ref<GameObject> target;
    Ref<Transform> outside;
    std::vector<Ref<Transform>> chain;
    int value = 0;
    bool targetReadyInAwake = false;

    // Becomes true only if target is already set and lies below this component's own transform. In
    // a copy this fails both when Awake runs too early and when target still points into the
    // original hierarchy.
    void Awake() override { targetReadyInAwake = target && target->transform()->IsChildOf(transform()); }
};

// The field list leaves out targetReadyInAwake on purpose of the check: a true flag on a copy can
// then only come from the copy's own Awake, not from a carried-over value.
void RegisterLinker()
{
    ComponentRegistry::Register<Linker>("TestLinker", {
                                                          Field("target", &Linker::target),
                                                          Field("outside", &Linker::outside),
                                                          Field("chain", &Linker::chain),
                                                          Field("value", &Linker::value),
                                                      });
}

// The unique_ptr member deletes the implicit copy constructor, which is what makes Instantiate
// leave this component out.
class NotCopyable : public Behaviour
{
public:
    std::unique_ptr<int> state = std::make_unique<int>(1);
};

TEST_F(EngineTest, RefReadsNullOnceItsObjectIsDestroyed)
{
    Ref<GameObject> empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty == nullptr);

    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    // Held as the base type so that As can be tried in both directions: it gives a set reference
    // for the real type, Transform, and an empty one for Behaviour, which a transform is not.
    Ref<Component> transform(a->transform());
    Ref<GameObject> ra(a);
    Ref<GameObject> rb(b);
    EXPECT_TRUE(ra);
    EXPECT_EQ(ra.Get(), a);
    EXPECT_FALSE(ra == rb);
    EXPECT_TRUE(transform.As<Transform>());
    EXPECT_FALSE(transform.As<Behaviour>());

    Object::DestroyImmediate(a);
    Object::DestroyImmediate(b);
    EXPECT_FALSE(ra);
    EXPECT_TRUE(ra == nullptr);
    EXPECT_EQ(ra.Get(), nullptr);
    EXPECT_FALSE(transform) << "the transform went with its object";
    // Equality goes by what the references read as now, not by what they once pointed at. The same
    // pair compared unequal while both objects lived, so references to dead objects can't serve as
    // distinct keys.
    EXPECT_TRUE(ra == rb) << "two destroyed objects both read as null";
    EXPECT_THROW((void)ra->name(), MissingReferenceError);
}

// Update goes through the arrow operator of a dead reference, which throws MissingReferenceError
// before SetActive is reached.
class ReachesThroughDeadRef : public Behaviour
{
public:
    Ref<GameObject> gone;
    void Update() override { gone->SetActive(false); }
};

TEST_F(EngineTest, ReachingThroughADeadRefInACallbackIsLogged)
{
    auto* r = GameObject::Create("R")->AddComponent<ReachesThroughDeadRef>();
    GameObject* gone = GameObject::Create("Gone");
    r->gone = gone;
    Object::DestroyImmediate(gone);
    Frames(2);
    // One exception for each of the two frames: the throw is caught around the callback, and the
    // behaviour stays enabled and runs again in the next frame.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 2u);
    EXPECT_TRUE(log.Contains("destroyed"));
}

TEST_F(EngineTest, DestroyingAnObjectTakesItsChildrenAndComponents)
{
    GameObject* root = GameObject::Create("Root");
    GameObject* child = GameObject::Create("Child", root->transform());
    Ref<GameObject> rchild(child);
    Ref<Plain> rcomp(child->AddComponent<Plain>());
    Ref<GameObject> rroot(root);

    Object::Destroy(root);
    // A second request for an object already waiting to be destroyed must be harmless. Destroy
    // only queues the work, so the whole tree still reads as alive until the frame below has run.
    Object::Destroy(root);
    EXPECT_TRUE(rroot && rchild && rcomp);
    Frames(1);
    EXPECT_FALSE(rroot || rchild || rcomp);
    EXPECT_EQ(Runtime::scene().objectCount(), 0u);
    EXPECT_TRUE(Runtime::scene().roots().empty());
}

TEST_F(EngineTest, DestroyingAComponentLeavesItsObjectAndTransformsAreRefused)
{
    GameObject* go = GameObject::Create("Go");
    Ref<Plain> plain(go->AddComponent<Plain>());
    Object::Destroy(plain.Get());
    Frames(1);
    EXPECT_FALSE(plain);
    // The component left over is the transform, which counts as a component of its object.
    EXPECT_EQ(go->components().size(), 1u);

    // A game object can't exist without its transform, so both the deferred and the immediate call
    // are refused, with one logged error each, hence the count of 2.
    Object::Destroy(go->transform());
    Object::DestroyImmediate(go->transform());
    Frames(1);
    EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
    EXPECT_TRUE(go->transform());
}

TEST_F(EngineTest, DelayedDestroyHappensAtTheEndOfTheFrameItFallsDueIn)
{
    Ref<GameObject> go(GameObject::Create("Timed"));
    // The delay must outlast two frames but not three, so the expectations hold for a default
    // frame step from about 0.017 s to just under 0.025 s. With 0.02 s the clock reads 0.04 after
    // two frames and 0.06 after three.
    Object::Destroy(go.Get(), 0.05f);
    Frames(2);
    EXPECT_TRUE(go);
    Frames(1);
    EXPECT_FALSE(go);
}

TEST_F(EngineTest, FindLooksUpActiveObjectsByNameOrPath)
{
    GameObject* canvas = GameObject::Create("Canvas");
    GameObject* top = GameObject::Create("TopPanel", canvas->transform());
    GameObject* button = GameObject::Create("Button", top->transform());
    GameObject* other = GameObject::Create("Other");
    GameObject::Create("Button", other->transform());
    // Hides the second Button through its parent, although that Button itself was never switched
    // off. The query "Button" therefore has one match left, and "Other/Button" has none.
    other->SetActive(false);

    // A path without a leading slash may start at any depth, so "TopPanel/Button" matches. A
    // leading slash ties the first name to a root, so "/TopPanel" fails. Each further name must be
    // a direct child, which is why "Canvas/Button" fails although the button is a grandchild.
    const struct
    {
        const char* query;
        GameObject* expected;
    } cases[] = {
        {"Canvas", canvas},
        {"TopPanel", top},
        {"Canvas/TopPanel", top},
        {"TopPanel/Button", button},
        {"/Canvas/TopPanel", top},
        {"/TopPanel", nullptr},
        {"Button", button},
        {"Other/Button", nullptr},
        {"Other", nullptr},
        {"Missing", nullptr},
        {"", nullptr},
        {"Canvas/Button", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameObject::Find(c.query), c.expected) << "Find(\"" << c.query << "\")";
}

TEST_F(EngineTest, ComponentLookupsSearchObjectAndChildren)
{
    GameObject* root = GameObject::Create("Root");
    GameObject* child = GameObject::Create("Child", root->transform());
    GameObject* hidden = GameObject::Create("Hidden", root->transform());
    hidden->SetActive(false);
    Plain* onRoot = root->AddComponent<Plain>();
    Plain* second = root->AddComponent<Plain>();
    Linker* onChild = child->AddComponent<Linker>();
    Linker* onHidden = hidden->AddComponent<Linker>();

    EXPECT_EQ(root->GetComponent<Transform>(), root->transform());
    EXPECT_EQ(root->GetComponent<Plain>(), onRoot);
    EXPECT_EQ(root->GetComponents<Plain>(), (std::vector<Plain*>{onRoot, second}));
    // Asking for a base type finds the derived components. The transform isn't a Behaviour, so
    // just the two Plain components count.
    EXPECT_EQ(root->GetComponents<Behaviour>().size(), 2u);
    EXPECT_EQ(onRoot->GetComponent<Transform>(), root->transform());
    EXPECT_EQ(root->GetComponent<Linker>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Linker>(), onChild);
    EXPECT_EQ(root->GetComponentsInChildren<Linker>(), (std::vector<Linker*>{onChild}));
    EXPECT_EQ(root->GetComponentsInChildren<Linker>(true), (std::vector<Linker*>{onChild, onHidden}));
    // Being inactive excludes even the object the search starts from, unless the caller passes
    // true to include inactive ones.
    EXPECT_EQ(hidden->GetComponentInChildren<Linker>(), nullptr);
    EXPECT_EQ(hidden->GetComponentInChildren<Linker>(true), onHidden);
}

TEST_F(EngineTest, InstantiateCopiesTheHierarchyAndPointsInnerReferencesAtTheCopies)
{
    RegisterLinker();
    GameObject* outside = GameObject::Create("Outside");
    GameObject* original = GameObject::Create("Original");
    original->transform()->SetLocalPosition({1, 2, 3});
    GameObject* inner = GameObject::Create("Inner", original->transform());
    GameObject* deep = GameObject::Create("Deep", inner->transform());
    deep->SetActive(false);
    Linker* link = original->AddComponent<Linker>();
    link->target = inner;
    link->outside = outside->transform();
    // Mixes the three cases a copied list must handle: a child, an inactive grandchild and a
    // transform outside the hierarchy. The first two must be replaced by their copies and the last
    // kept as it is.
    link->chain = {inner->transform(), deep->transform(), outside->transform()};
    link->value = 42;
    // Disabled after the component was added, so the copy must take over the disabled state. Its
    // Awake still has to run, as the flag checked below shows.
    link->SetEnabled(false);

    GameObject* copy = Object::Instantiate(*original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Original(Clone)");
    EXPECT_EQ(copy->transform()->position(), (Vector3{1, 2, 3}));
    Transform* copyInner = copy->transform()->Find("Inner");
    Transform* copyDeep = copy->transform()->Find("Inner/Deep");
    ASSERT_TRUE(copyInner && copyDeep);
    EXPECT_NE(copyInner, inner->transform());
    EXPECT_FALSE(copyDeep->gameObject()->activeSelf());

    auto* copyLink = copy->GetComponent<Linker>();
    ASSERT_NE(copyLink, nullptr);
    EXPECT_EQ(copyLink->value, 42);
    EXPECT_FALSE(copyLink->enabled());
    EXPECT_EQ(copyLink->target.Get(), copyInner->gameObject());
    EXPECT_TRUE(copyLink->targetReadyInAwake) << "Awake runs once the copy is complete";
    EXPECT_EQ(copyLink->outside.Get(), outside->transform());
    EXPECT_EQ(copyLink->chain, (std::vector<Ref<Transform>>{copyInner, copyDeep, outside->transform()}));
    EXPECT_EQ(link->target.Get(), inner) << "the original is untouched";

    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->SetPosition({10, 0, 0});
    GameObject* placed = Object::Instantiate(*original, parent->transform());
    // Without the third argument the local position is kept under the new parent, so x becomes 10
    // + 1 = 11 in the world. With true, the world position stays at (1, 2, 3) instead.
    EXPECT_EQ(placed->transform()->localPosition(), (Vector3{1, 2, 3}));
    EXPECT_EQ(placed->transform()->position(), (Vector3{11, 2, 3}));
    GameObject* kept = Object::Instantiate(*original, parent->transform(), true);
    EXPECT_EQ(kept->transform()->position(), (Vector3{1, 2, 3}));

    // Copying a component copies the whole object it sits on and returns the matching component of
    // that copy.
    Linker* fromComponent = Object::Instantiate(*link);
    ASSERT_NE(fromComponent, nullptr);
    EXPECT_NE(fromComponent, link);
    EXPECT_EQ(fromComponent->gameObject()->name(), "Original(Clone)");
}

TEST_F(EngineTest, InstantiateSkipsAComponentThatCannotBeCopied)
{
    GameObject* original = GameObject::Create("Original");
    original->AddComponent<NotCopyable>();
    original->AddComponent<Plain>();
    GameObject* copy = Object::Instantiate(*original);
    EXPECT_EQ(copy->GetComponent<NotCopyable>(), nullptr);
    EXPECT_NE(copy->GetComponent<Plain>(), nullptr);
    // The copy goes ahead without the component, so the log is where the loss shows.
    EXPECT_TRUE(log.Contains("was not copied"));
}

TEST_F(EngineTest, AddingARectTransformConvertsTheTransformInPlace)
{
    GameObject* parent = GameObject::Create("Parent");
    GameObject* go = GameObject::Create("Go", parent->transform());
    GameObject* child = GameObject::Create("Child", go->transform());
    go->transform()->SetLocalPosition({5, 6, 7});
    // Watches the plain transform, which is destroyed and replaced. Any raw pointer to it dangles
    // after the next call, so code must fetch transform() again.
    Ref<Transform> old(go->transform());

    engine::RectTransform* rect = go->AddComponent<engine::RectTransform>();
    EXPECT_EQ(go->transform(), rect);
    // Asking a second time returns the existing RectTransform and replaces nothing, so this
    // pointer stays valid.
    EXPECT_EQ(go->AddComponent<engine::RectTransform>(), rect);
    EXPECT_FALSE(old);
    // The replacement must take over the links in both directions: its parent, its place in the
    // parent's child list, and the parent link of its own child.
    EXPECT_EQ(rect->parent(), parent->transform());
    EXPECT_EQ(parent->transform()->GetChild(0), rect);
    EXPECT_EQ(child->transform()->parent(), rect);
    EXPECT_EQ(rect->localPosition(), (Vector3{5, 6, 7}));
}
} // namespace
} // namespace hk::test
