// UICCUtils colour worlds: chains of colour-engine links (UPdfICCLink.h),
// one per step.
#include "Resource/Color/Color_Utility/UPdfICCColorWorld.h"

#include "Base/PdfFourCC.h"
#include "Base/UPdfDebugging.h"
#include "Resource/Color/Color_Utility/UICCProfileInternal.h"
#include "Resource/Color/Color_Utility/UPdfICCLink.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace UICCUtils {

// Builds and runs chains of profile-to-profile conversions. NewConcatColorWorld turns an ordered
// profile set, filled by AddProfileSpec with the source first, into a world with one link per
// neighbouring pair. ConvertBitmap and Match16BitColors then send samples through those links in
// order, with 16-bit host-order values between two steps. The darkest-black probes and the
// reseparation world are built from the same pieces with a Lab profile at one end or in the
// middle. Probe answers are shared by all callers through one cache behind a mutex.
struct SPdfICCTransformStep {
    std::unique_ptr<ICCLink> mLink;
    uint32_t mFromSignature = 0;
    uint32_t mToSignature = 0;
};

// Constructor and destructor are defined here because the vector's unique_ptr can only delete a
// step where SPdfICCTransformStep is a complete type, and the header merely declares it.
SPdfICCColorWorld::SPdfICCColorWorld() = default;
SPdfICCColorWorld::~SPdfICCColorWorld() = default;

uint32_t SPdfICCColorWorld::SourceSignature() const {
    return mSteps.empty() ? 0 : mSteps.front()->mFromSignature;
}
uint32_t SPdfICCColorWorld::DestinationSignature() const {
    return mSteps.empty() ? 0 : mSteps.back()->mToSignature;
}

namespace {

constexpr const char* kPackingFunction = "UPdfACEICCProfileUtils_GetBitmapPackingCode";

// The layout of samples in a colour space at 8 or 16 bits; 16-bit samples
// of images are stored high byte first, those of single colours in host
// order. A layout the worlds do not carry fails the assertion.
SampleLayout LayoutOf(uint32_t inSignature, int32_t inBits, bool inBigEndian) {
    const SampleLayout layout{inSignature, inBits, inBigEndian};
    PDF_ASSERT_IN(kPackingFunction, IsCarriedLayout(layout), kPdfErrAssert,
                  "thePackingCode == APDFLAPI::Packing_Null");
    // The layout is handed back whatever the check found; ICCLink::Convert returns false for one
    // that is not carried.
    return layout;
}

// Pixels converted per engine call, so that the buffer between two steps
// stays small whatever the image size.
constexpr int64_t kChunkPixels = 16384;

} // namespace

SPdfICCProfileSet NewProfileSet() {
    return SPdfICCProfileSet();
}

void AddProfileSpec(SPdfICCProfileSet& ioSet, int32_t inIntent, bool inBlackPointCompensation,
                    int32_t inRole, const ProfilePtr& inProfile) {
    if (inRole == kProfileRoleSource && !ioSet.mProfileSpecs.empty())
        return;
    // Any other role leaves the set unchanged, without a message.
    if (inRole != kProfileRoleSource && inRole != kProfileRoleDestination)
        return;
    ioSet.mProfileSpecs.push_back({inIntent, inBlackPointCompensation, inProfile});
}

ColorWorldPtr NewConcatColorWorld(const SPdfICCProfileSet& inSet) {
    auto world = std::make_unique<SPdfICCColorWorld>();
    const auto& specs = inSet.mProfileSpecs;
    if (specs.size() <= 1)
        TS_LOG_FAULT("UICCUtils::NewConcatColorWorld") << "inProfleSet->mProfileSpecs.size() <= 1";
    if (specs.empty())
        return world;
    // A set of one still has its colour space checked here, then skips the loop and gets a world
    // without steps, which both converters refuse.
    uint32_t previous = GetProfileColorSpace(specs[0].mProfile);
    if (!PDF_ASSERT(previous != 0, "theColorSpace == APDFLAPI::Space_Invalid"))
        return nullptr;
    for (size_t i = 1; i < specs.size(); ++i) {
        const uint32_t current = GetProfileColorSpace(specs[i].mProfile);
        if (!PDF_ASSERT(current != 0, "theColorSpace == APDFLAPI::Space_Invalid"))
            return nullptr;
        auto step = std::make_unique<SPdfICCTransformStep>();
        // Intent and compensation come from the profile the step leads to. For A, B, C the step A
        // to B uses the settings of B and B to C those of C, so the settings given with the first
        // profile have no effect.
        step->mLink = std::make_unique<ICCLink>(specs[i - 1].mProfile, specs[i].mProfile,
                                                specs[i].mIntent, specs[i].mBlackPointCompensation);
        step->mFromSignature = previous;
        step->mToSignature = current;
        // The colour-engine link is made now, so that a pair the engine
        // cannot join fails here rather than at the first sample.
        const SampleLayout from = LayoutOf(previous, 16, false);
        const SampleLayout to = LayoutOf(current, 16, false);
        // A count of zero makes the transform without touching the null sample pointers. The link
        // keeps it, and Match16BitColors and the inner steps of ConvertBitmap ask for this same
        // host-order layout pair.
        if (!PDF_ASSERT(step->mLink->Convert(from, nullptr, to, nullptr, 0),
                        "theCurTransform.mTransform.get() == nullptr"))
            return nullptr;
        world->mSteps.push_back(std::move(step));
        previous = current;
    }
    return world;
}

void ConvertBitmap(const SPdfICCColorWorld& inWorld, int64_t inWidth, int64_t inHeight,
                   int32_t inSourceChannels, int32_t inSourceBits, const uint8_t* inSource,
                   int32_t inDestChannels, int32_t inDestBits, uint8_t* outDest) {
    if (!PDF_ASSERT(!inWorld.mSteps.empty(), "theColorWorld->mSteps.empty()"))
        return;
    if (!PDF_ASSERT(ChannelsOf(inWorld.SourceSignature()) == inSourceChannels &&
                        ChannelsOf(inWorld.DestinationSignature()) == inDestChannels,
                    "theChannels != theSignatureChannels"))
        return;
    // A world ending in XYZ is refused here at either depth; Match16BitColors has no such limit.
    if (!PDF_ASSERT(inWorld.DestinationSignature() != uint32_t(PdfFourCC("XYZ ")),
                    "theSourcePackingCode == APDFLAPI::Packing_pXYZ16"))
        return;
    // A negative width or height counts as zero, so the loop below does not run and nothing is
    // written.
    const int64_t pixels = std::max<int64_t>(inWidth, 0) * std::max<int64_t>(inHeight, 0);
    // The image is walked as one run of pixels, which works because rows at 8 or 16 bits end on
    // whole bytes and need no padding. CMYK at 16 bits gives 4 * 2 = 8 bytes a pixel.
    const int64_t sourcePixelBytes = int64_t(inSourceChannels) * ((inSourceBits + 7) / 8);
    const int64_t destPixelBytes = int64_t(inDestChannels) * ((inDestBits + 7) / 8);
    const size_t steps = inWorld.mSteps.size();

    // Between two steps the samples are 16-bit in host order.
    std::vector<uint16_t> middle[2];
    if (steps > 1) {
        // Four values per pixel fit the widest carried space, CMYK. A full chunk needs 16384 * 4 =
        // 65536 values, an image of 100 pixels only 400; a single step writes straight to outDest
        // and needs no buffer.
        middle[0].resize(size_t(std::min(pixels, kChunkPixels) * 4));
        middle[1].resize(middle[0].size());
    }
    // The last chunk takes what is left: 40000 pixels go as 16384, 16384 and 7232.
    for (int64_t done = 0; done < pixels; done += kChunkPixels) {
        const uint32_t count = uint32_t(std::min(kChunkPixels, pixels - done));
        const void* from = inSource + done * sourcePixelBytes;
        SampleLayout fromLayout = LayoutOf(inWorld.mSteps[0]->mFromSignature, inSourceBits, true);
        for (size_t s = 0; s < steps; ++s) {
            // The world is const but its steps are not: converting may add a transform to the link
            // for a layout pair it has not met yet.
            SPdfICCTransformStep& step = *inWorld.mSteps[s];
            const bool last = s + 1 == steps;
            const SampleLayout toLayout = last ? LayoutOf(step.mToSignature, inDestBits, true)
                                               : LayoutOf(step.mToSignature, 16, false);
            // The two buffers alternate, so a step does not overwrite what it is reading: step 0
            // fills middle[0], step 1 reads that and fills middle[1] unless it is the last.
            void* to = last ? static_cast<void*>(outDest + done * destPixelBytes)
                            : static_cast<void*>(middle[s % 2].data());
            // A failing step ends the whole conversion; chunks finished earlier stay written in
            // outDest.
            if (!PDF_ASSERT(step.mLink->Convert(fromLayout, from, toLayout, to, count),
                            "theCurTransform.mTransform.get() == nullptr"))
                return;
            from = to;
            fromLayout = toLayout;
        }
    }
}

void Match16BitColors(const SPdfICCColorWorld& inWorld, const PdfColor16& inColor,
                      PdfColor16& outColor) {
    if (!PDF_ASSERT(!inWorld.mSteps.empty(), "theColorWorld->mSteps.empty()"))
        return;
    // Four values hold any carried colour. The zeros stand in for components that inColor lacks,
    // while components beyond the source's channel count are ignored.
    uint16_t buffers[2][4] = {};
    const int32_t inChannels = ChannelsOf(inWorld.SourceSignature());
    if (inChannels == 0) {
        UPdfDebugging::ThrowFmtMsgWithCode(0, ustring("Unknown source packing code"));
        return;
    }
    for (int32_t i = 0; i < inChannels && size_t(i) < inColor.size(); ++i)
        buffers[0][i] = inColor[size_t(i)];
    // Index of the buffer holding the latest values; each step writes to the other one. After
    // three steps the result lies in buffers[1].
    int current = 0;
    SampleLayout fromLayout = LayoutOf(inWorld.SourceSignature(), 16, false);
    for (const auto& step : inWorld.mSteps) {
        const SampleLayout toLayout = LayoutOf(step->mToSignature, 16, false);
        if (!PDF_ASSERT(step->mLink->Convert(fromLayout, buffers[current], toLayout,
                                             buffers[1 - current], 1),
                        "theCurTransform.mTransform.get() == nullptr"))
            return;
        current = 1 - current;
        fromLayout = toLayout;
    }
    const int32_t outChannels = ChannelsOf(inWorld.DestinationSignature());
    if (outChannels == 0) {
        UPdfDebugging::ThrowFmtMsgWithCode(0, ustring("Unknown destination packing code"));
        return;
    }
    // outColor is first touched here, so an earlier return leaves it as it was, and the caller may
    // pass the same object as inColor. Its size becomes the destination's channel count.
    outColor.assign(buffers[current], buffers[current] + outChannels);
}

namespace {

double MaxCMYKForBlackUsingIntent(const ProfilePtr& inProfile, int32_t inIntent,
                                  bool inBlackPointCompensation, std::array<uint8_t, 4>& outCMYK) {
    // Cleared first, so that each early return below hands out zero bytes along with a total of 0.
    outCMYK = {};
    SPdfICCProfileSet set;
    AddProfileSpec(set, inIntent, inBlackPointCompensation, kProfileRoleSource,
                   CreateNewLabProfile());
    if (!PDF_ASSERT(GetICCColorSpaceType(inProfile) == kColorSpace_DeviceCMYK,
                    "dstProfileType != kColorSpace_DeviceCMYK"))
        return 0;
    AddProfileSpec(set, inIntent, inBlackPointCompensation, kProfileRoleDestination, inProfile);
    ColorWorldPtr world = NewConcatColorWorld(set);
    if (!PDF_ASSERT_NOT_NULL(world.get(), "( colourWorld ) == NULL"))
        return 0;
    // In 8-bit Lab a* and b* are stored with an offset of 128, so 128 means neutral.
    const uint8_t black[3] = {0, 128, 128}; // L* 0, a* 0, b* 0
    ConvertBitmap(*world, 1, 1, 3, 8, black, 4, 8, outCMYK.data());
    // Each byte is a share of 255, so the sum ranges from 0 to 400 percent. Bytes 191, 173, 166
    // and 230 add up to 760, which gives about 298.
    return (outCMYK[0] + outCMYK[1] + outCMYK[2] + outCMYK[3]) * 100.0 / 255.0;
}

} // namespace

namespace {

// The darkest black of a profile, as the four probes found it.
struct DarkestBlack {
    std::array<uint8_t, 4> cmyk{};
    bool compensation = false;
    double total = 0;
};

// The probes build four colour transforms; a job asks for the same press
// profile from its check, its fix plan and its colour fixer. The answers of
// the last few profiles are kept, keyed by the profile's bytes.
class DarkestBlackCache {
  public:
    // The answer is copied out while the lock is held, so no reference into mEntries outlives it.
    // On a miss outBlack is left alone.
    bool Find(const std::string& inData, DarkestBlack& outBlack) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& [data, black] : mEntries)
            if (data == inData) {
                outBlack = black;
                return true;
            }
        return false;
    }
    void Add(const std::string& inData, const DarkestBlack& inBlack) {
        std::lock_guard<std::mutex> lock(mMutex);
        // The entry added first goes first; Find does not reorder. With A, B, C and D kept, adding
        // E drops A even if A was just found.
        if (mEntries.size() >= kKept)
            mEntries.erase(mEntries.begin());
        mEntries.emplace_back(inData, inBlack);
    }

  private:
    static constexpr size_t kKept = 4;
    std::mutex mMutex;
    std::vector<std::pair<std::string, DarkestBlack>> mEntries;
};

DarkestBlackCache& TheDarkestBlackCache() {
    static DarkestBlackCache cache;
    return cache;
}

DarkestBlack ProbeDarkestBlack(const ProfilePtr& inProfile) {
    struct Probe {
        int32_t intent;
        bool compensation;
        std::array<uint8_t, 4> cmyk;
        double total;
    };
    Probe probes[4] = {{kRenderingIntent_RelativeColorimetric, false, {}, 0},
                       {kRenderingIntent_Perceptual, false, {}, 0},
                       {kRenderingIntent_RelativeColorimetric, true, {}, 0},
                       {kRenderingIntent_Perceptual, true, {}, 0}};
    for (Probe& probe : probes)
        probe.total =
            MaxCMYKForBlackUsingIntent(inProfile, probe.intent, probe.compensation, probe.cmyk);
    // The largest total wins, the first of equal ones; the flag handed out
    // is the compensation of the probe whose bytes are handed out.
    const Probe* chosen = &probes[0];
    for (const Probe& probe : probes)
        if (probe.total > chosen->total)
            chosen = &probe;
    return DarkestBlack{chosen->cmyk, chosen->compensation, chosen->total};
}

} // namespace

double CalculateProfileMaxCMYKForBlack(const ProfilePtr& inProfile, std::array<uint8_t, 4>* outCMYK,
                                       bool* outBlackPointCompensation) {
    DarkestBlack black;
    // A profile without bytes has no key: it is probed on each call and its answer is not stored.
    // Testing this first also keeps the lookup from reading a null profile.
    const bool keyed = inProfile != nullptr && !inProfile->data.empty();
    if (!keyed || !TheDarkestBlackCache().Find(inProfile->data, black)) {
        // Probing runs outside the cache's lock, so lookups of other profiles need not wait. Two
        // threads missing the same profile at once both probe it.
        black = ProbeDarkestBlack(inProfile);
        if (keyed)
            TheDarkestBlackCache().Add(inProfile->data, black);
    }
    if (outCMYK != nullptr)
        *outCMYK = black.cmyk;
    if (outBlackPointCompensation != nullptr)
        *outBlackPointCompensation = black.compensation;
    return black.total;
}

ColorWorldPtr NewReseparationColorWorld(const ProfilePtr& inProfile,
                                        bool inBlackPointCompensation) {
    // The source's own settings play no part, since a step takes those of its target: the first
    // step runs without compensation as the Lab entry says, the second with the caller's flag from
    // the last entry.
    SPdfICCProfileSet set;
    AddProfileSpec(set, kRenderingIntent_RelativeColorimetric, inBlackPointCompensation,
                   kProfileRoleSource, inProfile);
    AddProfileSpec(set, kRenderingIntent_RelativeColorimetric, false, kProfileRoleDestination,
                   CreateNewLabProfile());
    AddProfileSpec(set, kRenderingIntent_RelativeColorimetric, inBlackPointCompensation,
                   kProfileRoleDestination, inProfile);
    return NewConcatColorWorld(set);
}

} // namespace UICCUtils
