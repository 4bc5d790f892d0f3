/*
 * Turns the frame's input into pointer, drag, selection and submit events. Process handles either
 * the fingers or the mouse, then the submit key; each pointer is cast over the scene and its
 * topmost hit goes through hover, press, release and drag, which reach the handlers through
 * ExecuteEvents. One static state holds a record per pointer id and the selected object, so a
 * press in one frame can be matched with a drag or release in a later one. Click feeds the same
 * steps from a record of its own.
 */
#include "engine/input/EventSystem.h"

#include "engine/core/RectTransform.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/EventHandlers.h"
#include "engine/input/ExecuteEvents.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MaskClip.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace hk::engine
{
namespace
{
struct EventState
{
    // One record per pointer id: the mouse buttons (-1, -2, -3) and fingers (0, 1, ...).
    std::map<int, PointerEventData> pointers;
    Ref<GameObject> selected;
    bool touchLast = false;
};

EventState& State()
{
    static EventState state;
    return state;
}

constexpr int MOUSE_IDS[Input::MOUSE_BUTTONS] = {-1, -2, -3};

// Whether the rectangle of `rt`, placed by `world`, covers the point. Most rectangles are
// rejected by their bounding box before any inverse is taken.
bool Contains(const RectTransform& rt, const Matrix4x4& world, Vector2 screen)
{
    const Rect r = rt.rect();
    const Vector3 c0 = world.MultiplyPoint({r.x, r.y, 0.0f});
    const Vector3 c1 = world.MultiplyPoint({r.x, r.y + r.height, 0.0f});
    const Vector3 c2 = world.MultiplyPoint({r.x + r.width, r.y + r.height, 0.0f});
    const Vector3 c3 = world.MultiplyPoint({r.x + r.width, r.y, 0.0f});
    if (screen.x < std::min({c0.x, c1.x, c2.x, c3.x}) || screen.x > std::max({c0.x, c1.x, c2.x, c3.x}) ||
        screen.y < std::min({c0.y, c1.y, c2.y, c3.y}) || screen.y > std::max({c0.y, c1.y, c2.y, c3.y}))
        return false;
    // A rectangle flattened to a line or a point (a zero scale) covers nothing.
    const float area = (c1.x - c0.x) * (c3.y - c0.y) - (c1.y - c0.y) * (c3.x - c0.x);
    // The cross product of two edges is the signed area; near zero, the matrix has no usable
    // inverse for the test below.
    if (std::abs(area) < 1.0e-6f)
        return false;
    // In the rectangle's own space a rotated rectangle is tested exactly; the bounding box alone
    // would also accept the empty corners around it.
    const Vector3 local = world.inverse().MultiplyPoint({screen.x, screen.y, 0.0f});
    return local.x >= r.x && local.x <= r.x + r.width && local.y >= r.y && local.y <= r.y + r.height;
}

// Walks one object and its subtree in drawing order; `parentWorld` places the parent. The walk
// enters a subtree only where every mask above it covers the point, so what a mask clips away
// is not hit.
void Collect(GameObject& go, const Canvas* canvas, const Matrix4x4& parentWorld, Vector2 point, int& order,
             std::vector<RaycastResult>& hits)
{
    // The walk enters a child only under an active parent, so its own flag decides.
    if (!go.activeSelf())
        return;
    const Transform* t = go.transform();
    const Matrix4x4 world = parentWorld * Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale());
    // The outermost active canvas wins: below it a nested canvas is not looked for, so its sorting
    // order has no effect. Until one is found, graphics and masks are passed over but the walk
    // goes on down.
    if (!canvas)
        if (const auto* c = go.GetComponent<Canvas>(); c && c->isActiveAndEnabled())
            canvas = c;
    if (canvas)
    {
        for (const auto& component : go.components())
        {
            const auto* graphic = dynamic_cast<const Graphic*>(component.get());
            if (!graphic)
                continue;
            // Counted before the target test, so graphics that cannot be hit take a number too and
            // depth follows the drawing order: a parent's is lower than its children's.
            ++order;
            const auto* rt = dynamic_cast<const RectTransform*>(t);
            if (graphic->raycastTarget && graphic->isActiveAndEnabled() && rt && Contains(*rt, world, point))
                hits.push_back({&go, canvas->sortingOrder, order, point});
        }
        // A mask clips only children: leaves, most of a canvas, skip the look for one.
        if (t->childCount() > 0 && ClipsBelow(go) && !Covers(WorldBounds(*t, world), point))
            return;
    }
    for (std::size_t i = 0; i < t->childCount(); ++i)
        Collect(*t->GetChild(i)->gameObject(), canvas, world, point, order, hits);
}

RaycastResult TopHit(Vector2 point)
{
    std::vector<RaycastResult> hits = EventSystem::RaycastAll(point);
    return hits.empty() ? RaycastResult{} : hits.front();
}

// Tries the parents of b for each step up from a, so the first match is the nearest shared
// ancestor, which may be a or b itself. Null when either is null or they share no ancestor.
GameObject* CommonRoot(GameObject* a, GameObject* b)
{
    for (Transform* ta = a ? a->transform() : nullptr; ta; ta = ta->parent())
        for (Transform* tb = b ? b->transform() : nullptr; tb; tb = tb->parent())
            if (ta == tb)
                return ta->gameObject();
    return nullptr;
}

void ExitAll(PointerEventData& data)
{
    std::vector<Ref<GameObject>> hovered;
    // The list is emptied before the calls, so a handler that changes it does not disturb the
    // loop.
    hovered.swap(data.hovered);
    for (auto& h : hovered)
        ExecuteEvents::Execute<IPointerExitHandler>(
            h.Get(), data, [](IPointerExitHandler& x, PointerEventData& d) { x.OnPointerExit(d); });
}

void HandleExitAndEnter(PointerEventData& data, GameObject* newEnter)
{
    // Without both an old and a new object there is no common parent to stop at, so everything
    // still listed as hovered exits.
    if (!newEnter || !data.pointerEnter)
    {
        ExitAll(data);
        data.pointerEnter = nullptr;
        if (!newEnter)
            return;
    }
    if (data.pointerEnter.Get() == newEnter)
        return;
    // Only the part that differs gets events. From Save to Load, both children of Panel, Save
    // exits, Load enters and Panel hears nothing; from Save up to Panel, only Save exits.
    GameObject* root = CommonRoot(data.pointerEnter.Get(), newEnter);
    for (Transform* t = data.pointerEnter ? data.pointerEnter->transform() : nullptr; t; t = t->parent())
    {
        GameObject* go = t->gameObject();
        if (go == root)
            break;
        ExecuteEvents::Execute<IPointerExitHandler>(
            go, data, [](IPointerExitHandler& x, PointerEventData& d) { x.OnPointerExit(d); });
    }
    data.pointerEnter = newEnter;
    data.hovered.clear();
    bool entering = true;
    for (Transform* t = newEnter->transform(); t; t = t->parent())
    {
        GameObject* go = t->gameObject();
        data.hovered.emplace_back(go);
        // The list takes every object up to the root, but enter stops at the common parent, which
        // was hovered already. Once false, the flag stays false for the parents above.
        entering = entering && go != root;
        if (entering)
            ExecuteEvents::Execute<IPointerEnterHandler>(
                go, data, [](IPointerEnterHandler& x, PointerEventData& d) { x.OnPointerEnter(d); });
    }
}

void Press(PointerEventData& data, GameObject* hit)
{
    data.eligibleForClick = true;
    data.delta = {};
    data.dragging = false;
    // Back to the default before the potential-drag event below, whose handler may turn it off so
    // that Drag begins without the distance test.
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;

    // Pressing elsewhere takes the selection from the selected widget.
    GameObject* downHandler = ExecuteEvents::GetEventHandler<IPointerDownHandler>(hit);
    // Done before the pointer down, so a selection made by that handler stays.
    if (downHandler != State().selected.Get())
        EventSystem::SetSelectedGameObject(nullptr);

    GameObject* pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
        hit, data, [](IPointerDownHandler& x, PointerEventData& d) { x.OnPointerDown(d); });
    // With no pointer-down handler, the object that would take the click counts as pressed, so
    // Release can match it.
    if (!pressed)
        pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit);
    const float now = Time::unscaledTime();
    if (pressed && pressed == data.pointerPress.Get() && now - data.clickTime < 0.3f)
        ++data.clickCount;
    else
        data.clickCount = 1;
    data.clickTime = now;
    data.pointerPress = pressed;
    data.rawPointerPress = hit;
    data.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(hit);
    if (data.pointerDrag)
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            data.pointerDrag.Get(), data,
            [](IInitializePotentialDragHandler& x, PointerEventData& d) { x.OnInitializePotentialDrag(d); });
}

void Release(PointerEventData& data, GameObject* hit)
{
    // Null when a drag has already ended the press; then no click follows.
    GameObject* pressed = data.pointerPress.Get();
    ExecuteEvents::Execute<IPointerUpHandler>(pressed, data,
                                              [](IPointerUpHandler& x, PointerEventData& d) { x.OnPointerUp(d); });
    GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit);
    // The hit's click handler must be the very object that took the press: press one button, slide
    // to another and let go, and neither is clicked. A child that takes the pointer down likewise
    // keeps its parent from being clicked.
    if (pressed && pressed == clickHandler && data.eligibleForClick)
        ExecuteEvents::Execute<IPointerClickHandler>(
            pressed, data, [](IPointerClickHandler& x, PointerEventData& d) { x.OnPointerClick(d); });
    if (data.pointerDrag && data.dragging)
        ExecuteEvents::Execute<IEndDragHandler>(data.pointerDrag.Get(), data,
                                                [](IEndDragHandler& x, PointerEventData& d) { x.OnEndDrag(d); });
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    data.dragging = false;
    data.pointerDrag = nullptr;
}

void Move(PointerEventData& data, GameObject* hit)
{
    HandleExitAndEnter(data, hit);
    if (!data.IsPointerMoving())
        return;
    // A copy, because a handler may change the hovered list during the calls.
    const std::vector<Ref<GameObject>> hovered = data.hovered;
    for (const auto& go : hovered)
        ExecuteEvents::Execute<IPointerMoveHandler>(
            go.Get(), data, [](IPointerMoveHandler& x, PointerEventData& d) { x.OnPointerMove(d); });
}

float Distance(Vector2 a, Vector2 b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

void Drag(PointerEventData& data, bool held)
{
    if (!held || !data.pointerDrag || !data.IsPointerMoving())
        return;
    // With the press at (100, 100), the position (104, 103) is 5 pixels away and waits; (106, 108)
    // is exactly 10 and begins. The first drag event follows in the same call.
    if (!data.dragging &&
        (!data.useDragThreshold || Distance(data.pressPosition, data.position) >= EventSystem::DRAG_THRESHOLD))
    {
        ExecuteEvents::Execute<IBeginDragHandler>(data.pointerDrag.Get(), data,
                                                  [](IBeginDragHandler& x, PointerEventData& d) { x.OnBeginDrag(d); });
        data.dragging = true;
    }
    if (!data.dragging)
        return;
    // Once it drags, the press no longer makes a click.
    if (data.pointerPress && data.pointerPress.Get() != data.pointerDrag.Get())
    {
        // The pointer up goes out now, since Release will find no press. An object both pressed
        // and dragged keeps its press until Release and loses only the click.
        ExecuteEvents::Execute<IPointerUpHandler>(data.pointerPress.Get(), data,
                                                  [](IPointerUpHandler& x, PointerEventData& d) { x.OnPointerUp(d); });
        data.pointerPress = nullptr;
        data.rawPointerPress = nullptr;
    }
    data.eligibleForClick = false;
    ExecuteEvents::Execute<IDragHandler>(data.pointerDrag.Get(), data,
                                         [](IDragHandler& x, PointerEventData& d) { x.OnDrag(d); });
}

// Finds or makes the record for this id and moves it to the new position. Call it once per frame
// for an id: a second call with the same position would measure no movement.
PointerEventData& Pointer(int id, Vector2 position)
{
    PointerEventData& data = State().pointers[id];
    data.pointerId = id;
    data.delta = position - data.position;
    data.position = position;
    data.Reset();
    return data;
}

void ProcessMouse()
{
    const Vector3 p = Input::mousePosition();
    const Vector2 position{p.x, p.y};
    const RaycastResult top = TopHit(position);
    GameObject* hit = top.gameObject.Get();
    for (int button = 0; button < Input::MOUSE_BUTTONS; ++button)
    {
        PointerEventData& data = Pointer(MOUSE_IDS[button], position);
        data.button = static_cast<PointerEventData::InputButton>(button);
        data.pointerCurrentRaycast = top;
        // Only the left button's record hovers, so an object hears enter before the press.
        if (button == 0)
            Move(data, hit);
        // Press, release, drag: a quick click within one frame gets both events, and a release has
        // cleared the dragged object by the time Drag looks.
        if (Input::GetMouseButtonDown(button))
            Press(data, hit);
        if (Input::GetMouseButtonUp(button))
            Release(data, hit);
        Drag(data, Input::GetMouseButton(button));
    }
}

void ProcessTouches()
{
    for (const Touch& touch : Input::touches())
    {
        const bool began = touch.phase == TouchPhase::Began;
        const bool ended = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        PointerEventData& data = Pointer(touch.fingerId, touch.position);
        // A record new to this finger holds no earlier position of it, so the difference would be
        // a false jump.
        if (began)
            data.delta = {};
        data.pointerCurrentRaycast = TopHit(touch.position);
        GameObject* hit = data.pointerCurrentRaycast.gameObject.Get();
        if (began)
        {
            HandleExitAndEnter(data, hit);
            Press(data, hit);
        }
        if (ended)
        {
            Release(data, hit);
            HandleExitAndEnter(data, nullptr);
            // The erase ends the life of data, so nothing may use it afterwards; the continue
            // skips Move and Drag. The next touch with this id starts from a fresh record.
            State().pointers.erase(touch.fingerId);
            continue;
        }
        Move(data, hit);
        Drag(data, true);
    }
}
// Process calls this last, so a press in the same frame has already changed the selection.
void ProcessSubmit()
{
    GameObject* selected = State().selected.Get();
    if (!Input::GetKeyDown(KeyCode::Return) || !selected)
        return;
    BaseEventData data;
    ExecuteEvents::Execute<ISubmitHandler>(selected, data, [](ISubmitHandler& x, BaseEventData& d) { x.OnSubmit(d); });
}
} // namespace

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screenPosition)
{
    std::vector<RaycastResult> hits;
    int order = 0;
    for (GameObject* root : Runtime::scene().roots())
        if (root->activeInHierarchy())
            Collect(*root, nullptr, Matrix4x4::identity(), screenPosition, order, hits);
    // Hits with sorting order and depth (0, 5), (1, 2) and (0, 7) come out as (1, 2), (0, 7), (0,
    // 5).
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastResult& a, const RaycastResult& b) {
                         return a.sortingOrder != b.sortingOrder ? a.sortingOrder > b.sortingOrder : a.depth > b.depth;
                     });
    return hits;
}

void EventSystem::Process()
{
    auto& s = State();
    // No pointer, nothing to cast: headless frames skip the walk over the scene.
    if (!Input::pointerPresent())
    {
        ProcessSubmit();
        return;
    }
    if (Input::touchCount() > 0)
    {
        s.touchLast = true;
        ProcessTouches();
    }
    else
    {
        // After a touch the emulated mouse rests where the finger lifted: it hovers nothing until
        // a real mouse moves or presses.
        bool mouseActive = Input::mousePositionDelta() != Vector2{};
        for (int b = 0; b < Input::MOUSE_BUTTONS; ++b)
            mouseActive = mouseActive || Input::GetMouseButtonDown(b) || Input::GetMouseButtonUp(b);
        if (mouseActive)
            s.touchLast = false;
        if (!s.touchLast)
            ProcessMouse();
    }
    ProcessSubmit();
}

GameObject* EventSystem::currentSelectedGameObject()
{
    return State().selected.Get();
}

void EventSystem::SetSelectedGameObject(GameObject* selected)
{
    auto& s = State();
    GameObject* old = s.selected.Get();
    if (old == selected)
        return;
    // Set before the old object is told, so its handler already finds the new selection, and one
    // it makes itself is not overwritten.
    s.selected = selected;
    BaseEventData data;
    ExecuteEvents::Execute<IDeselectHandler>(old, data, [](IDeselectHandler& x, BaseEventData& d) { x.OnDeselect(d); });
}

Vector2 EventSystem::ScreenCenterOf(const GameObject& target)
{
    if (const auto* rt = dynamic_cast<const RectTransform*>(target.transform()))
    {
        Vector3 corners[4];
        rt->GetWorldCorners(corners);
        // Corners 0 and 2 are taken as diagonal, so their midpoint is the centre even when
        // rotated: (10, 20) and (110, 60) give (60, 40).
        return {(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f};
    }
    const Vector3 p = target.transform()->position();
    return {p.x, p.y};
}

bool EventSystem::Click(GameObject* target)
{
    if (!target)
        return false;
    // A separate record leaves the real pointers alone, though Press can still change the
    // selection. No ray is cast: target counts as hit even when something covers it.
    PointerEventData data;
    data.position = ScreenCenterOf(*target);
    data.pointerCurrentRaycast = RaycastResult{target, 0, 0, data.position};
    HandleExitAndEnter(data, target);
    Press(data, target);
    // Read before Release, which clears it.
    const bool taken = data.pointerPress.Get() != nullptr;
    Release(data, target);
    HandleExitAndEnter(data, nullptr);
    return taken;
}

void EventSystem::Reset()
{
    // No events go out: hovered objects get no exit and the selected one no deselect.
    State() = EventState{};
}
} // namespace hk::engine
