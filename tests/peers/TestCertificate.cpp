/*
 * Generates an EC key and a certificate signed with it, writes both as PEM files to a new
 * temporary folder and loads them into a server TLS context. The constructor does all of this and
 * throws when a step it checks fails; the destructor frees the context and deletes the folder.
 * instance() and untrusted() each keep one object in a function-local static, so the files and the
 * context last until the process exits.
 */
#include "peers/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace peers {

namespace {

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate. The "hash" key identifier is computed from the
    // subject's public key, so the key must be set before extensions are added.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("test certificate: extension");
    // Adds a copy at the end (-1), so the original is still ours to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

void writePem(const std::string& path, X509* certificate, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        throw std::runtime_error("test certificate: cannot write " + path);
    // A null certificate selects the key, which is written without encryption so that it loads
    // without a passphrase.
    bool ok = certificate
                  ? PEM_write_X509(file, certificate) == 1
                  : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(file);
    if (!ok)
        throw std::runtime_error("test certificate: PEM");
}

} // namespace

TestCertificate::TestCertificate(const char* label) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tscert-XXXXXX").string();
    // mkdtemp() writes the chosen name over the X's, hence the modifiable string, and makes the
    // folder accessible to its owner only.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("test certificate: mkdtemp");
    m_folder = pattern;
    m_certFile = m_folder + "/" + label + "-cert.pem";
    m_keyFile = m_folder + "/" + label + "-key.pem";

    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (!key || !certificate)
        throw std::runtime_error("test certificate: key");
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), std::rand() % 100000 + 1);
    // Starting an hour back tolerates small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7L * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(label), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, NID_subject_key_identifier, "hash");
    // A client that connects by address is matched against the IP entry, not the common name.
    addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // The signature covers everything set above, so it has to come last.
    if (X509_sign(certificate, key, EVP_sha256()) == 0)
        throw std::runtime_error("test certificate: sign");
    writePem(m_certFile, certificate, nullptr);
    writePem(m_keyFile, nullptr, key);
    X509_free(certificate);
    EVP_PKEY_free(key);

    m_serverContext = SSL_CTX_new(TLS_server_method());
    if (!m_serverContext ||
        SSL_CTX_use_certificate_file(m_serverContext, m_certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_serverContext, m_keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("test certificate: server context");
}

TestCertificate::~TestCertificate() {
    SSL_CTX_free(m_serverContext);
    // With an error code remove_all() reports failure without throwing, as a destructor needs.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

const TestCertificate& TestCertificate::instance() {
    static const TestCertificate certificate("tessarin-test");
    return certificate;
}

const TestCertificate& TestCertificate::untrusted() {
    static const TestCertificate certificate("stranger");
    return certificate;
}

} // namespace peers
