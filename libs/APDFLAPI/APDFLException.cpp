/*
 * Keeps a failure's message in a buffer inside the exception; what() composes the full text afresh
 * in a second one at each call.
 */
#include "APDFLAPI/APDFLException.h"

#include <algorithm>
#include <cstring>

namespace APDFLException {

namespace {
// A null text is stored as empty; a long one is cut to 1023 bytes so that the closing zero fits.
void CopyCut(char* outText, const char* inText) {
    std::size_t n = inText ? std::strlen(inText) : 0;
    if (n > std::size_t(ASExceptionInfo::kTextSize - 1))
        n = ASExceptionInfo::kTextSize - 1;
    if (n)
        std::memcpy(outText, inText, n);
    outText[n] = 0;
}
} // namespace

ASExceptionInfo::ASExceptionInfo() noexcept : ASExceptionInfo(0, "APDFLException") {}

ASExceptionInfo::ASExceptionInfo(int32_t inCode, const char* inMessage) noexcept : mCode(inCode) {
    CopyCut(mMessage, inMessage);
    mWhat[0] = 0;
}

const char* ASExceptionInfo::what() const noexcept {
    // Built by hand into the fixed buffer: no allocation, no locale.
    std::size_t at = 0;
    auto put = [&](const char* inText, std::size_t inLength) {
        // Clamped to the room left: a message of 1023 bytes keeps its first 1006 after the prefix,
        // and the code is dropped.
        const std::size_t n = std::min(inLength, std::size_t(kTextSize - 1) - at);
        std::memcpy(mWhat + at, inText, n);
        at += n;
    };
    put("APDFL Exception: ", 17);
    put(mMessage, std::strlen(mMessage));
    if (mCode != 0) {
        char hex[14] = {' ', '(', '0', 'x'};
        const char* digits = "0123456789ABCDEF";
        // Highest four bits first: code 26 gives 0000001A.
        for (int i = 0; i < 8; ++i)
            hex[4 + i] = digits[(uint32_t(mCode) >> (28 - 4 * i)) & 15];
        hex[12] = ')';
        put(hex, 13);
    }
    mWhat[at] = 0;
    return mWhat;
}

} // namespace APDFLException
