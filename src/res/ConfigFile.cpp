/*
 * Logs the problems met while configuration tables load and remembers which tables failed. The
 * templates of the header call these plain functions, and the result of FinishInitFile decides
 * whether the loading constructor goes on to ReportInitFailed, which records the path.
 */
#include "res/ConfigFile.h"

#include "app/GameLogger.h"
#include "engine/core/Log.h"

namespace hk
{
namespace
{
std::vector<std::string>& Failed()
{
    // Made on first use, so it is ready even for a table loaded during static initialisation.
    static std::vector<std::string> failed;
    return failed;
}
} // namespace

const std::vector<std::string>& FailedConfigTables()
{
    return Failed();
}

namespace detail
{
void ReportNoDocument(const std::string& filePath)
{
    GameLogger::LogError("Read Cfg Error, null == doc, path: " + filePath);
}

void ReportInitFailed(const std::string& filePath)
{
    GameLogger::LogError("Init Config File Error filePath = " + filePath);
    Failed().push_back(filePath);
}

void ReportDuplicateKey(std::string_view key)
{
    GameLogger::LogError("cfg has contains the same key,key:" + std::string(key));
}

void ReportMissingKey(std::size_t position)
{
    GameLogger::LogError("cfg item has no key, item " + std::to_string(position) + " left out");
}

bool FinishInitFile(const XmlDocument& doc, std::size_t itemCount, const std::string& errors)
{
    if (errors.empty() && itemCount > 0)
        return true;
    if (errors.empty())
    {
        const std::string& base = doc.baseURI();
        // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text is used;
        // "cfg/hero.xml" gives "hero.xml".
        engine::Debug::LogError("Cannot find Elements item, file name = " + base.substr(base.rfind('/') + 1));
        return false;
    }
    engine::Debug::LogError("InitFile error " + errors);
    return false;
}
} // namespace detail
} // namespace hk
