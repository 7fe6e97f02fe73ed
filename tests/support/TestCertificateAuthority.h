#pragma once

#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// A throwaway certificate authority made when a test process first needs it, and one server
// certificate it signed for every host the fixture web server answers: each folder of
// tests/fixtures/web, example.test and *.example.test, localhost and 127.0.0.1. The programs
// never see it; tests trust it through platform::TrustCertificateAuthorityForTesting.
// Made once per process; the servers of every test share it.
class TestCertificateAuthority {
public:
    static const TestCertificateAuthority& Get();

    const std::string& AuthorityPem() const { return authorityPem_; }
    X509* ServerCertificate() const { return serverCertificate_; }
    EVP_PKEY* ServerKey() const { return serverKey_; }
    const std::vector<std::string>& ServerNames() const { return serverNames_; }

private:
    TestCertificateAuthority();
    ~TestCertificateAuthority();

    std::string authorityPem_;
    X509* serverCertificate_ = nullptr;
    EVP_PKEY* serverKey_ = nullptr;
    std::vector<std::string> serverNames_;
};
