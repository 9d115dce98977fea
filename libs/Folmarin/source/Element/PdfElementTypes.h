// Shared vocabulary of the element tree: element kinds, cache record tags,
// object references, the clone map and the nesting limit.
#pragma once

#include "Base/PdfFourCC.h"

#include <compare>
#include <cstdint>
#include <map>

// Element kinds (four-character codes, first character most significant).
inline constexpr int32_t kPdfTypeInt = PdfFourCC("inte");
inline constexpr int32_t kPdfTypeReal = PdfFourCC("doub");
inline constexpr int32_t kPdfTypeBool = PdfFourCC("bool");
inline constexpr int32_t kPdfTypeName = PdfFourCC("name");
inline constexpr int32_t kPdfTypeCommand = PdfFourCC("comm");
inline constexpr int32_t kPdfTypeRef = PdfFourCC("refe");
inline constexpr int32_t kPdfTypeNull = PdfFourCC("null");
inline constexpr int32_t kPdfTypeString = PdfFourCC("stri");
inline constexpr int32_t kPdfTypeHexString = PdfFourCC("strX");
inline constexpr int32_t kPdfTypeArray = PdfFourCC("arra");
inline constexpr int32_t kPdfTypeDict = PdfFourCC("dict");
inline constexpr int32_t kPdfTypeStreamDict = PdfFourCC("strD");
inline constexpr int32_t kPdfTypeEOF = PdfFourCC("eof ");
inline constexpr int32_t kPdfTypeError = PdfFourCC("erro");
inline constexpr int32_t kPdfTypeNone = PdfFourCC("none");
// Kind of the cross-reference slot that holds an indirect object.
inline constexpr int32_t kPdfTypeXRef = PdfFourCC("xref");

// Tags of the records of the parsed-content cache.
enum PdfCacheTag : uint8_t {
    kPdfData_Null = 0,
    kPdfData_Bool = 1,
    kPdfData_Int = 2,
    kPdfData_Real = 3,
    kPdfData_Name = 4,
    kPdfData_Command = 5,
    kPdfData_Ref = 6,
    kPdfData_String = 7,
    kPdfData_HexString = 8,
    kPdfData_Array = 9,
    kPdfData_Dict = 10,
    kPdfData_StreamDict = 11,
    kPdfData_GfxOperator = 13,
};

// Flag bits of every object.
inline constexpr uint32_t kPdfFlagModified = 1;
// The object's indirect object was deleted from its document; compaction
// drops dictionary entries that still hold it.
inline constexpr uint32_t kPdfFlagDeleted = 4;
inline constexpr uint32_t kPdfFlagKeepLoaded = 8;
// The element was named by identity in a description (PdfDescribedElements.h).
inline constexpr uint32_t kPdfFlagDescribed = 16;

// An object reference: object number and generation. (-1, -1) is no reference.
struct SPdfObjRef {
    int32_t mObjNum = -1;
    int32_t mGenNum = -1;

    constexpr SPdfObjRef() = default;
    constexpr SPdfObjRef(int32_t inObjNum, int32_t inGenNum)
        : mObjNum(inObjNum), mGenNum(inGenNum) {}

    constexpr bool IsValid() const { return mObjNum >= 0 && mGenNum >= 0; }
    // Ordered by object number, then generation.
    constexpr auto operator<=>(const SPdfObjRef&) const = default;
};

// Source reference -> reference of its copy, shared by the clones of one copy
// operation so that every indirect object reached is copied once.
using LPdfCloneMap = std::map<SPdfObjRef, SPdfObjRef>;

// Deepest nesting of arrays and dictionaries that the recursive operations
// (clone, write, describe, cache) accept; deeper trees fail with an
// LPdfException instead of exhausting the stack.
inline constexpr int32_t kPdfMaxNesting = 256;

// Counts the nesting of one recursive walk on this thread. A guard past the
// limit fails with "Nesting of arrays and dictionaries is too deep" (code
// 'pAsr') and reports IsTooDeep; the caller then stops with failure.
class StPdfNestingGuard {
  public:
    StPdfNestingGuard();
    ~StPdfNestingGuard();
    StPdfNestingGuard(const StPdfNestingGuard&) = delete;
    StPdfNestingGuard& operator=(const StPdfNestingGuard&) = delete;

    bool IsTooDeep() const { return mTooDeep; }

  private:
    bool mTooDeep;
};
