// Guards for builders that follow references (functions inside functions,
// colour spaces resting on colour spaces). Each builder keeps, per thread,
// the list of elements it is building; a guard adds one element for its
// lifetime. An element already in the list is a cycle, and a list longer
// than the builder's limit is nesting too deep: both are refused with a
// message failure, and the guard answers false.
#pragma once

#include "Base/UPdfDebugging.h"

#include <algorithm>
#include <type_traits>
#include <vector>

class StPdfBuildGuard {
  public:
    StPdfBuildGuard(std::vector<const void*>& ioBuilding, const void* inKey, size_t inMaxDepth,
                    const char* inCycleText, const char* inDepthText)
        : mBuilding(ioBuilding) {
        if (std::find(ioBuilding.begin(), ioBuilding.end(), inKey) != ioBuilding.end()) {
            UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam, inCycleText);
            return;
        }
        if (ioBuilding.size() >= inMaxDepth) {
            UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam, inDepthText);
            return;
        }
        ioBuilding.push_back(inKey);
        mEntered = true;
    }
    ~StPdfBuildGuard() {
        if (mEntered)
            mBuilding.pop_back();
    }
    StPdfBuildGuard(const StPdfBuildGuard&) = delete;
    StPdfBuildGuard& operator=(const StPdfBuildGuard&) = delete;

    bool Entered() const { return mEntered; }

  private:
    std::vector<const void*>& mBuilding;
    bool mEntered = false;
};

// Runs inBody (a callable answering bool, or nothing); an LPdfException
// raised inside becomes one failure with code 'parm' and inFormat's "%1"
// replaced by the caught text, so that nested readers nest their texts
// (internal when the caught failure was, LPdfException::IsInternal).
// Answers the body's result (true for a body answering nothing), false when
// the failure was only logged.
template <class F> bool PdfReadGuarded(const char* inFormat, F&& inBody) {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            inBody();
            return true;
        } else {
            return inBody();
        }
    } catch (const LPdfException& e) {
        StPdfRethrowAllowed rethrow;
        // A failed check's text stays the library's own inside the message.
        const ustring text = ustring(inFormat).arg(e.text());
        if (e.IsInternal())
            UPdfDebugging::ThrowInternalWithCode(kPdfErrParam, text);
        else
            UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam, text);
        return false;
    }
}
