/*
 * Makes real X.509 certificates in memory with OpenSSL so that TLS tests need no stored keys. The
 * constructor builds a self-signed CA, Issue signs server certificates with the CA's key, and
 * WritePemBundle saves the CA certificate for a client to trust. Both kinds take the same path:
 * new key, bare certificate, extensions, and the signature last. A failed step that is checked
 * throws and ends the setup at once.
 */
#include "TestCertificates.h"

#include <atomic>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace hk::test
{
namespace
{
// In seconds, the unit X509_gmtime_adj takes for its offset from now.
constexpr long DAY = 24 * 60 * 60;

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

PkeyPtr NewKey()
{
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    // Extensions such as "hash" and "keyid:always" are computed from the keys of the subject and
    // the issuer, which OpenSSL reads through this context.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the original still belongs to this function and is freed
    // below.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`; self-signed when no issuer is given.
X509Ptr NewCertificate(EVP_PKEY* key, const char* commonName, bool expired, X509* issuer)
{
    // Shared by all authorities in the process and atomic, so two certificates do not get the same
    // serial even when tests issue them from several threads.
    static std::atomic<long> serial{1};
    X509Ptr cert(X509_new());
    Check(cert != nullptr, "allocation");
    X509_set_version(cert.get(), X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // A current certificate runs from yesterday to tomorrow, which tolerates small clock
    // differences. An expired one ran from ten days ago to one day ago, so its dates are in order
    // and just lie in the past.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), expired ? -10 * DAY : -DAY);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), expired ? -DAY : DAY);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

// Has to come after the last change to the certificate, because the signature covers its whole
// content.
void Sign(X509* cert, EVP_PKEY* key)
{
    Check(X509_sign(cert, key, EVP_sha256()) > 0, "signing");
}
} // namespace

TestCertificateAuthority::TestCertificateAuthority()
{
    m_ca.key = NewKey();
    m_ca.cert = NewCertificate(m_ca.key.get(), "Hearthkit Test CA", false, nullptr);
    X509* ca = m_ca.cert.get();
    AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Needed by Issue later: the authority key identifier of an issued certificate is taken from
    // this extension of the CA.
    AddExtension(ca, ca, NID_subject_key_identifier, "hash");
    Sign(ca, m_ca.key.get());
}

IssuedCertificate TestCertificateAuthority::Issue(const CertificateRequest& request) const
{
    IssuedCertificate issued;
    issued.key = NewKey();
    const std::string commonName = !request.dnsNames.empty() ? request.dnsNames.front() : "test server";
    issued.cert = NewCertificate(issued.key.get(), commonName.c_str(), request.expired, m_ca.cert.get());
    std::string altNames;
    for (const auto& ip : request.ipNames)
        altNames += (altNames.empty() ? "IP:" : ",IP:") + ip;
    for (const auto& dns : request.dnsNames)
        altNames += (altNames.empty() ? "DNS:" : ",DNS:") + dns;
    X509* cert = issued.cert.get();
    AddExtension(cert, m_ca.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, m_ca.cert.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(cert, m_ca.cert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert, m_ca.cert.get(), NID_authority_key_identifier, "keyid:always");
    // With no names at all the extension is left out, as there would be no value to build it from.
    if (!altNames.empty())
        AddExtension(cert, m_ca.cert.get(), NID_subject_alt_name, altNames);
    Sign(cert, m_ca.key.get());
    return issued;
}

void TestCertificateAuthority::WritePemBundle(const std::filesystem::path& path) const
{
    BIO* out = BIO_new_file(path.c_str(), "w");
    Check(out != nullptr, "bundle file");
    // The result is kept until the file is closed, since Check may throw and would otherwise leave
    // the BIO open.
    const bool written = PEM_write_bio_X509(out, m_ca.cert.get()) == 1;
    BIO_free(out);
    Check(written, "bundle write");
}
} // namespace hk::test
