#pragma once
// Headless pointer input for `hearthkit run`: taps at screen points and clicks on scene objects,
// each at a given frame, so a run can click through screens without a window.
//   --tap X,Y@FRAME    the primary button goes down at (X, Y) before frame FRAME and up before
//                      the next frame; X, Y are screen pixels from the upper-left corner, as in a
//                      screenshot; points outside the screen land on its edge.
//   --click PATH@FRAME before frame FRAME, a tap at the centre of the active scene object PATH
//                      ("Panel/Button") that reaches that object whatever covers it.
// Frames count from 1.

#include <map>
#include <string>
#include <vector>

namespace hk::cli
{
class PointerDriver
{
public:
    // Throws std::invalid_argument with a one-line message for an option that does not parse.
    PointerDriver(const std::vector<std::string>& taps, const std::vector<std::string>& clicks);

    // Feeds what is due before `frame`. False, with `error` set, when a click names no active
    // object.
    bool BeforeFrame(long frame, std::string& error) const;

private:
    struct Action
    {
        enum Kind
        {
            Press,
            Release,
            Click,
        } kind;
        float x = 0.0f;
        float y = 0.0f;
        std::string path;
    };

    std::multimap<long, Action> m_actions;
};
} // namespace hk::cli
