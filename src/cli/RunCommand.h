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
    // Headless pointer input: "X,Y@FRAME" taps and "PATH@FRAME" clicks (see PointerDriver.h).
    std::vector<std::string> taps;
    std::vector<std::string> clicks;
    std::string audioOut; // empty: the mixed sound goes nowhere
    // "OBJECT.METHOD[:ARG]@FRAME": a message by name delivered after that frame, as the Android
    // side delivers its calls (e.g. "AdsManager.OnReward@120").
    std::vector<std::string> sendMessages;
    // Presentation: a window, the screen's size ("WxH"), pictures after frames ("FRAME:FILE.png").
    bool window = false;
    std::string size;
    std::vector<std::string> screenshots;
    // Called on the main thread after every frame (the dev loop's file watch).
    std::function<void()> afterFrame;
};

// Exit status: 0 after a normal end, 1 when the package cannot start, 3 for a --strict run
// in which a script error reached native code or an engine exception was logged; a --click on
// a missing object ends the run with status 1.
int RunGame(const RunOptions& options);
} // namespace hk::cli
