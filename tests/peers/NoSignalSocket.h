// The socket of a test peer's TLS connection, attached through a BIO that
// sends with MSG_NOSIGNAL. OpenSSL's own socket BIO writes with write(), so
// a client that hangs up mid-handshake (one that cannot load its trust
// store gives up right after its first message) would kill the whole test
// process by SIGPIPE; here the write fails with EPIPE and only that
// connection ends.
#pragma once

struct ssl_st;

namespace peers {

// Reads and writes of the TLS connection go to fd (not owned; blocking or
// not). False when the BIO cannot be made.
bool attachSocketWithoutSigpipe(ssl_st* ssl, int fd);

} // namespace peers
