#pragma once
// Cuts the received byte stream into frames: a 2-byte big-endian body length, then the body.
//
// The receive buffer holds `recvOffset` valid bytes from its start. Every complete frame in
// them goes to the sink in order; the bytes of an incomplete frame (even a single length byte)
// are moved to the start of the buffer to wait for the next receive. A length prefix of more
// than MAX_BODY can never fit the buffer, so the cut stops there and reports it; the caller
// decides what to do with a stream that cannot make progress.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace hk
{
class FrameCutter
{
public:
    static constexpr int BUFFER_SIZE = 8192;
    // The largest body that fits the buffer behind its two length bytes.
    static constexpr int MAX_BODY = BUFFER_SIZE - 2;

    // `read` is the cut's position inside the buffer (left at 0 afterwards when everything was
    // consumed and moved). Returns the announced length of an oversized frame, if one was met.
    template <class Sink>
    static std::optional<int> Cut(std::span<std::uint8_t> buffer, int& read, int& recvOffset, Sink&& sink)
    {
        std::optional<int> oversized;
        read = 0;
        while (recvOffset - read >= 2)
        {
            const int len = buffer[static_cast<std::size_t>(read)] * 256 + buffer[static_cast<std::size_t>(read) + 1];
            if (len > MAX_BODY)
            {
                oversized = len;
                break;
            }
            if (recvOffset < read + 2 + len)
                break;
            sink(std::span<const std::uint8_t>(buffer.data() + read + 2, static_cast<std::size_t>(len)));
            read += len + 2;
        }
        if (read > 0)
        {
            std::memmove(buffer.data(), buffer.data() + read, static_cast<std::size_t>(recvOffset - read));
            recvOffset -= read;
        }
        return oversized;
    }
};
} // namespace hk
