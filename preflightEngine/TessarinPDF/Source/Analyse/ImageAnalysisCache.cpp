/*
 * Keeps sample facts in an ordered map keyed by object reference and space key, so a caller that
 * gets nothing from Find stores its result with Keep; refusal counts, indexed by enum value,
 * become one line of text.
 */
#include "Analyse/ImageAnalysisCache.h"

const ImageSampleFacts* ImageAnalysisCache::Find(const SPdfObjRef& inRef,
                                                 const std::string& inSpaceKey) const {
    if (!inRef.IsValid() && inSpaceKey.empty())
        return nullptr;
    const auto found = mFacts.find({inRef, inSpaceKey});
    if (found == mFacts.end())
        return nullptr;
    ++mHits;
    return &found->second;
}

const ImageSampleFacts& ImageAnalysisCache::Keep(const SPdfObjRef& inRef,
                                                 const std::string& inSpaceKey,
                                                 ImageSampleFacts inFacts) {
    // Facts already under this key are overwritten in place, and map nodes do not move, so
    // references handed out earlier survive later insertions.
    return mFacts.insert_or_assign({inRef, inSpaceKey}, std::move(inFacts)).first->second;
}

std::string ImageAnalysisCache::RefusalSummary() const {
    std::string text;
    for (size_t i = 1; i < mRefusals.size(); ++i) {
        if (mRefusals[i] == 0)
            continue;
        if (!text.empty())
            text += "; ";
        text += ImageInkRefusalText(ImageInkRefusal(i));
        text += ": " + std::to_string(mRefusals[i]);
    }
    return text;
}
