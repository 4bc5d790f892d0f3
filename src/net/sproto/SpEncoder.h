#pragma once
// Writes one record in the sproto wire format at a stream's position (used by SpCodec).
//
// A record's header holds one slot per present field plus one skip slot per gap, so its size
// is known only at the end. The encoder reserves the type's largest possible header, writes
// the data part behind it, and slides the data down when fewer slots were used; for a type
// whose tags run 0..n-1 with every field present nothing moves. A fixed-key table whose key
// array is the type's own (every decoded record) is read by index instead of by name.

#include "net/sproto/SpCodec.h"
#include "net/sproto/SpField.h"
#include "net/sproto/SpObject.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpType.h"
#include "net/sproto/SpWire.h"

#include <string>

namespace hk
{
class SpTypeManager;

class SpEncoder
{
public:
    SpEncoder(SpTypeManager* typeManager, SpStream& out) : mTypeManager(typeManager), mOut(out) {}

    // False with Error() set on failure; the stream then holds partial bytes past its start.
    bool Encode(const SpType* type, const SpObject& obj);
    const std::string& Error() const { return mError; }

private:
    void Record(const SpType* type, const SpObject& obj, int depth);
    // A record of a resolved type at an allowed depth.
    void Body(const SpType* type, const SpType::FieldLayout& layout, const SpObject& obj, int depth);
    // The header slots of a record's fields, values found by valueOf(index, field); the count.
    template <typename ValueOf>
    int Fields(const SpType* type, const SpType::FieldLayout& layout, int headerAt, int depth, ValueOf valueOf);
    // An integer value that fits a header slot, and that slot.
    static bool InlineInteger(const SpObject& v, std::uint16_t& slot)
    {
        if (!v.IsInt() && !v.IsLong())
            return false;
        const std::int64_t x = v.AsLong();
        if (static_cast<std::uint64_t>(x) > static_cast<std::uint64_t>(spwire::MAX_INLINE))
            return false;
        slot = static_cast<std::uint16_t>((x + 1) * 2);
        return true;
    }
    std::uint16_t FieldValue(const SpType* owner, const SpField& f, const SpObject& v, int depth);
    void Array(const SpType* owner, const SpField& f, const SpObject& v, int depth);
    void Blob(const SpType* owner, const SpField& f, const SpObject& v);
    void Integer(std::int64_t value);
    // The hot paths below are inline; conversions, checks that fail and type resolution are not.
    std::int64_t ToInteger(const SpType* owner, const SpField& f, const SpObject& v) const
    {
        if (f.Decimal < 0 && (v.IsInt() || v.IsLong()))
            return v.AsLong();
        return ConvertToInteger(owner, f, v);
    }
    std::int64_t ConvertToInteger(const SpType* owner, const SpField& f, const SpObject& v) const;
    double ToDouble(const SpType* owner, const SpField& f, const SpObject& v) const;
    // Only claims that grow the stream check MAX_SIZE, so an encoding never grows it past that;
    // Encode checks the final size once.
    std::uint8_t* Claim(long long count)
    {
        if (count > SpCodec::MAX_SIZE || !mOut.CanWrite(static_cast<int>(count))) [[unlikely]]
            Reserve(count);
        return mOut.Claim(static_cast<int>(count));
    }
    void Reserve(long long count);
    [[noreturn]] static void TooLarge();
    void PatchLength(int lengthAt);
    const SpType* Ready(const SpType* type) const { return type->IsResolved() ? type : Resolve(type); }
    const SpType* Resolve(const SpType* type) const;
    [[noreturn]] void Fail(const SpType* owner, const SpField* f, const std::string& what) const;

    SpTypeManager* mTypeManager;
    SpStream& mOut;
    int mStart = 0;
    std::string mError;
};
} // namespace hk
