/*
 * Places and animates the round hole of the guide mask. DoGuide measures the target and the
 * canvas, converts both to canvas-local units and sets the centre and a starting radius; Update
 * then eases that radius towards the target's. The two share `current`, `diameter` and `material`,
 * so DoGuide has to run before Update has anything to animate.
 */
#include "ui/GuideMaskBhv.h"

#include "app/GameLogger.h"
#include "app/GlobalObjs.h"
#include "engine/core/Mathf.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "ui/EventPermeate.h"

#include <algorithm>
#include <cmath>

namespace hk
{
namespace
{
using engine::Vector2;
using engine::Vector3;

// World corners: lower left, upper left, upper right, lower right; an object without a
// rectangle is a point.
void WorldCorners(engine::GameObject& go, Vector3 (&out)[4])
{
    if (const auto* rect = dynamic_cast<const engine::RectTransform*>(go.transform()))
        rect->GetWorldCorners(out);
    else
        std::fill(std::begin(out), std::end(out), go.transform()->position());
}

float Distance(Vector2 a, Vector2 b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}
} // namespace

Vector2 GuideMaskBhv::WordToCanvasPos(engine::Canvas* canvas, Vector3 world)
{
    // Without a canvas the x and y come back unconverted.
    if (!canvas)
        return {world.x, world.y};
    const Vector3 local = canvas->transform()->InverseTransformPoint({world.x, world.y, 0.0f});
    return {local.x, local.y};
}

void GuideMaskBhv::DoGuide(engine::GameObject* newTarget)
{
    if (newTarget)
        target = newTarget;
    engine::GameObject* guided = target.Get();
    engine::Canvas* canvas = GlobalObjs::s_canvas.Get();
    auto* image = gameObject()->GetComponent<engine::Image>();
    if (!guided || !canvas || !image)
    {
        GameLogger::LogError(std::string("GuideMaskBhv.DoGuide: ") +
                             (!guided   ? "no target"
                              : !canvas ? "no canvas"
                                        : "the mask has no image") +
                             " on " + gameObject()->name());
        return;
    }
    if (auto* permeate = gameObject()->GetComponent<EventPermeate>())
        permeate->target = guided;

    WorldCorners(*guided, corners);
    // Half the diagonal is the radius of the circle through the corners. With canvas and world
    // units equal, corners (100, 100) and (400, 500) are 500 apart, which gives 250.
    diameter = Distance(WordToCanvasPos(canvas, corners[0]), WordToCanvasPos(canvas, corners[2])) * 0.5f;
    // The lower corners give the middle in x and the left ones the middle in y: (250, 300) for the
    // same rectangle.
    const Vector3 centre{(corners[0].x + corners[3].x) * 0.5f, (corners[0].y + corners[1].y) * 0.5f, 0.0f};
    const Vector2 hole = WordToCanvasPos(canvas, centre);

    // A material already on the image is kept, so later steps reuse the one made here.
    if (!image->material)
        image->material = std::make_shared<engine::Material>(SHADER, "GuideMask");
    material = image->material;
    material->SetVector("_Center", {hole.x, hole.y, 0.0f, 0.0f});

    Vector3 screen[4];
    WorldCorners(*canvas->gameObject(), screen);
    // The distance to the farthest corner is the smallest radius that uncovers the whole screen:
    // about 1101 for a hole in the middle of 1920 x 1080. Starting from `current` means a hole
    // that is already wider is not narrowed.
    for (const Vector3& corner : screen)
        current = std::max(current, Distance(WordToCanvasPos(canvas, corner), hole));
    material->SetFloat("_Silder", current);
}

void GuideMaskBhv::Update()
{
    const float dt = engine::Time::deltaTime();
    // With no time elapsed the radius and its velocity stay as they are.
    if (dt <= 0.0f)
        return;
    const float next =
        engine::Mathf::SmoothDamp(current, diameter, yVelocity, SMOOTH_TIME, engine::Mathf::Infinity, dt);
    if (engine::Mathf::Approximately(next, current))
        return;
    current = next;
    if (material)
        material->SetFloat("_Silder", current);
}
} // namespace hk
