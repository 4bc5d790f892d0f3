#pragma once
// `hearthkit sproto`: encode, decode, pack, unpack, dump and compile with a sproto schema file.
// Each returns the exit status; a failure prints one error line on standard error and gives 1.
// Values are JSON: records as objects, arrays as arrays (map arrays too, in wire order),
// numbers, booleans, strings as their UTF-8 text and a byte string that is not valid UTF-8 as
// {"$hex": "..."}; an absent field is absent.

#include <string>

namespace hk::cli
{
struct SprotoOptions
{
    std::string schemaFile;
    // A record type's full name ("Person.PhoneNumber") or a protocol's "NAME.request" or
    // "NAME.response".
    std::string type;
    // The JSON value (encode) or the hexadecimal bytes (decode, pack, unpack).
    std::string input;
    std::string outFile; // compile
    bool packed = false; // encode prints the packed form; decode unpacks its input first
};

// The record's encoding as upper-case hexadecimal with no spaces.
int SprotoEncode(const SprotoOptions& options);
// The record as one line of JSON.
int SprotoDecode(const SprotoOptions& options);
int SprotoPack(const SprotoOptions& options);
int SprotoUnpack(const SprotoOptions& options);
// The schema's record types and protocols, in schema syntax with full type names.
int SprotoDump(const SprotoOptions& options);
// Writes the schema's standard binary form to the output file.
int SprotoCompile(const SprotoOptions& options);
} // namespace hk::cli
