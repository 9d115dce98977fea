// Shading analysis: one record per shading dictionary with its type, its
// colour space and sample colours taken along its function. The samples are
// registered as colours of the shading's space (no use counted, no name).
#include "Analyse/BDocumentStructure.h"

#include "Analyse/BShading.h"
#include "Base/LPdfException.h"
#include "Base/PdfFourCC.h"
#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "Resource/Functions/LPdfFunction.h"
#include "Resource/Functions/LPdfStitchingFunction.h"
#include "Resource/Shadings/LPdfFunctionBasedShading.h"
#include "Resource/Shadings/LPdfShading.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <exception>

namespace {

// Passed to the assertions and log lines below, so that faults found in the sampler carry the name
// of the method that started it.
constexpr const char* kSite = "BDocumentStructure::AddShading";

// Chooses the function arguments to sample and sends each through At, which does the evaluation
// and registration. It holds references only, so the structure, record, function and tracker must
// outlive it; AddShading keeps it on its stack for a single record.
class ShadingSampler {
  public:
    ShadingSampler(BDocumentStructure& ioStructure, BShading& ioRecord, LPdfFunction& ioFunction,
                   FM::GraphicState& ioTracker, PageAnalysisHandlers* ioHandlers)
        : mStructure(ioStructure), mRecord(ioRecord), mFunction(ioFunction), mTracker(ioTracker),
          mHandlers(ioHandlers) {}

    // Samples by the kind of shading; false when a fault stopped it.
    bool Sample(const LPdfShading& inShading, const PdfDoubles& inDomain) {
        // Type 1 functions take two inputs, so the Domain holds two ranges and the samples form a
        // 3 by 3 grid over start, middle and end of each. A Domain of [0 2 0 4] gives x at 0, 1, 2
        // and, for each x, y at 0, 2, 4.
        if (inShading.GetShadingType() == 1) {
            if (!PDF_ASSERT_IN(kSite, inDomain.size() == 4, kPdfErrAssert,
                               "!( theFunctionShadingDomain.size() == 4 )"))
                return false;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    At({(inDomain[1] - inDomain[0]) * (i * 0.5) + inDomain[0],
                        (inDomain[3] - inDomain[2]) * (j * 0.5) + inDomain[2]});
            return true;
        }
        // The assertion can come back false instead of throwing, and the size must be known before
        // the two ends are read.
        if (!PDF_ASSERT_IN(kSite, inDomain.size() == 2, kPdfErrAssert,
                           "!( theFunctionShadingDomain.size() == 2 )"))
            return false;
        const double t0 = inDomain[0], t1 = inDomain[1];
        switch (mFunction.GetKind()) {
        // An exponential function blends two colours by a power of its input, so over a Domain
        // from 0 to 1 each component moves in one direction and the two ends bound it.
        case LPdfFunction::kExponential:
            At({t0});
            At({t1});
            return true;
        case LPdfFunction::kStitching:
            return SampleStitching(t0, t1);
        default:
            // Nothing is assumed about the curve of other kinds, so nine evenly spaced points are
            // taken: a Domain of [0 4] is sampled at 0, 0.5, 1 and so on up to 4.
            for (int i = 0; i <= 8; ++i)
                At({(t1 - t0) * (i * 0.125) + t0});
            return true;
        }
    }

  private:
    // The start of every sub-domain the Domain reaches (the Domain's start
    // within the first one reached), then the Domain's end.
    bool SampleStitching(double inT0, double inT1) {
        auto* stitching = dynamic_cast<LPdfStitchingFunction*>(&mFunction);
        if (!PDF_ASSERT_IN(kSite, stitching != nullptr, kPdfErrNull,
                           "( theStitchingFunction ) == NULL"))
            return false;
        const int64_t k = stitching->GetSubDomainCount();
        // This also guards the k - 1 lookups after the loop, which need at least one sub-domain.
        if (k <= 0) {
            TS_LOG_WARN(kSite) << "stitching function without sub-functions";
            return false;
        }
        for (int64_t i = 0; i < k; ++i) {
            const double lo = stitching->GetLowerBound(i);
            double m = lo;
            // With sub-domains 0 to 0.5 and 0.5 to 1 and a Domain of 0.25 to 0.75, the first is
            // entered at 0.25 and the second at its own start, 0.5; the Domain's end, 0.75, is
            // added after the loop.
            if (inT0 > lo) {
                if (inT0 > stitching->GetUpperBound(i))
                    continue;
                m = inT0;
            }
            if (inT1 < m)
                continue;
            At({m});
        }
        const double lastLo = stitching->GetLowerBound(k - 1);
        const double lastHi = stitching->GetUpperBound(k - 1);
        if (lastHi >= inT0 && inT1 >= lastLo)
            At({std::min(inT1, lastHi)});
        return true;
    }

    // Evaluates the function at one point and appends the resulting colour to the record, so the
    // record's colours follow the order of the calls. The record's colour space must be set
    // beforehand, and an exception from the evaluation passes through to AddShading.
    void At(std::initializer_list<double> inArgs) {
        PdfDoubles args(inArgs.begin(), inArgs.end());
        PdfDoubles values;
        mFunction.Calculate(args, values);
        const std::vector<double> components(values.begin(), values.end());
        mRecord.AddColour(mStructure.FindOrAddColour(mRecord.colourSpace, components, {}, false,
                                                     ustring(), mTracker, mHandlers));
    }

    BDocumentStructure& mStructure;
    BShading& mRecord;
    LPdfFunction& mFunction;
    FM::GraphicState& mTracker;
    PageAnalysisHandlers* mHandlers;
};

} // namespace

// Returns the one record for a shading, creating and sampling it on first sight. Shadings are
// matched by the text of their dictionary's description, not by object, and the structure's list
// owns the record behind the returned pointer.
BShading* BDocumentStructure::AddShading(const std::shared_ptr<LPdfShading>& inShading,
                                         FM::GraphicState& ioTracker,
                                         PageAnalysisHandlers* ioHandlers) {
    if (inShading == nullptr || inShading->GetShadingDict().IsEmpty())
        return nullptr;
    ustring description;
    inShading->GetShadingDict()->GetDescription(description);
    const std::string key = description.str();
    if (BShading* const* found = shadingKeyIndex.Find(key))
        return *found; // met before: neither sampled nor counted again
    // The size is read before the push, so the first shading gets 0 and a record's number equals
    // its position, which the report uses as its reference.
    auto record = std::make_shared<BShading>(static_cast<int32_t>(shadings.size()));
    shadings.push_back(record);
    // Indexed before any sampling, so a shading whose function fails is still found by its key
    // next time and is not tried again.
    shadingKeyIndex.Insert(key, record.get());
    record->shadingType = inShading->GetShadingType();

    std::shared_ptr<BColourSpace> space =
        FindOrAddColourSpace(inShading->GetColorSpace(), ioTracker, true);
    if (space != nullptr) {
        ++space->useCount;
        record->colourSpace = space.get();
    }

    const std::shared_ptr<LPdfFunction> function = inShading->GetFunction();
    const auto* functionBased = dynamic_cast<const LPdfFunctionBasedShading*>(inShading.get());
    const int32_t type = record->shadingType;
    if (type < 1 || type > 3 || functionBased == nullptr || function == nullptr ||
        record->colourSpace == nullptr)
        return record.get(); // meshes have no samples
    // A fault in one shading's function must not end the analysis of the document. Colours added
    // before the fault stay in the record, and incomplete tells that there may be too few.
    try {
        ShadingSampler sampler(*this, *record, *function, ioTracker, ioHandlers);
        record->incomplete = !sampler.Sample(*inShading, functionBased->GetDomain());
    } catch (const LPdfException& e) {
        record->incomplete = true;
        TS_LOG_ERROR(kSite) << "sampling of shading " << key << " stopped: '"
                            << PdfFourCCText(e.code()) << "' "
                            << (e.text().empty() ? e.key().str() : e.text().str());
        return record.get();
    } catch (const std::exception& e) {
        record->incomplete = true;
        TS_LOG_ERROR(kSite) << "sampling of shading " << key << " stopped: " << e.what();
        return record.get();
    }
    // Only a false result from Sample gets here; both exception handlers have logged their own
    // text and returned.
    if (record->incomplete)
        TS_LOG_ERROR(kSite) << "sampling of shading " << key << " stopped at a damaged function";
    return record.get();
}
