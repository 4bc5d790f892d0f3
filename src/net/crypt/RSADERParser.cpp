/*
 * Turns DER bytes into a tree of elements and takes the modulus and exponent out of it for an RSA
 * encoder. CreateEncoder calls ParsePublicKey, which decodes twice: the outer structure first,
 * then the key nested inside its second element. Reader does the recursive walk with one shared
 * cursor, passed by reference, so a finished element leaves it at the next one. Nothing is kept
 * between calls.
 */
#include "net/crypt/RSADERParser.h"

#include <fmt/core.h>

namespace hk
{
namespace
{
constexpr std::uint8_t CONSTRUCTED = 0x20;
// Far deeper than any key; bounds the recursion on hostile input.
constexpr int MAX_DEPTH = 32;

class Reader
{
public:
    explicit Reader(engine::ByteView data) : m_data(data) {}

    // The element at `at`, which must end by `end`; `at` moves past it.
    DERNotation Element(std::size_t& at, std::size_t end, int depth) const
    {
        // The outermost element has depth 0, so 33 nested levels pass and the next is refused.
        if (depth > MAX_DEPTH)
            throw DerError("DERDecode: elements nested too deeply");
        if (at >= end)
            throw DerError(fmt::format("DERDecode: no element at offset {}", at));
        DERNotation element;
        element.tag = m_data[at++];
        const std::size_t length = Length(at, end);
        // Comparing with the space left, instead of adding first, keeps a large length from
        // overflowing at + length.
        if (length > end - at)
            throw DerError(fmt::format("DERDecode: element of {} bytes at offset {} runs past the end", length, at));
        const std::size_t contentEnd = at + length;
        if (element.tag & CONSTRUCTED)
        {
            // Children are bounded by this element's own end, not the end of the data, so a child
            // cannot reach into its parent's sibling. The loop thus stops exactly at contentEnd.
            while (at < contentEnd)
                element.constructed.push_back(Element(at, contentEnd, depth + 1));
        }
        else
        {
            element.content.assign(m_data.begin() + static_cast<std::ptrdiff_t>(at),
                                   m_data.begin() + static_cast<std::ptrdiff_t>(contentEnd));
            at = contentEnd;
        }
        return element;
    }

private:
    std::size_t Length(std::size_t& at, std::size_t end) const
    {
        if (at >= end)
            throw DerError("DERDecode: the data ends before a length");
        const std::uint8_t first = m_data[at++];
        if (first < 0x80)
            return first;
        // 0x81 announces one length byte and 0x82 two; 0x80, the indefinite form, and longer
        // counts give 0 and are refused. The bytes 82 01 22 yield 1 * 256 + 34 = 290.
        const std::size_t count = first == 0x81 ? 1 : first == 0x82 ? 2 : 0;
        if (count == 0)
            throw DerError("DERGetNLength Unexpected length");
        if (end - at < count)
            throw DerError("DERDecode: the data ends inside a length");
        std::size_t length = 0;
        for (std::size_t i = 0; i < count; ++i)
            length = length << 8 | m_data[at++];
        return length;
    }

    engine::ByteView m_data;
};

// A primitive element has no children and fails here too, which makes the indexing in
// ParsePublicKey valid. Further elements are tolerated.
void RequireTwoElements(const DERNotation& parent, const char* what)
{
    if (parent.constructed.size() < 2)
        throw std::out_of_range(fmt::format("RSADERParser: the {} has {} elements, expected at least two", what,
                                            parent.constructed.size()));
}
} // namespace

std::optional<engine::Bytes> RSAEncoder::Encrypt(engine::ByteView data) const
{
    return engine::Crypto::RsaPkcs1Encrypt(m_parameters.Modulus, m_parameters.Exponent, data);
}

DERNotation RSADERParser::DERDecode(engine::ByteView data, std::size_t offset)
{
    // An offset equal to the size passes here and is refused by Element as having no element.
    if (offset > data.size())
        throw DerError(fmt::format("DERDecode: offset {} lies beyond the {} bytes of data", offset, data.size()));
    return Reader(data).Element(offset, data.size(), 0);
}

RSAParameters RSADERParser::ParsePublicKey(engine::ByteView PubKeyBytes)
{
    const DERNotation info = DERDecode(PubKeyBytes, 0);
    RequireTwoElements(info, "SubjectPublicKeyInfo");
    // The BIT STRING's first content byte counts its unused bits.
    const DERNotation key = DERDecode(info.constructed[1].content, 1);
    RequireTwoElements(key, "RSAPublicKey");
    return RSAParameters{key.constructed[0].content, key.constructed[1].content};
}

RSAEncoder RSADERParser::CreateEncoder(engine::ByteView PubKeyBytes)
{
    return RSAEncoder(ParsePublicKey(PubKeyBytes));
}
} // namespace hk
