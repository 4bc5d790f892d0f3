#pragma once
// What `hearthkit run` shows and plays: headless by default, a window with --window, the
// screen's size from --size, and the pictures --screenshot asks for after given frames. A
// window run plays its sound on the sound device unless --audio-out records it (no device: one
// warning, and the run goes on silently). Every option is checked before the first frame; a
// bad one throws std::runtime_error with its one line.

#include "cli/RunCommand.h"

#include <map>
#include <string>

namespace hk::cli
{
class Presentation
{
public:
    // Checks the options: the size parses, each picture's file can be written.
    explicit Presentation(const RunOptions& options);
    ~Presentation();
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;

    // Sets the screen's size and opens the window, and the sound device, when a window is
    // asked for.
    void Start();
    // Around each frame (numbered from 1): events in, pictures asked for; drawn, written out.
    void BeforeFrame(long frame);
    void AfterFrame(long frame);
    // Whether the frame loop must pace itself (a vsynced window paces by presenting).
    bool NeedsPacing() const;
    // Pictures that could not be written during the run (each reported on standard error).
    int failures() const { return m_failures; }

private:
    bool m_window;
    bool m_deviceSound;
    int m_width;
    int m_height;
    std::multimap<long, std::string> m_screenshots;
    int m_failures = 0;
};

// "WxH" with both in 1..8192, or false.
bool ParseSize(const std::string& text, int& width, int& height);
} // namespace hk::cli
