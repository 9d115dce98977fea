// A reading stream over a file descriptor that it owns and closes: the
// readers open a file by descriptor (a regular file only, checked on the
// descriptor) and read it through a standard stream.
#pragma once

#include <ext/stdio_filebuf.h>

#include <istream>

class FdStream : public std::istream {
  public:
    explicit FdStream(int fd) : std::istream(nullptr), buffer_(fd, std::ios::in) {
        rdbuf(&buffer_);
    }

  private:
    __gnu_cxx::stdio_filebuf<char> buffer_;
};
