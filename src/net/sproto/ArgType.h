#pragma once
// Kinds of dynamic sproto values. Scripts and dumps see the numbers, so the values are fixed.

namespace hk
{
enum class ArgType : int
{
    Table = 0,
    Array = 1,
    Boolean = 2,
    String = 3,
    Int = 4,
    Long = 5,
    Bytes = 6,
    Null = 7,
    // The wire's IEEE-754 doubles and the values of integer(N) fixed-point fields.
    Double = 8,
};

// The enumeration name ("Table", "Int" ...), for messages.
const char* ArgTypeName(ArgType type);
} // namespace hk
