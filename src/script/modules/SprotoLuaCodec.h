#pragma once
// Lua tables to sproto records and back, for sproto.core: the standard Lua binding's value
// rules (see each function) over this codec's types. Failures throw CodecError with the text
// the script sees; the module raises it as a Lua error once the native frames are gone.

#include "net/sproto/SpType.h"
#include "script/binding/LuaApi.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace hk::sprotolua
{
struct CodecError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Encodes the table at `index` as a record of `type`, replacing out's contents. Integers take
// any number or numeric string (truncated toward zero); decimals and doubles take anything
// tonumber would (else 0); booleans, strings and records must be exactly that; arrays are
// tables (or have __pairs) read from 1 to the first nil, map arrays every value in pairs()
// order. Undeclared fields are ignored. More than SpCodec::MAX_DEPTH levels, or more than
// SpCodec::MAX_SIZE bytes, fail.
void Encode(lua_State* L, const SpType& type, int index, std::vector<std::uint8_t>& out);

// Decodes a record of `type` from the start of data and pushes it as a table, or stores its
// fields into the table at `target` (when not 0) and pushes that. Returns the bytes used
// (trailing bytes are ignored). Malformed data fails with "decode error"; map arrays whose
// elements lack their key fail with the standard's own texts.
std::size_t Decode(lua_State* L, const SpType& type, std::span<const std::uint8_t> data, int target);
} // namespace hk::sprotolua
