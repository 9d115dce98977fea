// ImageAnalysisCache: what the image handler learned from an image's
// samples, kept for the run by the image's object reference, so that an
// image drawn on every page (or from every resource dictionary, each of
// which makes a new image object) is decoded and scanned once per run.
// Inline images have no reference: one inside a form drawn from page
// content is kept by its item path, which names the same page, content
// and item every time that form is drawn from there.
//
// It also counts, for the run's log and report, the image items whose inks
// were not measured, by reason.
#pragma once

#include "Analyse/SeparationChecker.h"
#include "Element/PdfElementTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

// The sample facts of one image: the separation checker's result and, when
// it declined, whether the samples leave no ink.
struct ImageSampleFacts {
    ImageInks inks;
    bool noInk = false;
};

class ImageAnalysisCache {
  public:
    // The facts of the image at inRef (or, without a reference, of the
    // inline image the key names) read in the space the key names: the same
    // image object may be read in another space where its ColorSpace is a
    // resource name. nullptr when not kept yet.
    const ImageSampleFacts* Find(const SPdfObjRef& inRef, const std::string& inSpaceKey) const;
    const ImageSampleFacts& Keep(const SPdfObjRef& inRef, const std::string& inSpaceKey,
                                 ImageSampleFacts inFacts);

    // Work counters: images whose samples were read, and facts found here.
    void NoteSampled() { ++mSampled; }
    uint64_t GetImagesSampled() const { return mSampled; }
    uint64_t GetCacheHits() const { return mHits; }

    void CountRefusal(ImageInkRefusal inRefusal) { ++mRefusals[size_t(inRefusal)]; }
    uint64_t GetRefusalCount(ImageInkRefusal inRefusal) const {
        return mRefusals[size_t(inRefusal)];
    }
    // "stencil mask: 2; image data too short: 1", reasons with a count only.
    std::string RefusalSummary() const;

  private:
    std::map<std::pair<SPdfObjRef, std::string>, ImageSampleFacts> mFacts;
    mutable uint64_t mHits = 0;
    uint64_t mSampled = 0;
    std::array<uint64_t, kImageInkRefusalCount> mRefusals = {};
};
