#pragma once
// The schema of the sproto fuzz targets, and its record types in the order an input's first
// byte picks them. The seed maker encodes its seeds with the same schema.

namespace hk::fuzz
{
inline constexpr const char* SCHEMA = R"(
.package { type 0 : integer  session 1 : integer }
.Item { id 0 : integer  count 1 : integer }
.Pair { k 0 : string  v 1 : double }
.Node {
    i 0 : integer
    b 1 : boolean
    s 2 : string
    bin 3 : binary
    d 4 : double
    child 6 : Node
    ints 7 : *integer
    bools 8 : *boolean
    strs 9 : *string
    dbls 10 : *double
    items 12 : *Item(id)
    pairs 13 : *Pair()
    kids 15 : *Node
}
.Dec { dec 0 : integer(3)  decs 1 : *integer(2)  node 2 : Node }
)";

// Decimals are last: huge stored values do not survive the trip through a number.
inline constexpr const char* TYPES[] = {"package", "Item", "Pair", "Node", "Dec"};
} // namespace hk::fuzz
