#include "Base/LPdfException.h"

#include <atomic>

// The gate's state of one thread. The live count is atomic because an
// exception may be destroyed on another thread than the one that made it.
struct PdfThrowGateState {
    std::atomic<int32_t> mLive{0};
    int32_t mRefused = 0; // active StPdfThrowRefused scopes
    bool mRethrow = false;
};

namespace {

// The gate of the calling thread. Objects destroyed after the thread's own
// thread-local objects (a document held in a static at process exit, or in
// another thread-local) still ask for it: they get a process-wide gate that
// is never destroyed, instead of the thread's gate that is already gone.
const std::shared_ptr<PdfThrowGateState>& ThreadGate() {
    thread_local bool tGone = false;
    struct Holder {
        std::shared_ptr<PdfThrowGateState> mGate = std::make_shared<PdfThrowGateState>();
        bool& mGone;
        ~Holder() { mGone = true; }
    };
    if (!tGone) {
        thread_local Holder tHolder{std::make_shared<PdfThrowGateState>(), tGone};
        if (!tGone)
            return tHolder.mGate;
    }
    static const auto* const sAfterExit =
        new std::shared_ptr<PdfThrowGateState>(std::make_shared<PdfThrowGateState>());
    return *sAfterExit;
}

} // namespace

LPdfException::LPdfException(const ustring& inKey, const ustring& inText, int32_t inCode,
                             int32_t inSeverity, bool inInternal)
    : mKey(inKey), mText(inText), mCode(inCode), mSeverity(inSeverity), mInternal(inInternal),
      mGate(ThreadGate()) {
    mGate->mLive.fetch_add(1, std::memory_order_relaxed);
}

LPdfException::LPdfException(const LPdfException& inOther)
    : std::exception(inOther), mKey(inOther.mKey), mText(inOther.mText), mCode(inOther.mCode),
      mSeverity(inOther.mSeverity), mInternal(inOther.mInternal), mGate(ThreadGate()) {
    mGate->mLive.fetch_add(1, std::memory_order_relaxed);
}

LPdfException& LPdfException::operator=(const LPdfException& inOther) {
    // Both objects exist before and after: the counts do not change.
    mKey = inOther.mKey;
    mText = inOther.mText;
    mCode = inOther.mCode;
    mSeverity = inOther.mSeverity;
    mInternal = inOther.mInternal;
    return *this;
}

LPdfException::~LPdfException() {
    mGate->mLive.fetch_sub(1, std::memory_order_relaxed);
}

bool IsThrowAllowed() {
    const PdfThrowGateState& gate = *ThreadGate();
    if (gate.mRefused > 0 || std::uncaught_exceptions() > 0)
        return false;
    const int32_t live = gate.mLive.load(std::memory_order_relaxed);
    return live == 0 || (live == 1 && gate.mRethrow);
}

void SetRethrowAllowed() {
    ThreadGate()->mRethrow = true;
}

void ClearRethrowAllowed() {
    ThreadGate()->mRethrow = false;
}

int32_t PdfLiveExceptionCount() {
    return ThreadGate()->mLive.load(std::memory_order_relaxed);
}

StPdfRethrowAllowed::StPdfRethrowAllowed() : mWasSet(ThreadGate()->mRethrow) {
    SetRethrowAllowed();
}

StPdfRethrowAllowed::~StPdfRethrowAllowed() {
    ThreadGate()->mRethrow = mWasSet;
}

StPdfThrowRefused::StPdfThrowRefused() {
    ++ThreadGate()->mRefused;
}

StPdfThrowRefused::~StPdfThrowRefused() {
    --ThreadGate()->mRefused;
}
