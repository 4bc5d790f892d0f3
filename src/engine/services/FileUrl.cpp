#include "engine/services/FileUrl.h"

#include <filesystem>

namespace hk::engine
{
namespace
{
bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/' || c == ':';
}
} // namespace

std::string FileUrl(std::string_view path)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    std::string generic = ec ? std::string(path) : absolute.generic_string();

    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string url = "file://";
    if (generic.empty() || generic.front() != '/')
        url += '/'; // a drive letter path ("C:/...")
    for (unsigned char c : generic)
    {
        if (Unreserved(c))
        {
            url += static_cast<char>(c);
            continue;
        }
        url += '%';
        url += HEX[c >> 4];
        url += HEX[c & 0xF];
    }
    return url;
}
} // namespace hk::engine
