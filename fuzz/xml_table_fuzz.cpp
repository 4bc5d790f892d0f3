// libFuzzer target for configuration tables: any XML text either fails to parse with an
// XmlException or loads rows and reports their faults, and the table stays usable.

#include "engine/core/Log.h"
#include "res/ConfigFile.h"
#include "res/ResourceConfigItem.h"
#include "res/XMLUtil.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (hk::engine::Debug::SetConsoleEcho(false), true);
    (void)quiet;
    std::unique_ptr<hk::XmlDocument> doc;
    try
    {
        doc = hk::XMLUtil::getXMLFromString(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    catch (const hk::XmlException&)
    {
        // Malformed text is reported by the parser itself; the table then loads from no document.
    }
    hk::ConfigFile<hk::ResourceConfigItem> table("fuzz");
    table.InitFile(doc.get());
    for (const auto& entry : table.GetAllItems())
        (void)table.GetItem(entry.key);
    return 0;
}
