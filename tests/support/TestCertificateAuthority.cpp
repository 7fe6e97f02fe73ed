/*
 * Builds a self-signed authority and a server certificate signed by it, in memory with OpenSSL.
 * The constructor does all the work, the authority first, because the server certificate takes its
 * issuer name, key identifier and signature from it. The authority's private key is freed when the
 * constructor ends, so nothing more can be signed with it later; its PEM text and the server's
 * certificate, key and names remain. A failed Check throws out of Get, and the next call of Get
 * starts over.
 */
#include "tests/support/TestCertificateAuthority.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "tests/support/Fixtures.h"

namespace {

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The caller owns the key and has to free it.
EVP_PKEY* NewKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    Check(key != nullptr, "key");
    return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Values such as "hash" and "keyid:always" are worked out from these two certificates, so the
    // subject's public key must be set before this call.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    // The certificate holds its own copy of the extension.
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `commonName`, valid from an hour ago for a day; not signed yet.
std::unique_ptr<X509, X509Deleter> NewCertificate(EVP_PKEY* key, const char* commonName, long serial) {
    std::unique_ptr<X509, X509Deleter> certificate(X509_new());
    Check(certificate != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 version 3, the one that has extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    // Counted from now and not from notBefore, so the whole span is 25 hours.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    // Takes a reference of its own; the caller still frees its key.
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    return certificate;
}

std::string ToPem(X509* certificate) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    Check(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // Copied by size, as the bytes belong to the BIO, which is freed on return, and have no
    // terminating zero.
    return std::string(data, static_cast<std::size_t>(size));
}

std::vector<std::string> FixtureHosts() {
    // The wildcard stands for one label and does not cover example.test itself, hence both names.
    std::vector<std::string> names{"example.test", "*.example.test", "localhost"};
    std::error_code error;
    // With the error code, a folder that can't be opened gives an empty loop, and the fixed names
    // remain.
    for (const auto& entry : std::filesystem::directory_iterator(FixturePath("web"), error)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace

const TestCertificateAuthority& TestCertificateAuthority::Get() {
    static const TestCertificateAuthority authority;
    return authority;
}

TestCertificateAuthority::TestCertificateAuthority() : serverNames_(FixtureHosts()) {
    std::unique_ptr<EVP_PKEY, KeyDeleter> authorityKey(NewKey());
    auto authority = NewCertificate(authorityKey.get(), "orbitClip3 test authority", 1);
    // Issuer and subject are the same name, which makes this a root certificate.
    X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
    AddExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Has to be there before the server certificate is built: its "keyid:always" copies this
    // identifier and fails without one.
    AddExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
    Check(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "authority signature");
    authorityPem_ = ToPem(authority.get());

    serverKey_ = NewKey();
    auto server = NewCertificate(serverKey_, "fixture web server", 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get()));
    std::string alternativeNames = "IP:127.0.0.1";
    for (const auto& name : serverNames_) alternativeNames += ",DNS:" + name;
    AddExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), authority.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server.get(), authority.get(), NID_subject_key_identifier, "hash");
    AddExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
    AddExtension(server.get(), authority.get(), NID_subject_alt_name, alternativeNames);
    // Signed last, because the signature covers the names, dates and extensions set above.
    Check(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "server signature");
    // From here on the destructor frees it.
    serverCertificate_ = server.release();
}

TestCertificateAuthority::~TestCertificateAuthority() {
    X509_free(serverCertificate_);
    EVP_PKEY_free(serverKey_);
}
