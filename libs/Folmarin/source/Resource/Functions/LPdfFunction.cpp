// LPdfFunction, LPdfSingleFunction, the component and identity functions.
#include "Resource/Functions/LPdfFunction.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfElement.h"
#include "Resource/Functions/LPdfExponentialFunction.h"
#include "Resource/Functions/LPdfFunctionCache.h"
#include "Resource/Functions/LPdfPostscriptFunction.h"
#include "Resource/Functions/LPdfSampledFunction.h"
#include "Resource/Functions/LPdfStitchingFunction.h"

#include <algorithm>
#include <cmath>

namespace {

// What this thread is building: the chain of function elements being made
// (a cycle or a chain deeper than kMaxFunctionNesting is refused), the
// deepest level the chain reached, and the function references followed
// since the outermost function began.
struct FunctionBuild {
    // Its size is the present nesting level. Empty means that no function is being made on this
    // thread, which is how NewFunction recognises an outermost call.
    std::vector<const void*> building;
    size_t deepest = 0;
    int64_t references = 0;
};

FunctionBuild& CurrentBuild() {
    // Nested NewFunction calls reach the same state through this, without a parameter in the
    // factories between them, and builds on other threads do not add to its counts.
    thread_local FunctionBuild sBuild;
    return sBuild;
}

// The cache of the element's document; none for direct elements, for the
// name Identity (whose object changes as it is used) and for elements
// without a document.
LPdfFunctionCache* CacheFor(const StPdfElement& inElement, SPdfObjRef& outRef) {
    outRef = inElement->GetObjectRef();
    if (!outRef.IsValid() || !(inElement.isDict() || inElement.isStream() || inElement.isArray()))
        return nullptr;
    auto* doc = dynamic_cast<LPdfPDFDoc*>(inElement->GetDocServices());
    return doc != nullptr ? doc->GetFunctionCache() : nullptr;
}

std::shared_ptr<LPdfFunction> MakeFunction(const StPdfElement& inElement) {
    if (inElement.isArray())
        return LPdfComponentFunction::NewComponentFunction(inElement.getArray());
    if (inElement.isName() && inElement.getName() == "Identity")
        return std::make_shared<LPdfIdentityFunction>(inElement);
    if (!inElement.isDict() && !inElement.isStream()) {
        PDF_ASSERT(
            false,
            "!( ( inFuncDict != 0 ) && ( inFuncDict->IsDict() || inFuncDict->IsStream() ) )");
        return nullptr;
    }
    return LPdfSingleFunction::NewSingleFunction(inElement.StaticCast<LPdfDict>());
}

// Reads a Domain or Range array into ioPairs; the texts name the array.
bool ReadPairs(const TPdfElement<LPdfArray>& inArray, PdfDoubles& outPairs, const char* inLowText,
               const char* inHighText, const char* inOrderText) {
    const int64_t n = inArray->GetCount();
    if (!PDF_ASSERT(n > 0, "!( n > 0 )"))
        return false;
    if (!PDF_ASSERT((n % 2) == 0, "( n % 2 ) != 0"))
        return false;
    // On failure the pairs read so far stay in outPairs, so the caller must not use them.
    outPairs.assign(size_t(n), 0.0);
    for (int64_t i = 0; i < n; i += 2) {
        if (!PDF_ASSERT(inArray->FetchNumberAt(i, outPairs[i]), inLowText))
            return false;
        if (!PDF_ASSERT(inArray->FetchNumberAt(i + 1, outPairs[i + 1]), inHighText))
            return false;
        // Equal bounds pass and pin the value to one number; [0 1 -1 1] gives two pairs, while [1
        // 0] is refused.
        if (!PDF_ASSERT(outPairs[i] <= outPairs[i + 1], inOrderText))
            return false;
    }
    return true;
}

// The upper bound is applied last, so it wins if the bounds are crossed, which SetDomain and
// SetRange do not check: 5 with low 10 and high 2 gives 2.
double Clamp(double inX, double inLow, double inHigh) {
    double x = inX;
    if (x < inLow)
        x = inLow;
    if (x > inHigh)
        x = inHigh;
    return x;
}

} // namespace

LPdfFunction::~LPdfFunction() = default;

// Copies exactly GetInputCount values, so inArgs must point to at least that many. For an identity
// function that is the size of its last call, or 1 before the first.
void LPdfFunction::Calculate(const double* inArgs, PdfDoubles& outResult) {
    const int64_t n = GetInputCount();
    PdfDoubles args(inArgs, inArgs + n);
    Calculate(args, outResult);
}

void LPdfFunction::FillDefaultPairs(PdfDoubles& ioPairs) {
    for (size_t i = 0; i < ioPairs.size(); ++i)
        ioPairs[i] = (i % 2 == 0) ? 0.0 : 1.0;
}

std::shared_ptr<LPdfFunction> LPdfFunction::NewFunction(const StPdfElement& inFuncElement) {
    if (!PDF_ASSERT(!inFuncElement.IsEmpty(), "inFuncElement == nullptr"))
        return nullptr;
    StPdfElement element;
    // The cache lookup and the build guard below both work on the resolved element, not on the one
    // passed in.
    if (!inFuncElement.Resolve(element) || element.IsEmpty()) {
        UPdfDebugging::ThrowFmtMsg("Function object is missing");
        return nullptr;
    }
    FunctionBuild& build = CurrentBuild();
    // The counters are cleared at the start of an outermost call and not at its end, so a build
    // that stopped early leaves nothing behind for the next one.
    if (build.building.empty()) {
        build.deepest = 0;
        build.references = 0;
    }
    // Every reference counts, made or found in the cache, so that one
    // function costs at most kMaxFunctionReferences steps to make.
    if (++build.references > kMaxFunctionReferences) {
        UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam, "Function refers to too many functions");
        return nullptr;
    }
    SPdfObjRef ref;
    LPdfFunctionCache* cache = CacheFor(element, ref);
    if (cache != nullptr) {
        if (std::shared_ptr<LPdfFunction> found = cache->Find(ref, element.get())) {
            // A function made before still counts with its whole depth.
            const size_t level = build.building.size() + size_t(found->mNesting);
            if (level > size_t(kMaxFunctionNesting)) {
                UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam, "Functions are nested too deeply");
                return nullptr;
            }
            // Tells the functions now being made how deep this branch goes; without it their own
            // mNesting would come out too small.
            build.deepest = std::max(build.deepest, level);
            return found;
        }
    }
    // A function is stored in the cache only after it has been made, so a cycle finds no entry
    // above and arrives here, where its element is already in the chain.
    StPdfBuildGuard guard(build.building, element.get(), kMaxFunctionNesting,
                          "Function refers to itself", "Functions are nested too deeply");
    if (!guard.Entered())
        return nullptr;
    // The levels below this one are measured while it is made.
    const size_t level = build.building.size();
    // Puts back the larger of the depth seen before this function and the depth found in it, on
    // every way out, exceptions included. Say a function at level 1 has a first child reaching
    // level 4 and a second at level 2 that names no other. The second is measured from 2 and gets
    // nesting 1, then deepest returns to 4 and the outer function gets 4.
    struct DeepestScope {
        FunctionBuild& build;
        size_t outer;
        ~DeepestScope() { build.deepest = std::max(outer, build.deepest); }
    } scope{build, build.deepest};
    // Starts the measurement afresh, so that the depth of a sibling made earlier does not count
    // towards this function.
    build.deepest = level;
    std::shared_ptr<LPdfFunction> function = MakeFunction(element);
    if (!function)
        return nullptr;
    // A function that names no other leaves deepest at level and gets 1.
    function->mNesting = int32_t(build.deepest - level + 1);
    // Stored after mNesting is set, because a later hit relies on that depth. A failed function
    // has already returned, so it is not cached and the next reference tries again.
    if (cache != nullptr)
        cache->Store(ref, element.get(), function);
    return function;
}

// ---------------------------------------------------------------------------

LPdfSingleFunction::LPdfSingleFunction(const TPdfElement<LPdfDict>& inFuncDict, int32_t inKind)
    : LPdfFunction(inKind), mFuncDict(inFuncDict) {}

// Members are destroyed after the body, when refuse is already gone. The element is therefore
// released by hand while refuse is still alive, since an exception leaving a destructor would end
// the program.
LPdfSingleFunction::~LPdfSingleFunction() {
    StPdfThrowRefused refuse;
    mFuncDict.Reset();
}

// Domain is needed for every type, as it gives the input count. Range may be missing except for
// types 0 and 4; mRange then stays empty and ClipToRange lets values through unchanged.
bool LPdfSingleFunction::InitSingleFunction() {
    if (!PDF_ASSERT(mFuncDict.isDict() || mFuncDict.isStream(),
                    "!( mFuncDict.isDict() || mFuncDict.isStream() )"))
        return false;
    TPdfElement<LPdfArray> arrDomain;
    if (!PDF_ASSERT(mFuncDict->FetchArrayWithKey("Domain", arrDomain),
                    "!( mFuncDict->FetchArrayWithKey( \"Domain\", arrDomain ) )"))
        return false;
    if (!ReadPairs(arrDomain, mDomain, "!( arrDomain->FetchNumberAt( i, mDomain[i] ) )",
                   "!( arrDomain->FetchNumberAt( i + 1, mDomain[i + 1] ) )",
                   "!( mDomain[i] <= mDomain[i + 1] )"))
        return false;
    TPdfElement<LPdfArray> arrRange;
    if (mFuncDict->FetchArrayWithKey("Range", arrRange)) {
        if (!ReadPairs(arrRange, mRange, "!( arrRange->FetchNumberAt( i, mRange[i] ) )",
                       "!( arrRange->FetchNumberAt( i + 1, mRange[i + 1] ) )",
                       "!( mRange[i] <= mRange[i + 1] )"))
            return false;
    } else if (GetKind() == kSampled || GetKind() == kPostScript) {
        UPdfDebugging::ThrowFmtMsg("Range must be Specified for this function");
        return false;
    }
    return true;
}

// Pair i sits at 2i and 2i + 1. With Domain [0 1 -1 1], index 1 uses the entries 2 and 3, so -3
// becomes -1. An index without a pair leaves the value as it is.
double LPdfSingleFunction::ClipToDomain(double inX, int64_t inIndex) const {
    if (inIndex < 0 || size_t(2 * inIndex + 1) >= mDomain.size())
        return inX;
    return Clamp(inX, mDomain[2 * inIndex], mDomain[2 * inIndex + 1]);
}

double LPdfSingleFunction::ClipToRange(double inX, int64_t inIndex) const {
    if (inIndex < 0 || size_t(2 * inIndex + 1) >= mRange.size())
        return inX;
    return Clamp(inX, mRange[2 * inIndex], mRange[2 * inIndex + 1]);
}

// The entries are written one after the other, so a stop at a later check leaves the earlier ones
// in place: a Range of odd length is refused when FunctionType and Domain are already set.
void LPdfSingleFunction::NewFunctionDict(const TPdfElement<LPdfDict>& outDict,
                                         int32_t inFunctionType, const PdfDoubles& inDomain,
                                         const PdfDoubles& inRange) {
    if (!PDF_ASSERT(outDict.isDict() || outDict.isStream(),
                    "!( outDict.isDict() || outDict.isStream() )"))
        return;
    outDict->SetIntWithKey("FunctionType", inFunctionType);
    if (!PDF_ASSERT(!(inDomain.size() <= 0 || (inDomain.size() % 2) != 0),
                    "inDomain.size() <= 0 || ( inDomain.size() % 2 ) != 0"))
        return;
    LPdfDocServices* doc = outDict->GetDocServices();
    auto* domain = new LPdfArray(doc, outDict->GetHolder(), outDict.get());
    domain->SetRealArray(std::vector<double>(inDomain.begin(), inDomain.end()));
    outDict->AssignElementWithKey("Domain", domain);
    if (!inRange.empty()) {
        if (!PDF_ASSERT((inRange.size() % 2) == 0, "( inRange.size() % 2 ) != 0"))
            return;
        auto* range = new LPdfArray(doc, outDict->GetHolder(), outDict.get());
        range->SetRealArray(std::vector<double>(inRange.begin(), inRange.end()));
        outDict->AssignElementWithKey("Range", range);
    } else if (inFunctionType == kSampled || inFunctionType == kPostScript) {
        UPdfDebugging::ThrowFmtMsg("Range must be Specified for this function");
    }
}

std::shared_ptr<LPdfFunction>
LPdfSingleFunction::NewSingleFunction(const TPdfElement<LPdfDict>& inFuncDict) {
    if (!PDF_ASSERT(
            inFuncDict.isDict() || inFuncDict.isStream(),
            "!( ( inFuncDict != 0 ) && ( inFuncDict->IsDict() || inFuncDict->IsStream() ) )"))
        return nullptr;
    int32_t funcType = 0;
    if (!PDF_ASSERT(inFuncDict->FetchIntWithKey("FunctionType", funcType),
                    "!( inFuncDict->FetchIntWithKey( \"FunctionType\", funcType ) )"))
        return nullptr;
    // Kinds 1 and 5 exist in the enum but are not dictionary functions, so a FunctionType of 1 or
    // 5 ends in the default branch like an unknown number.
    switch (funcType) {
    case kSampled:
        return LPdfSampledFunction::NewSampledFunction(inFuncDict);
    case kExponential:
        return LPdfExponentialFunction::NewExponentialFunction(inFuncDict);
    case kStitching:
        return LPdfStitchingFunction::NewStitchingFunction(inFuncDict);
    case kPostScript:
        return LPdfPostscriptFunction::NewPostscriptFunction(inFuncDict);
    default:
        UPdfDebugging::ThrowFmtMsg(
            ustring::format("Unsupported function type (%ld)", long(funcType)));
        return nullptr;
    }
}

// ---------------------------------------------------------------------------

LPdfComponentFunction::LPdfComponentFunction(const TPdfElement<LPdfArray>& inFuncArray)
    : LPdfFunction(kComponent), mFuncArray(inFuncArray) {}

LPdfComponentFunction::~LPdfComponentFunction() {
    StPdfThrowRefused refuse;
    // Dropping the last reference to a component runs its destructor, which may in turn release
    // further functions, so this too happens while refuse is alive.
    mFunctions.clear();
    mFuncArray.Reset();
}

std::shared_ptr<LPdfFunction>
LPdfComponentFunction::NewComponentFunction(const TPdfElement<LPdfArray>& inArray) {
    auto function = std::make_shared<LPdfComponentFunction>(inArray);
    if (!function->InitCompomentFunction())
        return nullptr;
    return function;
}

// Each entry goes through NewFunction again and so adds to the same chain and reference count as
// the array itself. Four functions with one input each become one function with one input and four
// outputs. One bad entry fails the whole array.
bool LPdfComponentFunction::InitCompomentFunction() {
    return PdfReadGuarded("Invalid Component Function Dictionary (error: %1)", [&] {
        const int64_t n = mFuncArray->GetCount();
        if (!PDF_ASSERT(n > 0, "!( n > 0 )"))
            return false;
        for (int64_t i = 0; i < n; ++i) {
            StPdfElement curFuncElem;
            if (!PDF_ASSERT(mFuncArray->FetchElementAt(i, curFuncElem, true),
                            "!( mFuncArray->FetchElementAt( i, curFuncElem, true ) )"))
                return false;
            std::shared_ptr<LPdfFunction> curFunc = NewFunction(curFuncElem);
            if (!curFunc)
                return false;
            // Added before the checks because GetInputCount asks the first entry; the later ones
            // are compared with that. On a failed check the caller drops the whole object, list
            // included.
            mFunctions.push_back(curFunc);
            if (!PDF_ASSERT(curFunc->GetOutputCount() == 1, "curFunc->GetOutputCount() != 1"))
                return false;
            if (i > 0 && !PDF_ASSERT(curFunc->GetInputCount() == GetInputCount(),
                                     "curFunc->GetInputCount() != GetInputCount()"))
                return false;
        }
        return true;
    });
}

StPdfElement LPdfComponentFunction::GetFunctionElem() const {
    return mFuncArray;
}

int64_t LPdfComponentFunction::GetInputCount() const {
    return mFunctions.empty() ? 0 : mFunctions.front()->GetInputCount();
}

// Gives the hull of the components' domains, the lowest low and the highest high of each pair: [0
// 1] and [-1 0.5] give [-1 1]. A component may therefore receive values outside its own Domain.
void LPdfComponentFunction::GetDomain(PdfDoubles& outDomain) const {
    outDomain.clear();
    if (mFunctions.empty())
        return;
    mFunctions.front()->GetDomain(outDomain);
    PdfDoubles domain;
    for (size_t f = 1; f < mFunctions.size(); ++f) {
        mFunctions[f]->GetDomain(domain);
        for (size_t k = 0; k + 1 < domain.size() && k + 1 < outDomain.size(); k += 2) {
            if (domain[k] < outDomain[k])
                outDomain[k] = domain[k];
            if (domain[k + 1] > outDomain[k + 1])
                outDomain[k + 1] = domain[k + 1];
        }
    }
}

void LPdfComponentFunction::GetRange(PdfDoubles& outRange) const {
    // A component without a Range (allowed for types 2 and 3) gives 0, 1.
    outRange.assign(2 * mFunctions.size(), 0.0);
    PdfDoubles range;
    for (size_t i = 0; i < mFunctions.size(); ++i) {
        // One pair is enough, since init admits only components with a single output.
        mFunctions[i]->GetRange(range);
        outRange[2 * i] = range.size() >= 2 ? range[0] : 0.0;
        outRange[2 * i + 1] = range.size() >= 2 ? range[1] : 1.0;
    }
}

void LPdfComponentFunction::Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) {
    PdfDoubles one;
    // The results are collected apart because inArgs and outResult may be the same vector. Writing
    // straight into outResult would then change the arguments before the next component reads
    // them.
    PdfDoubles result(mFunctions.size(), 0.0);
    for (size_t i = 0; i < mFunctions.size(); ++i) {
        mFunctions[i]->Calculate(inArgs, one);
        result[i] = one.empty() ? 0.0 : one[0];
    }
    outResult = result;
}

// ---------------------------------------------------------------------------

LPdfIdentityFunction::LPdfIdentityFunction(const StPdfElement& inName)
    : LPdfFunction(kIdentity), mName(inName) {}

LPdfIdentityFunction::~LPdfIdentityFunction() {
    StPdfThrowRefused refuse;
    mName.Reset();
}

// Reports a pair 0, 1 for each value of the last call, so three inputs give 0 1 0 1 0 1. These
// bounds are nominal: Calculate does not clip to them.
void LPdfIdentityFunction::GetDomain(PdfDoubles& outDomain) const {
    outDomain.assign(size_t(2 * mCount), 0.0);
    FillDefaultPairs(outDomain);
}

void LPdfIdentityFunction::GetRange(PdfDoubles& outRange) const {
    GetDomain(outRange);
}

void LPdfIdentityFunction::Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) {
    // The function has no count of its own and takes that of the latest call, so GetInputCount,
    // GetOutputCount, GetDomain and GetRange change with it. Code sharing one object must not rely
    // on an earlier count.
    mCount = int64_t(inArgs.size());
    if (&inArgs != &outResult)
        outResult = inArgs;
}
