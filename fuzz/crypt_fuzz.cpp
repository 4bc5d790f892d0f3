// libFuzzer target for the packet cipher's readers of outside data: a public key in DER form
// (the wrapped key of the settings, or one a peer hands over) and a received body deciphered
// under a session key. Either gives a value or a clear error, never a bad read.

#include "engine/core/Log.h"
#include "net/crypt/ProtoEncrypt.h"
#include "net/crypt/RSADERParser.h"

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (hk::engine::Debug::SetConsoleEcho(false), true);
    (void)quiet;
    hk::engine::ByteView bytes(data, size);
    try
    {
        (void)hk::RSADERParser::ParsePublicKey(bytes);
    }
    catch (const std::exception&)
    {
    }
    try
    {
        (void)hk::ProtoEncrypt::DecodePublicKey(bytes, hk::engine::ByteView(data, size < 8 ? size : 8));
    }
    catch (const std::exception&)
    {
    }
    (void)hk::ProtoEncrypt::SCalcDataLen(bytes);
    return 0;
}
