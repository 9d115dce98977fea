#include "plugins/BoundedFileStream.h"

#include "utils/file/FileTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

BoundedFileBuffer::BoundedFileBuffer(int fd, std::uint64_t limit) : fd_(fd), left_(limit) {}

BoundedFileBuffer::~BoundedFileBuffer() {
    if (fd_ >= 0)
        ::close(fd_);
}

BoundedFileBuffer::int_type BoundedFileBuffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (fd_ < 0)
        return traits_type::eof();
    if (left_ == 0) {
        // A read past the limit tells a file that ends here from one that
        // goes on; anything but the end (a read that fails, as files under
        // /proc may for a small count) counts as going on.
        char probe[64];
        ssize_t n;
        do
            n = ::read(fd_, probe, sizeof probe);
        while (n < 0 && errno == EINTR);
        cut_ = n != 0;
        return traits_type::eof();
    }
    ssize_t n;
    do
        n = ::read(fd_, buffer_, std::size_t(std::min<std::uint64_t>(left_, sizeof buffer_)));
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return traits_type::eof();
    left_ -= std::uint64_t(n);
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(*gptr());
}

std::unique_ptr<BoundedFileBuffer> openBoundedRegularFile(const std::string& path,
                                                          std::uint64_t limit) {
    const int fd = tsu::file::open_regular_file(path.c_str());
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || std::uint64_t(info.st_size) > limit) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<BoundedFileBuffer>(fd, limit);
}
