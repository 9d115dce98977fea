/*
 * Gives OpenSSL a socket transport that sends with MSG_NOSIGNAL, so writing to a closed connection
 * returns an error instead of raising SIGPIPE. The callbacks find the descriptor in the BIO's data
 * pointer, which must be set before any input or output.
 */
#include "peers/NoSignalSocket.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdint>
#include <sys/socket.h>

namespace peers {

namespace {

int socketOf(BIO* bio) {
    return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

int sendBytes(BIO* bio, const char* bytes, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do
        n = ::send(socketOf(bio), bytes, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    // The retry flag is what makes SSL_get_error report a wanted write rather than a fatal error;
    // the read side does the same.
    if (n < 0 && wouldBlock())
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int receiveBytes(BIO* bio, char* bytes, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do
        n = ::recv(socketOf(bio), bytes, static_cast<std::size_t>(size), 0);
    while (n < 0 && errno == EINTR);
    if (n < 0 && wouldBlock())
        BIO_set_retry_read(bio);
    if (n == 0)
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    return static_cast<int>(n);
}

// OpenSSL flushes during the handshake and takes a result of 0 as failure, so the flush answers 1
// although nothing is buffered here.
long control(BIO* bio, int command, long, void* pointer) {
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    case BIO_C_GET_FD:
        if (pointer != nullptr)
            *static_cast<int*>(pointer) = socketOf(bio);
        return socketOf(bio);
    default:
        return 0;
    }
}

int create(BIO* bio) {
    // OpenSSL refuses to read or write through a BIO that is not marked initialised.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* method() {
    // Built once and kept for the process; static initialisation is thread-safe, so parallel
    // handshakes can share it.
    static BIO_METHOD* made = [] {
        BIO_METHOD* m =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "peer socket, no SIGPIPE");
        if (m != nullptr) {
            BIO_meth_set_write(m, sendBytes);
            BIO_meth_set_read(m, receiveBytes);
            BIO_meth_set_ctrl(m, control);
            BIO_meth_set_create(m, create);
        }
        return m;
    }();
    return made;
}

} // namespace

// The BIO does not close the descriptor when freed, so that stays with the caller.
bool attachSocketWithoutSigpipe(ssl_st* ssl, int fd) {
    BIO_METHOD* m = method();
    BIO* bio = m != nullptr ? BIO_new(m) : nullptr;
    if (bio == nullptr)
        return false;
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    SSL_set_bio(ssl, bio, bio); // the connection owns the one reference
    return true;
}

} // namespace peers
