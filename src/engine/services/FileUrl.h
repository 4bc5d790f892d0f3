#pragma once
// File locations for the HTTP client: "file://" + the absolute path, percent-encoded, so that
// spaces, "%", "#" and "?" in a package path reach the file system unchanged.

#include <string>
#include <string_view>

namespace hk::engine
{
// `path` is made absolute first; "/" separators are kept.
std::string FileUrl(std::string_view path);
} // namespace hk::engine
