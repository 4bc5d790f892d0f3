// libFuzzer target for the update list: any bytes from the update server parse to a list or
// to a clear error, and every pack that parses gets a verdict on its fields.

#include "engine/core/Log.h"
#include "update/UpdateList.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (hk::engine::Debug::SetConsoleEcho(false), true);
    (void)quiet;
    std::string error;
    auto list = hk::ParseUpdateList(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!list)
        return 0;
    for (const auto& info : *list)
        for (const auto& pack : info.updateList)
            (void)hk::PackProblem(pack);
    return 0;
}
