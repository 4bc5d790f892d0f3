#pragma once
// Lua tables to protocol-buffer bytes and back, for pb and protobuf.c. The wire format is
// written and read here, straight from and into Lua tables, walking the descriptor pool's
// layout of each type (PbSchema.h); libprotobuf itself only describes the types.
//
// A message is a table of field name -> value, read and written raw (no metamethods):
//   integers      Lua numbers; an integer field takes only integral numbers in its range, and a
//                 64-bit value decodes only when a double holds it exactly (else an error)
//   float, double numbers; bool booleans; string, bytes Lua strings (not checked for UTF-8)
//   enum          the value's name, or its number; decoded as the name (the number when the
//                 type has no value of that number)
//   message       a table; repeated fields arrays (1..#t); maps tables of key -> value
// Fields are written in number order, packed where the type says so; a proto3 field without
// presence is left out when it holds its zero. Decoding takes packed and unpacked repeated
// scalars alike, merges a repeated singular message, keeps the last member of a oneof and
// skips unknown fields. A table key that names no field, two members of one oneof, a value of
// the wrong type, malformed bytes, and nesting deeper than PbSchema::MAX_DEPTH throw PbError
// naming the type and field. Map entries are written in key order, so equal tables encode
// to equal bytes.

#include "script/modules/PbSchema.h"

#include <span>
#include <string>

namespace hk::pb
{
// Pushes the encoding of the table at `index` (an absolute index).
void Encode(lua_State* L, const MessageInfo& m, int index);
// Pushes the message decoded from `bytes`. With `defaults`, every message table gets the
// metatable whose __index gives the type's defaults for fields that were not on the wire.
void Decode(lua_State* L, PbSchema& schema, const MessageInfo& m, std::span<const std::uint8_t> bytes, bool defaults);
} // namespace hk::pb
