/*
 * Checks the arithmetic that ties anchors, pivot, size delta and offsets to a rectangle's local
 * and world position. The tests start from one panel of known size and place, hang a child
 * rectangle on it, and compare results worked out by hand. Anchors and pivot are in the middle
 * until a test sets them, and the expected numbers depend on that. Values read back from the
 * layout are compared exactly, while those that pass through the transform get a small tolerance.
 */
#include "EngineFixture.h"
#include "engine/core/RectTransform.h"

namespace hk::test
{
namespace
{
using engine::GameObject;
using engine::Rect;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

// Adding the RectTransform replaces the object's plain transform, so callers should keep the
// returned pointer. A null parent puts the object at the root.
RectTransform* MakeRect(const char* name, engine::Transform* parent = nullptr)
{
    return GameObject::Create(name, parent)->AddComponent<RectTransform>();
}

// A 200 x 100 panel centred on its pivot, at world (1000, 500).
RectTransform* Panel()
{
    // With the pivot in the middle, the rectangle runs from -100 to 100 across and from -50 to 50
    // up, so its upper right corner is at (100, 50) in local units.
    RectTransform* panel = MakeRect("Panel");
    panel->SetSizeDelta({200, 100});
    panel->SetPosition({1000, 500, 0});
    return panel;
}

// The tolerance absorbs float rounding from rotation and from sums of large world coordinates. The
// label tells apart failures that would otherwise all point into this helper.
void ExpectNear(Vector3 actual, Vector3 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

TEST_F(EngineTest, StretchedRectFollowsItsParentMinusItsOffsets)
{
    RectTransform* panel = Panel();
    EXPECT_EQ(panel->rect(), (Rect{-100, -50, 200, 100}));

    RectTransform* fill = MakeRect("Fill", panel);
    fill->SetAnchorMin({0, 0});
    fill->SetAnchorMax({1, 1});
    // With anchors on opposite corners, the size delta is added to the parent's size: 200 - 20 =
    // 180 and 100 - 10 = 90. The pivot is central, so the loss is shared evenly, giving offsets of
    // 10 and 5 at each edge.
    fill->SetSizeDelta({-20, -10});
    EXPECT_EQ(fill->rect(), (Rect{-90, -45, 180, 90}));
    EXPECT_EQ(fill->offsetMin(), (Vector2{10, 5}));
    EXPECT_EQ(fill->offsetMax(), (Vector2{-10, -5}));
    ExpectNear(fill->localPosition(), {0, 0, 0}, "centred");

    // Unequal offsets also move the rectangle. The width is 200 - 10 - 30 = 160 and the height 100
    // - 20 - 40 = 40. The anchored position is the mean of the two offsets: (10 - 30) / 2 = -10
    // and (20 - 40) / 2 = -10.
    fill->SetOffsetMin({10, 20});
    fill->SetOffsetMax({-30, -40});
    EXPECT_EQ(fill->offsetMin(), (Vector2{10, 20}));
    EXPECT_EQ(fill->offsetMax(), (Vector2{-30, -40}));
    EXPECT_EQ(fill->sizeDelta(), (Vector2{-40, -60}));
    EXPECT_EQ(fill->anchoredPosition(), (Vector2{-10, -10}));
    EXPECT_EQ(fill->rect().size(), (Vector2{160, 40}));
}

TEST_F(EngineTest, AnchoredCornerRectHasTheRightWorldCorners)
{
    RectTransform* panel = Panel();
    RectTransform* badge = MakeRect("Badge", panel);
    badge->SetAnchorMin({1, 1});
    badge->SetAnchorMax({1, 1});
    // Makes the badge's own upper right corner its position. It lies (-5, -5) from the panel's
    // corner at (100, 50), hence (95, 45).
    badge->SetPivot({1, 1});
    badge->SetSizeDelta({40, 20});
    badge->SetAnchoredPosition({-5, -5});
    ExpectNear(badge->localPosition(), {95, 45, 0}, "local position from the anchors");

    // Corners are written clockwise from the lower left, so the array needs room for four. The
    // upper right is 1000 + 95 and 500 + 45, and the others follow by taking off 40 and 20.
    Vector3 corners[4];
    badge->GetWorldCorners(corners);
    ExpectNear(corners[0], {1055, 525, 0}, "lower left");
    ExpectNear(corners[1], {1055, 545, 0}, "upper left");
    ExpectNear(corners[2], {1095, 545, 0}, "upper right");
    ExpectNear(corners[3], {1095, 525, 0}, "lower right");

    // In panel units the badge spans (55, 25) to (95, 45). The turn and scale take these to (950,
    // 610) and (910, 690), so "lower left" names a corner in the badge's own axes, not on screen.
    panel->SetLocalScale({2, 2, 1});
    panel->SetLocalEulerAngles({0, 0, 90});
    badge->GetWorldCorners(corners);
    // Local (x, y) becomes world (-2y, 2x) around the panel's position.
    ExpectNear(corners[0], {1000 - 2 * 25, 500 + 2 * 55, 0}, "lower left, turned and scaled");
    ExpectNear(corners[2], {1000 - 2 * 45, 500 + 2 * 95, 0}, "upper right, turned and scaled");

    panel->SetLocalScale({1, 1, 1});
    panel->SetLocalEulerAngles({0, 0, 0});
    // The panel's corner moves to (200, 100), and the unchanged offset of -5 then gives (195, 95).
    panel->SetSizeDelta({400, 200});
    ExpectNear(badge->localPosition(), {195, 95, 0}, "the badge moves with its parent's corner");
    EXPECT_EQ(badge->anchoredPosition(), (Vector2{-5, -5}));
}

TEST_F(EngineTest, ReparentingARectKeepsWorldOrAnchoredPosition)
{
    for (bool stays : {true, false})
    {
        // Gives the second pass a fresh runtime, so the panel and item of the first pass are gone.
        engine::Runtime::Reset();
        RectTransform* panel = Panel();
        RectTransform* item = MakeRect("Item");
        item->SetAnchoredPosition({50, 60});
        ExpectNear(item->position(), {50, 60, 0}, "at the root the anchored position is the position");
        item->SetParent(panel, stays);
        if (stays)
        {
            ExpectNear(item->position(), {50, 60, 0}, "world kept");
            // The stored anchored position is rewritten to hold the world position: 50 - 1000 =
            // -950 and 60 - 500 = -440.
            EXPECT_EQ(item->anchoredPosition(), (Vector2{-950, -440}));
        }
        else
        {
            EXPECT_EQ(item->anchoredPosition(), (Vector2{50, 60}));
            ExpectNear(item->position(), {1050, 560, 0}, "anchored position kept");
        }
    }
}
} // namespace
} // namespace hk::test
