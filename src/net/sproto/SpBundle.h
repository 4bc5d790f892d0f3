#pragma once
// The standard's binary schema (the "bundle"): a parsed schema written in that form, a bundle
// loaded back into a type manager, and a readable listing of a schema. A bundle is outside
// input: a malformed one gives null and a reason, never a crash.

#include "net/sproto/SpTypeManager.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace hk
{
class SpBundle
{
public:
    // The schema of the bundle itself: a bundle is a "group" record of it.
    static const char* const SCHEMA;

    // The bundle of every type and protocol, laid out as the standard's loaders expect (types
    // by full name, fields and protocols by tag). Throws std::invalid_argument for a value the
    // format cannot hold (a tag or index beyond 32766) or a type that is not defined.
    static std::vector<std::uint8_t> Compile(SpTypeManager& manager);
    // A new manager holding the bundle's types and protocols; null with error set when the
    // bundle is malformed or its types do not fit this codec (see SpType::AddField).
    static std::unique_ptr<SpTypeManager> Load(std::span<const std::uint8_t> bundle, std::string& error);
    // The types (".Name { field tag : type }") and then the protocols, one line per protocol.
    static std::string Dump(SpTypeManager& manager);
};
} // namespace hk
