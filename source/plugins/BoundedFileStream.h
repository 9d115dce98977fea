// Reading a file named by outside data with a bound on what it may cost:
// only a regular file is opened (the check is made on the opened
// descriptor, so an entry swapped for a pipe after a look at its name is
// never read), and the stream ends after a given number of bytes even when
// the file goes on past its stated size, as files under /proc do.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

class BoundedFileBuffer : public std::streambuf {
  public:
    // Takes over fd (closed with the buffer).
    BoundedFileBuffer(int fd, std::uint64_t limit);
    ~BoundedFileBuffer() override;
    BoundedFileBuffer(const BoundedFileBuffer&) = delete;
    BoundedFileBuffer& operator=(const BoundedFileBuffer&) = delete;

    // True once the stream ended at the limit with more bytes behind it.
    bool cutAtLimit() const { return cut_; }

  protected:
    int_type underflow() override;

  private:
    int fd_;
    std::uint64_t left_;
    bool cut_ = false;
    char buffer_[65536];
};

// The regular file at path opened for reading with at most limit bytes to
// read; null when it cannot be opened, is no regular file, or states a size
// above the limit.
std::unique_ptr<BoundedFileBuffer> openBoundedRegularFile(const std::string& path,
                                                          std::uint64_t limit);
