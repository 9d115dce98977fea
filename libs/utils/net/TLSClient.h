// Client-side TLS set-up shared by the socket and the HTTP/1.1 client. This
// header pulls in Boost.Asio's SSL part; include it from .cpp files only.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

#include <string>

struct ssl_st;

// A client context that verifies the server's certificate chain against the
// system's trusted certificates and, when caFile is not empty, the PEM
// certificates in that file.
boost::system::error_code configureClientTLS(boost::asio::ssl::context& context,
                                             const std::string& caFile);

// Prepares one connection: the certificate must be issued for serverName (a
// host name or an IP address); a host name is also sent as SNI.
boost::system::error_code prepareClientTLS(ssl_st* handle, const std::string& serverName);
