/*
 * Holds constant data only: a descriptor text and a list of names that refer to messages in it.
 * The two are tied by spelling alone, so renaming the package or a listed message in the text
 * needs the same change in the list, and the compiler won't notice a mismatch.
 */
#pragma once
// The schema of the protocol-buffer fuzz target (a file descriptor in text form), and its message
// types in the order an input's first byte picks them. The seed maker encodes its seeds with the
// same schema.

namespace hk::fuzz
{
// Node covers the scalar types of proto3 and nests in itself through child, kids and the values of
// byId, so an input can go arbitrarily deep. Field numbers vary the tag length: by (15) has a
// one-byte tag, kind (16) needs two, and far gives 5000 * 8 + 1 = 40001, which takes three. In
// proto3 the repeated numbers and enums are packed by default, while names is not. Fields a and z
// share a oneof, so the later one on the wire wins.
inline constexpr const char* PB_SCHEMA = R"(
name: "fuzz.proto" package: "fuzz" syntax: "proto3"
enum_type { name: "Kind" value { name: "NONE" number: 0 } value { name: "ONE" number: 1 } }
message_type {
  name: "Node"
  field { name: "i32" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL }
  field { name: "i64" number: 2 type: TYPE_INT64 label: LABEL_OPTIONAL }
  field { name: "u32" number: 3 type: TYPE_UINT32 label: LABEL_OPTIONAL }
  field { name: "u64" number: 4 type: TYPE_UINT64 label: LABEL_OPTIONAL }
  field { name: "s32" number: 5 type: TYPE_SINT32 label: LABEL_OPTIONAL }
  field { name: "s64" number: 6 type: TYPE_SINT64 label: LABEL_OPTIONAL }
  field { name: "f32" number: 7 type: TYPE_FIXED32 label: LABEL_OPTIONAL }
  field { name: "f64" number: 8 type: TYPE_FIXED64 label: LABEL_OPTIONAL }
  field { name: "sf32" number: 9 type: TYPE_SFIXED32 label: LABEL_OPTIONAL }
  field { name: "sf64" number: 10 type: TYPE_SFIXED64 label: LABEL_OPTIONAL }
  field { name: "fl" number: 11 type: TYPE_FLOAT label: LABEL_OPTIONAL }
  field { name: "db" number: 12 type: TYPE_DOUBLE label: LABEL_OPTIONAL }
  field { name: "b" number: 13 type: TYPE_BOOL label: LABEL_OPTIONAL }
  field { name: "s" number: 14 type: TYPE_STRING label: LABEL_OPTIONAL }
  field { name: "by" number: 15 type: TYPE_BYTES label: LABEL_OPTIONAL }
  field { name: "kind" number: 16 type: TYPE_ENUM type_name: ".fuzz.Kind" label: LABEL_OPTIONAL }
  field { name: "child" number: 17 type: TYPE_MESSAGE type_name: ".fuzz.Node" label: LABEL_OPTIONAL }
  field { name: "kids" number: 18 type: TYPE_MESSAGE type_name: ".fuzz.Node" label: LABEL_REPEATED }
  field { name: "ints" number: 19 type: TYPE_SINT64 label: LABEL_REPEATED }
  field { name: "names" number: 20 type: TYPE_STRING label: LABEL_REPEATED }
  field { name: "kinds" number: 21 type: TYPE_ENUM type_name: ".fuzz.Kind" label: LABEL_REPEATED }
  field { name: "byName" number: 22 type: TYPE_MESSAGE type_name: ".fuzz.Node.ByNameEntry" label: LABEL_REPEATED }
  field { name: "byId" number: 23 type: TYPE_MESSAGE type_name: ".fuzz.Node.ByIdEntry" label: LABEL_REPEATED }
  field { name: "a" number: 24 type: TYPE_INT32 label: LABEL_OPTIONAL oneof_index: 0 }
  field { name: "z" number: 25 type: TYPE_STRING label: LABEL_OPTIONAL oneof_index: 0 }
  field { name: "far" number: 5000 type: TYPE_DOUBLE label: LABEL_REPEATED }
  nested_type {
    name: "ByNameEntry" options { map_entry: true }
    field { name: "key" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL }
    field { name: "value" number: 2 type: TYPE_INT32 label: LABEL_OPTIONAL }
  }
  nested_type {
    name: "ByIdEntry" options { map_entry: true }
    field { name: "key" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL }
    field { name: "value" number: 2 type: TYPE_MESSAGE type_name: ".fuzz.Node" label: LABEL_OPTIONAL }
  }
  oneof_decl { name: "pick" }
}
)";

// Full names without the leading dot that type_name uses in the schema. Reordering them changes
// the type that an existing input is read as. ByIdEntry makes a map entry the outermost message,
// with its key as field 1 and a Node as field 2.
inline constexpr const char* PB_TYPES[] = {"fuzz.Node", "fuzz.Node.ByIdEntry"};
} // namespace hk::fuzz
