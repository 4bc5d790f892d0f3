#pragma once
// Path helpers kept for scripts and tools; the framework itself builds its paths elsewhere.

#include <string>

namespace hk
{
class ResourcePathBuilder
{
public:
    // A configuration table's path: its name as it stands.
    static std::string BuildConfigPath(const std::string& name);
    // "Res/" + path.
    static std::string BuildResPath(const std::string& path);
    // The packaged data directory + "/" + name.
    static std::string GetStreamingUrl(const std::string& name);
};
} // namespace hk
