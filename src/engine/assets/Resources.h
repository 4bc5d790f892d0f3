#pragma once
// The application's built-in resources: the files under PACKAGE/Resources/, asked for by their
// path inside that folder without the extension ("version" finds Resources/version.json,
// "UI/Toast" finds Resources/UI/Toast.prefab). Each file is decoded once and shared. When
// several files differ only in their extension, the first in name order wins (logged).

#include "engine/assets/Asset.h"

#include <memory>
#include <string_view>

namespace hk::engine
{
class Resources
{
public:
    // Null when there is no such file, the file cannot be read or decoded, or the name would
    // lead outside the folder (an absolute path, a ".." or empty segment); each logged.
    static std::shared_ptr<Asset> Load(std::string_view name);
    template <class T> static std::shared_ptr<T> Load(std::string_view name)
    {
        return std::dynamic_pointer_cast<T>(Load(name));
    }
};
} // namespace hk::engine
