#pragma once
// Parser of the sproto schema language. A text is parsed and checked as a whole (syntax, unique
// names and tags, every type name resolved by the scope rules, map keys); only then are its
// types (inner types before their outer type, in text order) and protocols reported, so a
// failing text reports nothing. Field type names reach the listener as full names.

#include "net/sproto/SpProtoParserListener.h"

#include <string>
#include <string_view>

namespace hk
{
class SpStream;

class SpProtoParser
{
public:
    explicit SpProtoParser(SpProtoParserListener* listener) : mListener(listener) {}

    // False (logged) when the text is not a valid schema.
    bool Parse(std::string_view str);
    // The schema text from the stream's position to its tail; the position moves past it.
    bool Parse(SpStream& stream);

    // The last failure's text.
    const std::string& Error() const { return mError; }

private:
    SpProtoParserListener* mListener;
    std::string mError;
};
} // namespace hk
