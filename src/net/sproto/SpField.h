#pragma once
// One field of a record type, as the schema declares it.

#include <cstdint>
#include <string>

namespace hk
{
class SpType;

class SpField
{
public:
    std::string Name;
    // The resolved record or built-in type; null until the type manager resolves TypeName.
    SpType* Type = nullptr;
    // The element type's full name for arrays ("integer", "Person.PhoneNumber").
    std::string TypeName;
    // Tags are 16-bit on the wire (0..32766 in a schema).
    std::int32_t Tag = 0;
    bool IsArray = false;
    // Digits N of an integer(N) fixed-point field (or array), -1 for a plain integer.
    int Decimal = -1;
    // Map-style arrays: "*T(Key)" names the element field that keys the map; "*T()" (IsMap) is a
    // two-field map keyed by the field with the smaller tag. KeyTag is that field's tag once
    // resolved, -1 otherwise. On the wire both are plain arrays of T.
    std::string Key;
    bool IsMap = false;
    std::int32_t KeyTag = -1;
    // Position among the type's present fields (the fixed-key table index), set by the type.
    int Index = -1;
};
} // namespace hk
