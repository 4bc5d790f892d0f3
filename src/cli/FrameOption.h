#pragma once
// Run options that name a frame: "WHAT@FRAME", the frame a whole number of at least 1.

#include <optional>
#include <string>
#include <utility>

namespace hk::cli
{
// WHAT and FRAME of "WHAT@FRAME" (split at the last '@'); nothing when the text has no
// non-empty WHAT or its FRAME is not a whole number of at least 1.
std::optional<std::pair<std::string, long>> SplitAtFrame(const std::string& text);
} // namespace hk::cli
