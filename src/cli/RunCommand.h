#pragma once
// `hearthkit run PACKAGE`: runs one game package headless, in real time or unpaced.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hk::cli
{
struct RunOptions
{
    std::string package;
    std::string dataDir; // empty: $XDG_DATA_HOME/hearthkit/<package folder name>
    std::optional<long> frames;
    std::optional<double> seconds;
    std::string platform = "linux";
    std::optional<double> fixedDt;
    bool unpaced = false;
    bool acceptConsent = false;
    bool strict = false;
    std::string audioOut; // empty: the mixed sound goes nowhere
    // Presentation: a window, the screen's size ("WxH"), pictures after frames ("FRAME:FILE.png").
    bool window = false;
    std::string size;
    std::vector<std::string> screenshots;
    // Called on the main thread after every frame (the dev loop's file watch).
    std::function<void()> afterFrame;
};

// Exit status: 0 after a normal end, 1 when the package cannot start, 3 for a --strict run
// in which a script error reached native code or an engine exception was logged.
int RunGame(const RunOptions& options);
} // namespace hk::cli
