/*
 * Splits option text at its last '@' and parses the rest as a number: "a@b@12" gives "a@b" and 12,
 * while "@5", "a@", "a@0" and "a@5x" give nothing.
 */
#include "cli/FrameOption.h"

#include <charconv>

namespace hk::cli
{
std::optional<std::pair<std::string, long>> SplitAtFrame(const std::string& text)
{
    const std::size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0)
        return std::nullopt;
    const char* begin = text.data() + at + 1;
    const char* end = text.data() + text.size();
    long frame = 0;
    auto [ptr, ec] = std::from_chars(begin, end, frame);
    if (ec != std::errc() || ptr != end || begin == end || frame < 1)
        return std::nullopt;
    return std::pair{text.substr(0, at), frame};
}
} // namespace hk::cli
