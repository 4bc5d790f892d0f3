#pragma once
// A frame-rate label in the top-left corner: the rate is measured over about one second of
// game time and shown as "fps : " and the number (0 until the first second has passed).

#include "engine/core/Behaviour.h"

#include <string>

namespace hk
{
class FPSGUI : public engine::Behaviour
{
public:
    static constexpr int FONT_SIZE = 70;

    float currentTime = 0.0f;
    float lateTime = 0.0f;
    float framesNum = 0.0f;
    float fpsTime = 0.0f;

    // The label's text.
    std::string Text() const;

    void Update() override;
    void OnGUI() override;
};
} // namespace hk
