/*
 * Turns codec streams and values into text, builds each rendering in one string and hands it to
 * GameLogger when it is complete. Streams are cut into rows that DumpLine formats. Values go
 * through the recursive DumpObject, which passes the same string and a growing depth down to the
 * children and leaves scalars to AppendScalar. No state is kept between calls.
 */
#include "net/SprotoUtil.h"

#include "app/GameLogger.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "net/sproto/SpObject.h"
#include "net/sproto/SpStream.h"

#include <algorithm>
#include <fmt/core.h>
#include <stdexcept>

namespace hk
{
namespace
{
constexpr std::size_t LINE_BYTES = 16;
constexpr const char* NULL_OBJECT = "SpObject obj == null";

void AppendHex(std::string& str, std::uint8_t b)
{
    // The high four bits come first: 0x3C picks digit 3, then digit 12, and gives "3C".
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    str += DIGITS[b >> 4];
    str += DIGITS[b & 0x0F];
}

// The text of a value that is neither a table nor an array.
void AppendScalar(std::string& str, const SpObject& obj)
{
    switch (obj.Type())
    {
    case ArgType::Boolean:
        str += obj.AsBoolean() ? "True" : "False";
        break;
    case ArgType::String:
        str += obj.AsString();
        break;
    case ArgType::Int:
    case ArgType::Long:
        str += std::to_string(obj.AsLong());
        break;
    case ArgType::Double:
        str += fmt::format("{}", obj.AsDouble());
        break;
    case ArgType::Bytes:
    {
        const SpBytes& bytes = obj.AsBytes();
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            if (i > 0)
                str += ' ';
            AppendHex(str, bytes[i]);
        }
        break;
    }
    // A null array element ends up here, because DumpObject hands elements on by address without
    // testing them.
    default:
        str += "<null>";
        break;
    }
}

void AppendKey(std::string& str, std::string_view key, int tab)
{
    SprotoUtil::AddTab(str, tab);
    str += "<key : ";
    str += key;
    str += ">\n";
}
} // namespace

void SprotoUtil::DumpStream(const SpStream& stream)
{
    const std::span<const std::uint8_t> bytes = stream.Remaining();
    std::string text;
    // The last row takes what is left: 40 bytes give rows of 16, 16 and 8. With nothing left to
    // read the loop does not run and an empty text is logged.
    for (std::size_t at = 0; at < bytes.size(); at += LINE_BYTES)
    {
        const std::size_t count = std::min(LINE_BYTES, bytes.size() - at);
        text += DumpLine(bytes.subspan(at, count), static_cast<int>(count));
    }
    GameLogger::Log(text);
}

std::string SprotoUtil::DumpLine(std::span<const std::uint8_t> buf, int count)
{
    // A negative count becomes 0 and yields just the line break. The size is capped before the
    // cast so that a huge buffer cannot turn into a negative upper bound.
    const int n = std::clamp(count, 0, static_cast<int>(std::min<std::size_t>(buf.size(), INT32_MAX)));
    std::string line;
    line.reserve(static_cast<std::size_t>(n) * 3 + 1);
    for (int i = 0; i < n; ++i)
    {
        AppendHex(line, buf[static_cast<std::size_t>(i)]);
        // In a full row of 16 the wide separator follows index 7, while index 15 is the last byte
        // and gets a plain space.
        line += (i + 1) % 8 == 0 && i > 0 && i != n - 1 ? " - " : " ";
    }
    line += '\n';
    return line;
}

void SprotoUtil::DumpObject(const SpObject* obj)
{
    std::string str;
    DumpObject(obj, 0, str);
    GameLogger::Log(str);
}

void SprotoUtil::DumpObjectWithMsg(std::string_view msg, const SpObject* obj)
{
    // No separator is added, so a message that should stand on its own line must bring its line
    // break.
    std::string str(msg);
    DumpObject(obj, 0, str);
    GameLogger::Log(str);
}

void SprotoUtil::DumpObject(const SpObject* obj, int tab, std::string& str)
{
    if (!obj)
    {
        str += NULL_OBJECT;
        return;
    }
    if (const SpDict* dict = obj->AsSpDict())
    {
        AddTab(str, tab);
        str += "<table>\n";
        // Keys and values are paired by index, so the loop stops at the shorter list; without a
        // key array only the table line appears.
        for (std::size_t i = 0; dict->keys && i < dict->keys->size() && i < dict->values.size(); ++i)
        {
            // A null value here means the record lacks the field, so its key is left out too.
            if (dict->values[i].IsNull())
                continue;
            AppendKey(str, (*dict->keys)[i], tab + 1);
            DumpObject(&dict->values[i], tab + 1, str);
        }
        return;
    }
    if (const SpTable* table = obj->AsTable())
    {
        AddTab(str, tab);
        str += "<table>\n";
        for (const auto& [key, value] : *table)
        {
            AppendKey(str, key, tab + 1);
            // Unlike the fixed-key case, a null entry keeps its key; the null pointer makes it
            // read as NULL_OBJECT instead of the scalar text for null.
            DumpObject(value.IsNull() ? nullptr : &value, tab + 1, str);
        }
        return;
    }
    if (const SpArray* array = obj->AsArray())
    {
        AddTab(str, tab);
        str += "<array>\n";
        for (const SpObject& element : *array)
            DumpObject(&element, tab + 1, str);
        return;
    }
    AddTab(str, tab);
    AppendScalar(str, *obj);
    str += '\n';
}

void SprotoUtil::LogErrorEx(std::string_view msg, const std::exception& ex, const SpObject* obj)
{
    std::string str(msg);
    str += '\n';
    str += ex.what();
    str += '\n';
    str += engine::Debug::CaptureStackTrace();
    str += '\n';
    DumpObject(obj, 0, str);
    GameLogger::LogError(str);
}

void SprotoUtil::Log(const SpObject& obj)
{
    std::string str;
    // Scalars bypass DumpObject, which would end them with a line break.
    if (obj.IsTable() || obj.IsArray())
        DumpObject(&obj, 0, str);
    else
        AppendScalar(str, obj);
    GameLogger::Log(str);
}

void SprotoUtil::AddTab(std::string& str, int n)
{
    // The test must precede the cast: a negative n would become an enormous length.
    if (n > 0)
        str.append(static_cast<std::size_t>(n), '\t');
}

void SprotoUtil::Assert(bool condition)
{
    if (!condition)
        throw std::runtime_error("SprotoUtil.Assert: the condition is false");
}

std::string SprotoUtil::GetFullPath(std::string_view path)
{
    return engine::Application::dataPath() + "/" + std::string(path);
}
} // namespace hk
