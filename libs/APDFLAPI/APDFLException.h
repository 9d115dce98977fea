// The exception that carries a failure of the adapter's engine: its text is
// "APDFL Exception: " and the message, with " (0x" eight hex digits ")" when
// the code is not 0. Fixed buffers: what() never allocates.
#pragma once

#include <cstdint>
#include <exception>

namespace APDFLException {

class ASExceptionInfo : public std::exception {
  public:
    static constexpr int kTextSize = 1024;
    ASExceptionInfo() noexcept;
    ASExceptionInfo(int32_t inCode, const char* inMessage) noexcept;
    int32_t code() const noexcept { return mCode; }
    const char* message() const noexcept { return mMessage; }
    const char* what() const noexcept override;

  private:
    int32_t mCode = 0;
    char mMessage[kTextSize];
    mutable char mWhat[kTextSize];
};

} // namespace APDFLException
