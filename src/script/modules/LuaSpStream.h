#pragma once
// The codec stream (SpStream) as a Lua class. A stream pushed to Lua is shared: the userdata
// keeps it alive as long as scripts hold it. Scripts read
//   stream.Position          the read position (assignable, from the offset up to the tail)
//   stream.Length            the bytes of data (tail - offset)
//   stream:Remaining()       the bytes from the position to the tail, as a Lua string
// and sproto.core's decode and unpack take a stream in place of a string, reading from its
// position to its tail. The class is recognised by its metatable alone.

#include "script/binding/LuaApi.h"

#include <memory>

namespace hk
{
class SpStream;

// Pushes a userdata sharing the stream (the network bridge hands received packets over so).
void PushSpStream(lua_State* L, std::shared_ptr<SpStream> stream);
// The stream at index, or null when the value is no stream userdata.
SpStream* ToSpStream(lua_State* L, int index);
} // namespace hk
