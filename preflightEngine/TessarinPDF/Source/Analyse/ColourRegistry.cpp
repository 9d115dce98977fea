// The colour registry of the document structure: one record per distinct
// colour painted, found again through an index of the colour list. A colour
// in a Pattern space is known by its pattern; registering a tiling pattern's
// colour walks the pattern's cell with the walk's handlers.
#include "Analyse/BDocumentStructure.h"

#include "Analyse/BShading.h"
#include "Analyse/PageAnalysisHandlers.h"
#include "Analyse/PatternContentWalk.h"
#include "Element/PdfElements.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Patterns/LPdfPattern.h"

#include <algorithm>

namespace {

// Sets the pattern fields of a probe from the Pattern resource of the name;
// no pattern data when no resource dictionary of the stack defines it.
void DescribePattern(BDocumentStructure& ioStructure, BColour& ioProbe,
                     const std::string& inPatternName, FM::GraphicState& ioTracker,
                     PageAnalysisHandlers* ioHandlers) {
    TPdfElement<LPdfDict> dict;
    if (inPatternName.empty() || !ioTracker.FetchPattern(inPatternName, dict) || dict.IsEmpty())
        return;
    ustring description;
    dict->GetDescription(description);
    ioProbe.patternIdentity = description.str();
    const std::shared_ptr<LPdfPattern> pattern = LPdfPattern::NewPattern(StPdfElement(dict));
    if (pattern == nullptr)
        return;
    ioProbe.patternType = pattern->GetPatternType();
    if (pattern->GetPatternType() == LPdfPattern::kTiling) {
        auto& tiling = static_cast<LPdfTilingPattern&>(*pattern);
        ioProbe.patternPaintType = tiling.GetPaintType();
        if (ioHandlers != nullptr)
            AnalysePatternCell(ioTracker, inPatternName, tiling, *ioHandlers);
    } else if (const std::shared_ptr<LPdfShading> shading =
                   static_cast<LPdfShPattern&>(*pattern).GetShading()) {
        ioProbe.patternShading = ioStructure.AddShading(shading, ioTracker, ioHandlers);
    }
}

} // namespace

BColour* BDocumentStructure::UseColour(BColourSpace* inSpace,
                                       const std::vector<double>& inComponents,
                                       const std::string& inPatternName, bool inOverprint,
                                       const ustring& inLocation, FM::GraphicState& ioTracker,
                                       PageAnalysisHandlers* ioHandlers) {
    BColour* colour = FindOrAddColour(inSpace, inComponents, inPatternName, inOverprint, inLocation,
                                      ioTracker, ioHandlers);
    if (colour != nullptr)
        ++colour->useCount;
    return colour;
}

BColour* BDocumentStructure::FindOrAddColour(BColourSpace* inSpace,
                                             const std::vector<double>& inComponents,
                                             const std::string& inPatternName, bool inOverprint,
                                             const ustring& inLocation, FM::GraphicState& ioTracker,
                                             PageAnalysisHandlers* ioHandlers) {
    if (inSpace == nullptr)
        return nullptr;
    BColour probe;
    probe.name = inLocation;
    probe.overprint = inOverprint;
    probe.colourSpace = inSpace;
    if (inSpace->family == BFamily::Pattern) {
        DescribePattern(*this, probe, inPatternName, ioTracker, ioHandlers);
    } else {
        const InkSign sign = inSpace->ComponentSign();
        probe.components.ResizeZero(
            static_cast<uint32_t>(std::min<size_t>(inComponents.size(), UINT32_MAX)));
        for (size_t i = 0; i < inComponents.size(); ++i)
            probe.components[uint32_t(i)] = InkValueFromComponent(inComponents[i], sign);
    }
    if (BColour* found = FindEqualColour(probe)) {
        if (found->name.empty())
            found->name = inLocation;
        return found;
    }
    colours.push_back(std::make_shared<BColour>(probe));
    return colours.back().get();
}

// Probes always have a space (FindOrAddColour refuses one without).
BColour* BDocumentStructure::FindEqualColour(const BColour& inProbe) {
    if (mColoursIndexed > colours.size()) { // the list was cut: index it again
        mColourIndex.clear();
        mColoursWithoutSpace.clear();
        mColoursIndexed = 0;
    }
    for (; mColoursIndexed < colours.size(); ++mColoursIndexed) {
        const BColour* colour = colours[mColoursIndexed].get();
        const auto position = static_cast<uint32_t>(mColoursIndexed);
        if (colour == nullptr)
            continue;
        if (colour->colourSpace == nullptr)
            mColoursWithoutSpace.push_back(position);
        else
            mColourIndex.emplace(colour->EqualityHash(), position);
    }
    // The first equal colour in list order, as a scan of the list finds.
    uint32_t best = UINT32_MAX;
    auto consider = [&](uint32_t inPosition) {
        if (inPosition >= best)
            return;
        ++mColourComparisons;
        if (colours[inPosition]->IsEqual(inProbe))
            best = inPosition;
    };
    const auto [first, last] = mColourIndex.equal_range(inProbe.EqualityHash());
    for (auto it = first; it != last; ++it)
        consider(it->second);
    for (uint32_t position : mColoursWithoutSpace)
        consider(position);
    return best == UINT32_MAX ? nullptr : colours[best].get();
}
