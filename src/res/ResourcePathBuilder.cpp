#include "res/ResourcePathBuilder.h"

#include "engine/core/Application.h"

namespace hk
{
std::string ResourcePathBuilder::BuildConfigPath(const std::string& name)
{
    return name;
}

std::string ResourcePathBuilder::BuildResPath(const std::string& path)
{
    return "Res/" + path;
}

std::string ResourcePathBuilder::GetStreamingUrl(const std::string& name)
{
    return engine::Application::streamingAssetsPath() + "/" + name;
}
} // namespace hk
