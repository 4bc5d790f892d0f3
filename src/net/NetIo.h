#pragma once
// The network client's Asio context: one worker thread on which every receive completes. It is
// created on first use and lives to the end of the process, so a completion can never outlive
// the context it runs on.

#include <asio/io_context.hpp>

namespace hk
{
class NetIo
{
public:
    static asio::io_context& Context();
};
} // namespace hk
