#pragma once
// Renderings of codec streams and values for the log: streams as lines of 16 hexadecimal bytes,
// values as an indented tree (one tab per level). Diagnostics only; everything runs on the
// calling thread and touches nothing but its arguments.

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace hk
{
class SpObject;
class SpStream;

class SprotoUtil
{
public:
    // Logs the bytes from the read position to the end; the position does not move.
    static void DumpStream(const SpStream& stream);
    // The first `count` bytes (at most the buffer) as upper-case hexadecimal digits, " - " after
    // every eighth byte but the last, " " after the others, then a line break.
    static std::string DumpLine(std::span<const std::uint8_t> buf, int count);

    static void DumpObject(const SpObject* obj);
    static void DumpObjectWithMsg(std::string_view msg, const SpObject* obj);
    // Appends the rendering of `obj` at depth `tab` to `str`.
    static void DumpObject(const SpObject* obj, int tab, std::string& str);

    // `msg`, the failure's text and the stack trace of this call, each on its own line, then
    // the rendering of `obj`, as one error entry.
    static void LogErrorEx(std::string_view msg, const std::exception& ex, const SpObject* obj);
    // Logs a scalar as its text and a table or array as its rendering.
    static void Log(const SpObject& obj);

    // n tab characters; nothing when n < 1.
    static void AddTab(std::string& str, int n);
    // Throws std::runtime_error when the condition is false.
    static void Assert(bool condition);
    // The application data directory + "/" + path.
    static std::string GetFullPath(std::string_view path);
};
} // namespace hk
