// LPdfException and the throw gate of the PDF library.
//
// Every failure inside the library ends at the gate: the exception is thrown
// only while throwing is allowed, that is while no library exception is alive
// on this thread (or exactly one is, inside a library catch handler that has
// set the rethrow flag), no foreign exception is unwinding the stack, and no
// StPdfThrowRefused scope is active. Otherwise the failure is logged as
// "Throw not allowed" and the code goes on along its fallback. This keeps
// destructors and clean-up code that run while one failure unwinds from
// throwing a second one.
//
// The gate's state is kept per thread, so an exception alive on one thread
// never silences failures on another. An exception object remembers the state
// of the thread that made it and gives its count back there, also when it is
// destroyed on another thread (an exception_ptr handed to another thread).
#pragma once

#include "Base/PdfFourCC.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <exception>
#include <memory>

struct PdfThrowGateState;

class LPdfException : public std::exception {
  public:
    // Key (a TSPDFErr... key for user errors, else empty), text (the message or
    // the failed condition; what() returns it), four-character code,
    // severity, and whether the text is the library's own: the condition of a
    // check inside the library, or a message that holds one.
    LPdfException(const ustring& inKey, const ustring& inText, int32_t inCode,
                  int32_t inSeverity = kPdfSeverity, bool inInternal = false);
    LPdfException(const LPdfException& inOther);
    LPdfException& operator=(const LPdfException& inOther);
    ~LPdfException() override;

    const char* what() const noexcept override { return mText.c_str(); }

    const ustring& key() const noexcept { return mKey; }
    const ustring& text() const noexcept { return mText; }
    int32_t code() const noexcept { return mCode; }
    int32_t severity() const noexcept { return mSeverity; }
    // True when the text is for the log rather than for a user: the
    // condition of a failed check inside the library (or a message holding
    // one), or no text at all (a status failure). UPdfDebugging::
    // UserFailureText gives such a failure a sentence.
    bool IsInternal() const noexcept { return mInternal || mText.empty(); }

  private:
    ustring mKey;
    ustring mText;
    int32_t mCode;
    int32_t mSeverity;
    bool mInternal;
    std::shared_ptr<PdfThrowGateState> mGate; // the thread whose count this object holds
};

// True when a library failure may be thrown now (see above).
bool IsThrowAllowed();

// The rethrow flag of this thread. A library catch handler sets it so that a
// failure raised inside the handler, while the caught exception is still
// alive, can be thrown. Prefer StPdfRethrowAllowed.
void SetRethrowAllowed();
void ClearRethrowAllowed();

// Number of LPdfException objects alive that were made on this thread.
int32_t PdfLiveExceptionCount();

// Scoped rethrow flag for library catch handlers: sets the flag and puts the
// previous value back on exit, so nested handlers do not clear an outer one.
class StPdfRethrowAllowed {
  public:
    StPdfRethrowAllowed();
    ~StPdfRethrowAllowed();
    StPdfRethrowAllowed(const StPdfRethrowAllowed&) = delete;
    StPdfRethrowAllowed& operator=(const StPdfRethrowAllowed&) = delete;

  private:
    bool mWasSet;
};

// Refuses throwing on this thread for its lifetime, as if a library exception
// were in flight: failures inside the scope are logged and their sites go on
// along their fallbacks. Destructors of the library use it, and tests use it
// to exercise the fallbacks.
class StPdfThrowRefused {
  public:
    StPdfThrowRefused();
    ~StPdfThrowRefused();
    StPdfThrowRefused(const StPdfThrowRefused&) = delete;
    StPdfThrowRefused& operator=(const StPdfThrowRefused&) = delete;
};
