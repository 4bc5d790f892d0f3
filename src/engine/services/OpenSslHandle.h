#pragma once
// Owning handles of OpenSSL objects: each frees its object with the library's own function.

#include <memory>
#include <openssl/evp.h>

namespace hk::engine
{
template <auto Free> struct OpenSslFree
{
    template <typename T> void operator()(T* p) const { Free(p); }
};

using PkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX_free>>;
} // namespace hk::engine
