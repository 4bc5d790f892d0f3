#pragma once
// A throw-away certificate authority for TLS tests: a CA made at run time, server certificates
// it signs, and its certificate as a PEM bundle for the HTTP client to trust.

#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string>
#include <vector>

namespace hk::test
{
struct PkeyFree
{
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free
{
    void operator()(X509* p) const { X509_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct IssuedCertificate
{
    PkeyPtr key;
    X509Ptr cert;
};

struct CertificateRequest
{
    std::vector<std::string> ipNames = {};  // subjectAltName IP entries, e.g. "127.0.0.1"
    std::vector<std::string> dnsNames = {}; // subjectAltName DNS entries
    bool expired = false;                   // validity ended a day ago
};

class TestCertificateAuthority
{
public:
    TestCertificateAuthority();
    IssuedCertificate Issue(const CertificateRequest& request) const;
    void WritePemBundle(const std::filesystem::path& path) const;

private:
    IssuedCertificate m_ca;
};
} // namespace hk::test
