// Operator codes and the operator record header of the content operator
// cache. An operator code packs the operator keyword's one to four
// characters into 32 bits, the first character in the most significant of
// the bytes used: q is 0x71, cm 0x636D, BDC 0x424443, BI 0x4249. A keyword
// of more than four characters gets the code 1 (the content parser keeps its
// name as a command record after the operands); 0 stands for the end of the
// content.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint32_t kGfxOp_None = 0;
inline constexpr uint32_t kGfxOp_LongName = 1;
inline constexpr uint32_t kGfxOpInlineImage_Begin = 0x4249; // BI

constexpr uint32_t PdfGfxOperatorCode(std::string_view inKeyword) {
    if (inKeyword.empty() || inKeyword.size() > 4)
        return kGfxOp_LongName;
    uint32_t code = 0;
    for (char c : inKeyword)
        code = (code << 8) | uint8_t(c);
    return code;
}

// The 24 bytes that follow the tag 13 of an operator record. The size counts
// the bytes after the header that belong to the record (the operand records
// and, for BI, the image's dictionary record); the count is the number of
// operand records.
struct SPdfGfxOpHeader {
    uint32_t mOperator = kGfxOp_None;
    uint32_t mReserved = 0; // unspecified; readers ignore it
    int64_t mSize = 0;
    int64_t mCount = 0;
};
static_assert(sizeof(SPdfGfxOpHeader) == 24, "the operator header is 24 bytes");
