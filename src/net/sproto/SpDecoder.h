#pragma once
// Reads one record of the sproto wire format from outside bytes (used by SpCodec). Every
// length is checked against what is left before it is used, nesting is limited to
// SpCodec::MAX_DEPTH, and one decoding creates at most SpCodec::MAX_SIZE values, so hostile
// input cannot read out of bounds, exhaust the stack or blow up memory.

#include "net/sproto/SpCodec.h"
#include "net/sproto/SpField.h"
#include "net/sproto/SpObject.h"
#include "net/sproto/SpType.h"
#include "net/sproto/SpWire.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

namespace hk
{
class SpTypeManager;

class SpDecoder
{
public:
    explicit SpDecoder(SpTypeManager* typeManager) : mTypeManager(typeManager) {}

    // False with Error() set on failure; used receives the bytes the record took.
    bool Decode(const SpType* type, std::span<const std::uint8_t> data, SpObject& out, std::size_t& used);
    const std::string& Error() const { return mError; }

private:
    std::size_t Record(const SpType* type, const std::uint8_t* p, std::size_t n, int depth, SpObject& out);
    // A record of a resolved type at an allowed depth.
    std::size_t Body(const SpType* type, const SpType::FieldLayout& layout, const std::uint8_t* p, std::size_t n,
                     int depth, SpObject& out);
    void InlineOther(const SpType* owner, const SpField& f, std::int64_t value, SpObject& out) const;
    void Value(const SpType* owner, const SpField& f, const std::uint8_t* p, std::size_t n, int depth, SpObject& out);
    void Array(const SpType* owner, const SpField& f, const std::uint8_t* p, std::size_t n, int depth, SpObject& out);
    // Run for every value: the tests inline, the failure out of line.
    static SpObject Integer(const SpField& f, std::int64_t value)
    {
        if (f.Decimal >= 0)
            return SpObject(static_cast<double>(value) / spwire::POW10[f.Decimal]);
        SpObject out;
        out.SetInteger(value);
        return out;
    }
    void CheckField(const SpType* owner, const SpField& f) const
    {
        if (!f.Type || f.Decimal >= static_cast<int>(std::size(spwire::POW10))) [[unlikely]]
            BadField(owner, f);
    }
    [[noreturn]] void BadField(const SpType* owner, const SpField& f) const;
    void Spend(std::size_t values)
    {
        mValues += values;
        if (mValues > static_cast<std::size_t>(SpCodec::MAX_SIZE))
            TooManyValues();
    }
    [[noreturn]] static void TooManyValues();
    const SpType* Ready(const SpType* type) const { return type->IsResolved() ? type : Resolve(type); }
    const SpType* Resolve(const SpType* type) const;
    [[noreturn]] void Fail(const SpType* owner, const SpField* f, const std::string& what) const;

    SpTypeManager* mTypeManager;
    std::size_t mValues = 0;
    std::string mError;
};
} // namespace hk
