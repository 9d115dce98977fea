// Failure reporting of the PDF library: message failures, assertions at check
// sites and user errors. All of them go through the throw gate of
// LPdfException.h: thrown while throwing is allowed, otherwise a FAULT record
// "Throw not allowed" is logged (when the logger's FAULT bit is on) with the
// site's function, source file and line, and the caller goes on.
//
// Check sites use the macros at the end. Each macro is an expression that
// answers whether the check passed, so that a site whose fallback would use a
// missing object can stop with failure:
//
//     if (!PDF_ASSERT(FetchDictAt(i, outObj), "!( FetchDictAt( i, outObj ) )"))
//         return TPdfElement<LPdfDict>();
//
// The text argument is the exact text the exception carries.
#pragma once

#include "Base/LPdfException.h"

#include <cstdint>

namespace UPdfDebugging {

// Message failure: LPdfException with an empty key, the message, code 'erro'
// and severity 2; logged under "UPdfDebugging::ThrowFmtMsg" when not thrown.
void ThrowFmtMsg(const ustring& inMessage);
// The same with the given code.
void ThrowFmtMsgWithCode(int32_t inCode, const ustring& inMessage);

// A failure whose text holds the library's own text (a wrapper that carries
// a failed check's text on): like ThrowFmtMsgWithCode, marked internal.
void ThrowInternalWithCode(int32_t inCode, const ustring& inText);

// Failed check at a site: empty key, the text, the code, severity 2, marked
// internal (LPdfException::IsInternal). The
// function is the site's qualified name, or a compiler function signature
// (__PRETTY_FUNCTION__) from which the qualified name is taken.
void AssertFailed(int32_t inCode, const char* inText, const char* inFunction, const char* inFile,
                  int inLine);

// Status failure of a stream, storage or cache: both texts empty, the status
// as code.
void ThrowStatus(int32_t inStatus, const char* inFunction, const char* inFile, int inLine);

// User error: the key (a TSPDFErr... key) and, as text, the key looked up in
// the string table "Folmarin".
void ThrowUserError(const char* inKey, int32_t inCode, const char* inFunction, const char* inFile,
                    int inLine);

// The FAULT record of a failure that could not be thrown.
void LogThrowNotAllowed(const char* inFunction, const char* inFile, int inLine);

// The text a user is shown for a failure: a library failure whose text is
// internal (LPdfException::IsInternal) gets a sentence on what went wrong
// with the file, from the string table "Folmarin" ("TSPDFErrMissingObject"
// for a null or missing object, code 'pNul'; "TSPDFErrUnreadableData"
// otherwise); any other failure gives its own text. The internal text is for
// the log, which the caller writes.
ustring UserFailureText(const std::exception& inFailure);

// "void A::B::f(int) const" -> "A::B::f". Names are kept for the life of the
// process, since log records point at them.
const char* QualifiedFunctionName(const char* inSignature);

} // namespace UPdfDebugging

// Assertion: fails with code 'pAsr' and TEXT when OK is false.
#define PDF_ASSERT(OK, TEXT) PDF_ASSERT_CODE(OK, ::kPdfErrAssert, TEXT)

// Assertion with a code of the site's choice ('pNul' for null checks...).
#define PDF_ASSERT_CODE(OK, CODE, TEXT)                                                            \
    (static_cast<bool>(OK) ? true                                                                  \
                           : (::UPdfDebugging::AssertFailed((CODE), (TEXT), __PRETTY_FUNCTION__,   \
                                                            __FILE__, __LINE__),                   \
                              false))

// The same, logged under a given qualified function name.
#define PDF_ASSERT_IN(FUNCTION, OK, CODE, TEXT)                                                    \
    (static_cast<bool>(OK)                                                                         \
         ? true                                                                                    \
         : (::UPdfDebugging::AssertFailed((CODE), (TEXT), (FUNCTION), __FILE__, __LINE__), false))

// Null check: fails with code 'pNul' when PTR is null.
#define PDF_ASSERT_NOT_NULL(PTR, TEXT) PDF_ASSERT_CODE((PTR) != nullptr, ::kPdfErrNull, TEXT)

// A non-zero STATUS fails with the status as code; answers whether it was 0.
#define PDF_CHECK_STATUS(STATUS, FUNCTION)                                                         \
    ([&](int32_t pdfStatus_) {                                                                     \
        if (pdfStatus_ == 0)                                                                       \
            return true;                                                                           \
        ::UPdfDebugging::ThrowStatus(pdfStatus_, (FUNCTION), __FILE__, __LINE__);                  \
        return false;                                                                              \
    }(int32_t(STATUS)))

// User error with a TSPDFErr... key.
#define PDF_USER_ERROR(KEY, CODE)                                                                  \
    ::UPdfDebugging::ThrowUserError((KEY), (CODE), __PRETTY_FUNCTION__, __FILE__, __LINE__)
