#include "http_test_peer.h"

#include "peers/NoSignalSocket.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxHead = 16384;
constexpr int kIoTimeoutSeconds = 5;
constexpr auto kMaxStall = std::chrono::seconds(20);

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test peer: ") + what);
}

void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "certificate extension");
    X509_EXTENSION_free(ext);
}

} // namespace

namespace url_fetch_test {

struct HttpTestPeer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() { SSL_CTX_free(ctx); }
};

HttpTestPeer::HttpTestPeer(bool tls, const std::string& folder) : m_tls(tls) {
    if (tls) {
        // A self-signed certificate for 127.0.0.1, valid for a day.
        EVP_PKEY* key = EVP_EC_gen("P-256");
        check(key != nullptr, "key");
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1");
        check(X509_sign(cert, key, EVP_sha256()) > 0, "signature");

        m_ca_file = folder + "/peer-ca.pem";
        FILE* out = std::fopen(m_ca_file.c_str(), "w");
        check(out != nullptr && PEM_write_X509(out, cert) == 1, "certificate file");
        std::fclose(out);

        m_ssl = std::make_unique<Tls>();
        m_ssl->ctx = SSL_CTX_new(TLS_server_method());
        check(m_ssl->ctx != nullptr && SSL_CTX_use_certificate(m_ssl->ctx, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(m_ssl->ctx, key) == 1,
              "TLS context");
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(m_listen >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    check(::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    check(::listen(m_listen, 8) == 0, "listen");
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

HttpTestPeer::~HttpTestPeer() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
}

void HttpTestPeer::answer(const std::string& target, HttpTestAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[target] = std::move(answer);
}

std::string HttpTestPeer::base_url() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> HttpTestPeer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void HttpTestPeer::serve() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        timeval timeout{kIoTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        handle(fd);
        ::close(fd);
    }
}

void HttpTestPeer::handle(int fd) {
    SSL* ssl = nullptr;
    if (m_tls) {
        ssl = SSL_new(m_ssl->ctx);
        if (!peers::attachSocketWithoutSigpipe(ssl, fd) || SSL_accept(ssl) != 1) {
            // A client that refuses the certificate ends here.
            SSL_free(ssl);
            ERR_clear_error();
            return;
        }
    }
    auto receive = [&](char* bytes, int size) {
        return ssl ? SSL_read(ssl, bytes, size) : static_cast<int>(::recv(fd, bytes, size, 0));
    };
    auto send_all = [&](const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const int n =
                ssl ? SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                    : static_cast<int>(
                          ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    };

    std::string head;
    char chunk[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
        const int n = receive(chunk, sizeof chunk);
        if (n <= 0)
            break;
        head.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t end = head.find("\r\n\r\n");
    if (end != std::string::npos) {
        head.resize(end);
        const std::size_t first = head.find(' ');
        const std::size_t second = head.find(' ', first + 1);
        const std::string target =
            first == std::string::npos ? std::string() : head.substr(first + 1, second - first - 1);
        HttpTestAnswer answer{"HTTP/1.1 404 Not Found\r\n", "no such test answer",
                              HttpTestAnswer::Kind::Normal};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(head);
            auto it = m_answers.find(target);
            if (it != m_answers.end())
                answer = it->second;
        }
        const std::string full_head = answer.head +
                                      "Content-Length: " + std::to_string(answer.body.size()) +
                                      "\r\nConnection: close\r\n\r\n";
        switch (answer.kind) {
        case HttpTestAnswer::Kind::Normal:
            send_all(full_head + answer.body);
            break;
        case HttpTestAnswer::Kind::Cut:
            send_all(full_head + answer.body.substr(0, answer.body.size() / 2));
            break;
        case HttpTestAnswer::Kind::Stall: {
            send_all(full_head + answer.body.substr(0, answer.body.size() / 2));
            const auto until = std::chrono::steady_clock::now() + kMaxStall;
            while (!m_stop && std::chrono::steady_clock::now() < until) {
                pollfd p{fd, POLLIN, 0};
                // The client giving up closes the connection; whatever it
                // sends before is dropped.
                if (::poll(&p, 1, 50) > 0 && ::recv(fd, chunk, sizeof chunk, 0) <= 0)
                    break;
            }
            break;
        }
        case HttpTestAnswer::Kind::HangUp:
            break;
        }
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ERR_clear_error();
    }
}

} // namespace url_fetch_test
