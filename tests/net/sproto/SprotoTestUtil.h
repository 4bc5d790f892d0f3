#pragma once
// Helpers of the codec tests: hex text, the vectors file, and JSON <-> SpObject conversion
// following the vectors' conventions (byte strings that are not UTF-8 are {"$hex": "..."}).

#include "net/sproto/SpObject.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

namespace hk
{
class SpStream;
class SpType;
} // namespace hk

namespace hk::test
{
// Hex text may be grouped with spaces ("0200 0400"); Compact drops them.
std::vector<std::uint8_t> FromHex(const std::string& hex);
std::string Compact(const std::string& hex);
std::string ToHex(std::span<const std::uint8_t> bytes);
// The stream's data from its offset to its tail.
std::string StreamHex(const SpStream& stream);

// The vectors file from the test data folder.
nlohmann::json LoadVectors();

// A record of the type from its JSON form; the schema decides each value's kind.
SpObject FromJson(const SpType& type, const nlohmann::json& value);
// Any value as JSON; null table values are left out.
nlohmann::json ToJson(const SpObject& obj);
// For failure messages: never throws on bytes that are not UTF-8.
std::string Dump(const nlohmann::json& value);
} // namespace hk::test
