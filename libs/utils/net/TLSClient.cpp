/*
 * Sets up certificate checking in two steps: configureClientTLS() prepares the context with its
 * trusted certificates, and prepareClientTLS() ties one connection to the expected server name
 * before its handshake. The second step is what stops a valid certificate of another server from
 * being accepted. Both return the first error they meet.
 */
#include "utils/net/TLSClient.h"

#include <boost/asio/ip/address.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

// An empty OpenSSL queue still has to give an error here, because a zero code would read as
// success to the caller.
boost::system::error_code lastSSLError() {
    unsigned long code = ::ERR_get_error();
    if (code == 0)
        return boost::asio::ssl::error::make_error_code(
            boost::asio::ssl::error::unspecified_system_error);
    return boost::system::error_code(static_cast<int>(code),
                                     boost::asio::error::get_ssl_category());
}

} // namespace

boost::system::error_code configureClientTLS(boost::asio::ssl::context& context,
                                             const std::string& caFile) {
    boost::system::error_code ec;
    context.set_options(
        boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
            boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1 |
            boost::asio::ssl::context::no_tlsv1_1,
        ec);
    // After the first failure the remaining steps are skipped, so that error is the one returned.
    if (!ec)
        context.set_verify_mode(boost::asio::ssl::verify_peer, ec);
    if (!ec)
        context.set_default_verify_paths(ec);
    if (!ec && !caFile.empty())
        context.load_verify_file(caFile, ec);
    return ec;
}

boost::system::error_code prepareClientTLS(ssl_st* handle, const std::string& serverName) {
    // Without a name to compare, a trusted certificate of any host would pass.
    if (serverName.empty())
        return boost::asio::error::invalid_argument;
    // The connection may have been made before its context was configured, so
    // peer verification is switched on here as well.
    ::SSL_set_verify(handle, SSL_VERIFY_PEER, nullptr);
    boost::system::error_code parseError;
    boost::asio::ip::make_address(serverName, parseError);
    ::ERR_clear_error();
    if (!parseError) {
        // An IP address: checked against the certificate's IP entries; no SNI.
        if (::X509_VERIFY_PARAM_set1_ip_asc(::SSL_get0_param(handle), serverName.c_str()) != 1)
            return lastSSLError();
        return {};
    }
    if (::SSL_set_tlsext_host_name(handle, serverName.c_str()) != 1)
        return lastSSLError();
    if (::SSL_set1_host(handle, serverName.c_str()) != 1)
        return lastSSLError();
    return {};
}
