// libFuzzer target for the receive path: the first byte picks how the rest is split into
// receives; the frame cutter must hand out exactly the frames of the stream, keep the bytes of an
// incomplete one, report an oversized prefix, and every body must decode or fail cleanly.

#include "engine/core/Log.h"
#include "net/BuiltInSchemas.h"
#include "net/FrameCutter.h"
#include "net/SpRpc.h"
#include "net/sproto/SpStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static hk::SpRpc* rpc = []
    {
        hk::engine::Debug::SetConsoleEcho(false);
        auto created = hk::SpRpc::Create(hk::s2c::sproto, "package");
        created->Attach(hk::c2s::sproto);
        return created.release();
    }();
    if (size < 1)
        return 0;
    const std::size_t step = data[0] % 97 + 1;
    const std::uint8_t* stream = data + 1;
    const std::size_t length = size - 1;

    std::vector<std::uint8_t> buffer(hk::FrameCutter::BUFFER_SIZE);
    int read = 0;
    int recvOffset = 0;
    std::vector<std::uint8_t> rebuilt;
    std::size_t at = 0;
    bool oversized = false;
    while (at < length && !oversized)
    {
        const std::size_t room = buffer.size() - static_cast<std::size_t>(recvOffset);
        if (room == 0)
            std::abort(); // a frame that fits is always cut before the buffer fills
        const std::size_t n = std::min({room, step, length - at});
        std::memcpy(buffer.data() + recvOffset, stream + at, n);
        at += n;
        recvOffset += static_cast<int>(n);
        const auto over = hk::FrameCutter::Cut(buffer, read, recvOffset,
                                               [&](std::span<const std::uint8_t> body)
                                               {
                                                   rebuilt.push_back(static_cast<std::uint8_t>(body.size() >> 8));
                                                   rebuilt.push_back(static_cast<std::uint8_t>(body.size() & 0xFF));
                                                   rebuilt.insert(rebuilt.end(), body.begin(), body.end());
                                                   hk::SpStream frame(body);
                                                   try
                                                   {
                                                       rpc->Dispatch(frame, nullptr);
                                                   }
                                                   catch (const std::exception&)
                                                   {
                                                   }
                                               });
        if (over)
        {
            if (*over <= hk::FrameCutter::MAX_BODY || recvOffset < 2 || buffer[0] * 256 + buffer[1] != *over)
                std::abort();
            oversized = true;
        }
    }
    // The frames handed out are the stream's start; what stays is exactly the rest received.
    if (rebuilt.size() > at || !std::equal(rebuilt.begin(), rebuilt.end(), stream))
        std::abort();
    if (rebuilt.size() + static_cast<std::size_t>(recvOffset) != at ||
        !std::equal(buffer.begin(), buffer.begin() + recvOffset, stream + rebuilt.size()))
        std::abort();
    return 0;
}
