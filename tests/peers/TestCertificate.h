// A self-signed certificate for 127.0.0.1 and localhost, made once per test
// run in a private temporary folder (removed at exit), and the server-side
// TLS context that presents it.
#pragma once

#include <string>

struct ssl_ctx_st;

namespace peers {

class TestCertificate {
  public:
    // The process-wide certificate, made on first use.
    static const TestCertificate& instance();

    // PEM file of the certificate: what a client is told to trust.
    const std::string& certificateFile() const { return m_certFile; }
    // Server context presenting the certificate (owned here).
    ssl_ctx_st* serverContext() const { return m_serverContext; }

    // Another self-signed certificate, for the same names, that clients are
    // not told to trust.
    static const TestCertificate& untrusted();

    ~TestCertificate();

  private:
    explicit TestCertificate(const char* label);
    std::string m_folder;
    std::string m_certFile;
    std::string m_keyFile;
    ssl_ctx_st* m_serverContext = nullptr;
};

} // namespace peers
