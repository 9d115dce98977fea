// PDF functions: the abstract base LPdfFunction, the factory that turns a
// function element into an object, and the common part of the dictionary
// functions (LPdfSingleFunction: Domain, Range, the factory by FunctionType
// and the writer of the common entries). Also the two functions that are not
// dictionaries: the component function (an array of one-output functions
// acting as one) and the identity function (the name Identity).
//
// Kinds: 0 sampled, 1 identity, 2 exponential, 3 stitching, 4 PostScript
// calculator, 5 component.
//
// Functions refer to other functions (stitching and component functions).
// The factory keeps, per thread, the elements it is building: an element that
// is reached again while it is being built is refused, and so is nesting
// deeper than kMaxFunctionNesting. A function of an indirect object is made
// once per document (LPdfFunctionCache) and shared by everything that names
// it; it keeps the depth of its nesting, so that a chain put together from
// cached pieces is bounded as well. Making one function follows at most
// kMaxFunctionReferences function references, found in the cache or not.
#pragma once

#include "Base/InlineVector.h"
#include "Element/TPdfElement.h"

#include <cstdint>
#include <memory>
#include <vector>

class LPdfArray;
class LPdfDict;

class LPdfFunction {
  public:
    enum Kind : int32_t {
        kSampled = 0,
        kIdentity = 1,
        kExponential = 2,
        kStitching = 3,
        kPostScript = 4,
        kComponent = 5
    };
    static constexpr int kMaxFunctionNesting = 16;
    static constexpr int64_t kMaxFunctionReferences = int64_t(1) << 16;

    explicit LPdfFunction(int32_t inKind) : mKind(inKind) {}
    virtual ~LPdfFunction();
    LPdfFunction(const LPdfFunction&) = delete;
    LPdfFunction& operator=(const LPdfFunction&) = delete;

    virtual StPdfElement GetFunctionElem() const = 0;
    virtual int64_t GetInputCount() const = 0;
    virtual int64_t GetOutputCount() const = 0;
    virtual void GetDomain(PdfDoubles& outDomain) const = 0;
    virtual void GetRange(PdfDoubles& outRange) const = 0;
    // inArgs holds at least GetInputCount values; outResult is resized to
    // GetOutputCount and filled.
    virtual void Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) = 0;
    // Writes data held in memory back into the element (sampled functions).
    virtual void UpdateFunctionElem() {}

    int32_t GetKind() const { return mKind; }
    // Levels of functions this one is made of, itself included (1 for a
    // function that names no other).
    int32_t GetNesting() const { return mNesting; }

    // Evaluates GetInputCount values read from inArgs.
    void Calculate(const double* inArgs, PdfDoubles& outResult);

    // The function of a function element: an array gives a component
    // function, the name Identity an identity function, a dictionary or
    // stream the function of its FunctionType. Empty when a failure was only
    // logged.
    static std::shared_ptr<LPdfFunction> NewFunction(const StPdfElement& inFuncElement);

    // Fills ioPairs, over its present size, with pairs 0, 1.
    static void FillDefaultPairs(PdfDoubles& ioPairs);

  private:
    int32_t mKind;
    int32_t mNesting = 1;
};

class LPdfSingleFunction : public LPdfFunction {
  public:
    LPdfSingleFunction(const TPdfElement<LPdfDict>& inFuncDict, int32_t inKind);
    ~LPdfSingleFunction() override;

    StPdfElement GetFunctionElem() const override {
        return StPdfElement(mFuncDict.StaticCast<LPdfElement>());
    }
    int64_t GetInputCount() const override { return int64_t(mDomain.size() / 2); }
    int64_t GetOutputCount() const override { return int64_t(mRange.size() / 2); }
    void GetDomain(PdfDoubles& outDomain) const override { outDomain = mDomain; }
    void GetRange(PdfDoubles& outRange) const override { outRange = mRange; }
    virtual void SetDomain(const PdfDoubles& inDomain) { mDomain = inDomain; }
    virtual void SetRange(const PdfDoubles& inRange) { mRange = inRange; }

    // Input i clamped to Domain pair i; a NaN comes back unchanged.
    double ClipToDomain(double inX, int64_t inIndex) const;
    // Output j clamped to Range pair j; unchanged without a Range.
    double ClipToRange(double inX, int64_t inIndex) const;

    // Writes FunctionType, Domain and Range into a dictionary or stream.
    static void NewFunctionDict(const TPdfElement<LPdfDict>& outDict, int32_t inFunctionType,
                                const PdfDoubles& inDomain, const PdfDoubles& inRange);
    // The function of a dictionary's FunctionType (0, 2, 3, 4).
    static std::shared_ptr<LPdfFunction> NewSingleFunction(const TPdfElement<LPdfDict>& inFuncDict);

  protected:
    // Reads Domain and Range; false when a failure was only logged.
    bool InitSingleFunction();

    TPdfElement<LPdfDict> mFuncDict;
    PdfDoubles mDomain;
    PdfDoubles mRange;
};

class LPdfComponentFunction : public LPdfFunction {
  public:
    explicit LPdfComponentFunction(const TPdfElement<LPdfArray>& inFuncArray);
    ~LPdfComponentFunction() override;

    static std::shared_ptr<LPdfFunction>
    NewComponentFunction(const TPdfElement<LPdfArray>& inArray);

    StPdfElement GetFunctionElem() const override;
    int64_t GetInputCount() const override;
    int64_t GetOutputCount() const override { return int64_t(mFunctions.size()); }
    void GetDomain(PdfDoubles& outDomain) const override;
    void GetRange(PdfDoubles& outRange) const override;
    void Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) override;

  private:
    bool InitCompomentFunction();

    TPdfElement<LPdfArray> mFuncArray;
    std::vector<std::shared_ptr<LPdfFunction>> mFunctions;
};

class LPdfIdentityFunction : public LPdfFunction {
  public:
    explicit LPdfIdentityFunction(const StPdfElement& inName);
    ~LPdfIdentityFunction() override;

    StPdfElement GetFunctionElem() const override { return mName; }
    int64_t GetInputCount() const override { return mCount; }
    int64_t GetOutputCount() const override { return mCount; }
    void GetDomain(PdfDoubles& outDomain) const override;
    void GetRange(PdfDoubles& outRange) const override;
    void Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) override;

  private:
    StPdfElement mName;
    int64_t mCount = 1;
};
