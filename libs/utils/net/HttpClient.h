// One synchronous HTTP/1.1 exchange per call, each over a fresh connection
// with its own I/O context: http_get and http_post answer the response body,
// http_download_to_file streams the body into a file. "http://" and
// "https://" URLs are accepted; https checks the server's certificate.
//
// Every failure is a std::runtime_error whose text starts with one of
// "Invalid or unsupported URL: ", "Invalid header field: ",
// "DNS resolution failed: ", "Connection failed: ", "TLS handshake failed: ",
// "Failed to send request: ", "Failed to open file for writing: ",
// "HTTP read failed: ", "Download failed: " or "Shutdown failed: ".
//
// With a proxy address in the settings the exchange goes through that proxy:
// an "http://" request is forwarded by it and carries the proxy credentials;
// an "https://" request opens a CONNECT tunnel (the credentials go with the
// CONNECT only) and speaks TLS with the server inside it. Without a proxy
// address no proxy credentials are ever sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct HttpClientSettings {
    std::string agent = "BeastHttpClient/1.0"; // callers set it to httpUserAgent()
    std::string proxy_address;                 // empty: no proxy
    int proxy_port = 0;
    std::string proxy_user;
    std::string proxy_password;
    std::string user; // credentials for the server
    std::string password;
    int timeout = 120; // seconds, for connecting and again for the exchange
    std::uint64_t body_limit = 104857600;
    std::string ca_file; // PEM certificates trusted besides the system's
    // Called about every kPollInterval while an exchange waits on the
    // network. What it throws (a cancel of the calling thread) ends the
    // exchange at once: the connection is closed and the exception reaches
    // the caller. Empty: the exchange ends only by its time-outs.
    std::function<void()> poll;
    static constexpr std::chrono::milliseconds kPollInterval{100};
};

// Extra request header fields, by name.
using HttpHeaders = std::map<std::string, std::string>;

struct HttpUrl {
    std::string host;
    std::string port;   // "80" or "443" when the URL names none
    std::string target; // path and query, "/" when the URL has none
    bool secure = false;
};

// Splits "http://host[:port][/path]" or "https://..." (scheme in lower
// case). A URL of another form, or holding blanks or control characters,
// raises "Invalid or unsupported URL: " and the URL.
HttpUrl parse_http_url(const std::string& url);

// "Basic " and the base64 of user, ':' and password.
std::string proxy_basic_credentials(const std::string& user, const std::string& password);

// The status code and body of a response.
struct HttpResponse {
    unsigned status = 0;
    std::string body;
};
// One request; the status is the caller's to judge.
HttpResponse http_exchange(bool post, const std::string& url, const HttpHeaders& headers,
                           const std::string& body, const HttpClientSettings& settings);
// The response body, whatever the status.
std::string http_request(bool post, const std::string& url, const HttpHeaders& headers,
                         const std::string& body, const HttpClientSettings& settings);
std::string http_get(const std::string& url, const HttpHeaders& headers,
                     const HttpClientSettings& settings);
std::string http_post(const std::string& url, const HttpHeaders& headers, const std::string& body,
                      const HttpClientSettings& settings);

// Downloads the body of a 2xx response into the file at path. The body goes
// into a temporary sibling that takes the final name only when the whole
// body has arrived; on any failure (a status other than 2xx included) the
// file at path is left as it was and no temporary file remains.
void http_download_to_file(const std::string& url, const std::string& path,
                           const HttpClientSettings& settings);
