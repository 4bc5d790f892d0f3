/*
 * Turns the update list's JSON into UpdateInfo values and supplies the text checks used on them.
 * ParseUpdateList descends through ReadEntry and ReadPack to ReadText and Member, passing along a
 * position, so an error reads like: entry 0 pack 2: "md5" is missing. The first error ends the
 * parse and discards the whole list. The shared error string also carries control: it must start
 * empty, because an absent optional member is told from a bad one by it. PackProblem is a separate
 * step, applied by the planner to packs it wants to install.
 */
#include "update/UpdateList.h"

#include "app/Settings.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace hk
{
namespace
{
using nlohmann::json;

// A member of the expected type, or an error naming where it is.
const json* Member(const json& object, const char* key, json::value_t type, bool required, const std::string& where,
                   std::string& error)
{
    auto it = object.find(key);
    // An explicit null counts as absent. The pointer returned further down refers into the
    // document and is valid only as long as that lives.
    if (it == object.end() || it->is_null())
    {
        if (required)
            error = where + ": \"" + key + "\" is missing";
        return nullptr;
    }
    // The library stores a parsed 5 as unsigned and -5 as signed; is_number_integer accepts both,
    // where comparing type() would turn away the 5.
    const bool typeOk = type == json::value_t::number_integer ? it->is_number_integer() : it->type() == type;
    if (!typeOk)
    {
        error = where + ": \"" + key + "\" has the wrong type";
        return nullptr;
    }
    return &*it;
}

bool ReadText(const json& object, const char* key, bool required, bool version, const std::string& where,
              std::string& out, std::string& error)
{
    const json* value = Member(object, key, json::value_t::string, required, where, error);
    // No value and no error means an optional member was left out: that is success, and `out`
    // keeps what it had.
    if (!value)
        return error.empty();
    out = value->get<std::string>();
    if (version && !IsVersionText(out))
    {
        error = where + ": \"" + key + "\" is not a version: '" + out + "'";
        return false;
    }
    return true;
}

// Checks types, the version's form and the size's range. The content of md5 and url is left to
// PackProblem, so a bad value in a pack that is not needed does not invalidate the list.
bool ReadPack(const json& item, const std::string& where, PackInfo& pack, std::string& error)
{
    if (!item.is_object())
    {
        error = where + ": not an object";
        return false;
    }
    if (!ReadText(item, "resVersion", true, true, where, pack.resVersion, error) ||
        !ReadText(item, "md5", true, false, where, pack.md5, error) ||
        !ReadText(item, "url", true, false, where, pack.url, error))
        return false;
    const json* size = Member(item, "size", json::value_t::number_integer, true, where, error);
    if (!size)
        return false;
    // Unsigned and signed JSON integers both land here; the range is checked on the wide type.
    const bool isUnsigned = size->is_number_unsigned();
    // 3000000000 arrives unsigned and is refused for exceeding 2147483647. -5 arrives signed and
    // passes here; PackProblem turns it down if the pack is to be installed.
    const auto wide = isUnsigned ? 0 : size->get<std::int64_t>();
    if (isUnsigned
            ? size->get<std::uint64_t>() > std::numeric_limits<std::int32_t>::max()
            : (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()))
    {
        error = where + ": \"size\" is not a 32-bit integer";
        return false;
    }
    pack.size = isUnsigned ? static_cast<std::int32_t>(size->get<std::uint64_t>()) : static_cast<std::int32_t>(wide);
    return true;
}

bool ReadEntry(const json& item, const std::string& where, UpdateInfo& info, std::string& error)
{
    if (!item.is_object())
    {
        error = where + ": not an object";
        return false;
    }
    if (!ReadText(item, "appVersion", true, true, where, info.appVersion, error) ||
        !ReadText(item, "appUrl", false, false, where, info.appUrl, error))
        return false;
    const json* packs = Member(item, "updateList", json::value_t::array, false, where, error);
    // A null `packs` is ambiguous, so the error is looked at first: a wrong type fails, while a
    // missing list is accepted as an entry without packs.
    if (!error.empty())
        return false;
    if (!packs)
        return true;
    for (std::size_t i = 0; i < packs->size(); ++i)
    {
        PackInfo pack;
        if (!ReadPack((*packs)[i], where + " pack " + std::to_string(i), pack, error))
            return false;
        info.updateList.push_back(std::move(pack));
    }
    return true;
}
} // namespace

std::optional<std::vector<UpdateInfo>> ParseUpdateList(std::string_view text, std::string& error)
{
    error.clear();
    // The false argument turns exceptions off; malformed text yields a discarded value instead.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded())
    {
        error = "not JSON";
        return std::nullopt;
    }
    if (!doc.is_array())
    {
        error = "not a JSON array";
        return std::nullopt;
    }
    std::vector<UpdateInfo> list;
    for (std::size_t i = 0; i < doc.size(); ++i)
    {
        UpdateInfo info;
        if (!ReadEntry(doc[i], "entry " + std::to_string(i), info, error))
            return std::nullopt;
        list.push_back(std::move(info));
    }
    // An empty array gives an empty list, not nullopt: a valid answer that offers no update.
    return list;
}

// Digits in groups joined by single dots, with any number of groups: "7" and "1.2.10" pass; "",
// ".1", "1." and "1..2" fail. The flag tells whether the last character was a digit, which rules
// out a dot at either end or next to another.
bool IsVersionText(std::string_view text)
{
    bool digitBefore = false;
    for (char c : text)
    {
        if (c == '.')
        {
            if (!digitBefore)
                return false;
            digitBefore = false;
        }
        else if (c >= '0' && c <= '9')
            digitBefore = true;
        else
            return false;
    }
    return digitBefore;
}

// Accepts either letter case; the digest comparison lowers the listed value first.
bool IsMd5Text(std::string_view text)
{
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(),
                       [](char c)
                       { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

// Changes only A to Z, independent of the locale; other bytes pass through as they are.
std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// Returns the first reason found against installing the pack, or an empty string when there is
// none. A size of 0 is accepted; the progress display then stays at 0 during the download.
std::string PackProblem(const PackInfo& pack)
{
    if (!IsMd5Text(pack.md5))
        return "its md5 is not 32 hexadecimal digits: '" + pack.md5 + "'";
    if (pack.size < 0)
        return "its size is negative: " + std::to_string(pack.size);
    if (!IsSecureOrLoopbackUrl(pack.url))
        return "its url is neither https nor http to a loopback address: '" + pack.url + "'";
    return {};
}
} // namespace hk
