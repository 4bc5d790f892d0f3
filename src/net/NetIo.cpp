/*
 * Keeps one io_context running on a detached thread, entering the loop again when a handler
 * throws, and hands that context out by reference.
 */
#include "net/NetIo.h"

#include "engine/core/Log.h"

#include <asio/executor_work_guard.hpp>
#include <exception>
#include <string>
#include <thread>

namespace hk
{
namespace
{
struct Io
{
    asio::io_context context;
    // Without this guard run() would return whenever no operation is pending, and the thread would
    // end.
    asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(context)};
    // Declared last, because the thread uses the members above as soon as it starts.
    std::thread worker{[this] { Run(); }};

    void Run()
    {
        for (;;)
        {
            try
            {
                context.run();
                return;
            }
            catch (const std::exception& e)
            {
                // Completions catch their own failures; this keeps the thread alive regardless.
                engine::Debug::LogException(std::string("network worker: ") + e.what());
            }
        }
    }
};
} // namespace

asio::io_context& NetIo::Context()
{
    static Io* s_io = []
    {
        auto* io = new Io;
        io->worker.detach();
        return io;
    }();
    return s_io->context;
}
} // namespace hk
