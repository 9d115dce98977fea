// Profiles, transforms and data buffers of the engine, on the PDF library's
// colour-engine layer (UICCUtils over Little CMS): a profile wraps a library
// profile, a transform a library link, which builds one engine transform per
// pair of sample layouts it is asked to convert between (cached for its
// life). The packings of this interface that the engine does not carry
// (15-bit words, a leading zero word) are copied through 16-bit runs.
#include "APDFLAPI/APDFLAPI_priv.h"

#include "Resource/Color/Color_Utility/UPdfICCLink.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace APDFLAPI {

// 0 in mColorSpace means not asked yet: the first call asks the virtual colorSpace() and later
// calls return the kept value.
uint32_t Profile::GetColorSpace() {
    if (mColorSpace == 0)
        mColorSpace = colorSpace();
    return mColorSpace;
}

namespace {

// Error codes of the colour engine.
constexpr int32_t kErrNoProfile = int32_t(FourCC("nPrf"));
constexpr int32_t kErrPacking = int32_t(FourCC("pack"));
constexpr int32_t kErrBuffer = int32_t(FourCC("bufS"));
constexpr int32_t kErrTransform = int32_t(FourCC("xfrm"));

// The profile class that newTransform accepts: it casts back to this type to reach the library
// profile inside.
class ProfileACE final : public Profile {
  public:
    explicit ProfileACE(UICCUtils::ProfilePtr inProfile) : mProfile(std::move(inProfile)) {}
    const UICCUtils::ProfilePtr& profile() const { return mProfile; }

    // On failure both outputs stay as they were. On success the caller gets its own copy of the
    // bytes, which stays valid after this profile is gone.
    int32_t data(std::shared_ptr<uint8_t[]>& outBytes, uint32_t& outSize) override {
        const std::string& bytes = UICCUtils::GetProfileData(mProfile);
        if (bytes.empty())
            return kErrNoProfile;
        std::shared_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        outBytes = std::move(copy);
        outSize = uint32_t(bytes.size());
        return 0;
    }

    int32_t name(ustring& outName) override {
        outName = ustring(UICCUtils::GetICCProfileDescription(mProfile));
        return 0;
    }

    uint32_t colorSpace() override {
        const uint32_t space = UICCUtils::GetProfileColorSpace(mProfile);
        // Only the five spaces listed pass through; a profile of another kind, such as a device
        // link, reports Space_Invalid.
        switch (space) {
        case Space_CMYK:
        case Space_Gray:
        case Space_Lab:
        case Space_RGB:
        case Space_XYZ:
            return space;
        default:
            return Space_Invalid;
        }
    }

  private:
    UICCUtils::ProfilePtr mProfile;
};

// Turns a null library profile into an empty pointer, so the creating methods below report a
// refusal by the library as null instead of wrapping nothing.
ProfilePtr Wrap(UICCUtils::ProfilePtr inProfile) {
    if (!inProfile)
        return {};
    return std::make_shared<ProfileACE>(std::move(inProfile));
}

// How a packing lies in memory and the engine layout it is converted
// through (16-bit words in host order); staged packings are copied into
// 16-bit runs first.
struct PackingLayout {
    // The entries of LayoutOf fill these fields by position, so a field moved or inserted here
    // changes the meaning of each of them.
    UICCUtils::SampleLayout layout;
    int bytesPerPixel = 0;
    int channels = 0;
    bool staged = false;      // words copied through a staging run
    bool leadingZero = false; // first word of the pixel is a 0 word
    bool fifteenBit = false;  // components scaled 0..32768
};

// Returns false for an unknown packing and leaves out untouched. Packing_CMYK16 and Packing_RGB15
// both take 8 bytes a pixel, but the first is four adjacent components the engine reads directly,
// while the second is a 0 word and three components and must be staged.
bool LayoutOf(uint32_t inPacking, PackingLayout& out) {
    switch (inPacking) {
    case Packing_Gray8:
        out = {{Space_Gray, 8}, 1, 1};
        return true;
    case Packing_RGB8:
        out = {{Space_RGB, 8}, 3, 3};
        return true;
    case Packing_CMYK8:
        out = {{Space_CMYK, 8}, 4, 4};
        return true;
    case Packing_Lab8:
        out = {{Space_Lab, 8}, 3, 3};
        return true;
    case Packing_CMYK16:
        out = {{Space_CMYK, 16}, 8, 4};
        return true;
    case Packing_Gray15:
        out = {{Space_Gray, 16}, 2, 1, true, false, true};
        return true;
    case Packing_RGB15:
        out = {{Space_RGB, 16}, 8, 3, true, true, true};
        return true;
    case Packing_Lab15:
        out = {{Space_Lab, 16}, 8, 3, true, true, true};
        return true;
    case Packing_pXYZ16:
        out = {{Space_XYZ, 16}, 8, 3, true, true, false};
        return true;
    default:
        return false;
    }
}

// Scales 0..32768 to 0..65535, rounded to nearest: 16384 gives 32768. Values from 32768 up are
// held at 65535, since the scaled result would no longer fit 16 bits.
uint16_t From15(uint16_t v) {
    return v >= 32768 ? 65535 : uint16_t((uint32_t(v) * 65535u + 16384u) / 32768u);
}
// The inverse of From15, also rounded to nearest: 65535 gives 32768, and 32768 gives 16384 again.
uint16_t To15(uint16_t v) {
    return uint16_t((uint32_t(v) * 32768u + 32767u) / 65535u);
}

// Packs the components tightly, without the leading word. For Packing_RGB15 the first component of
// pixel 1 is read at byte 8 + 2 = 10 and lands in outRun[3].
void Unstage(const uint8_t* inPixels, const PackingLayout& inLayout, uint32_t inCount,
             std::vector<uint16_t>& outRun) {
    outRun.resize(std::size_t(inCount) * inLayout.channels);
    const int skip = inLayout.leadingZero ? 1 : 0;
    for (uint32_t i = 0; i < inCount; ++i) {
        for (int c = 0; c < inLayout.channels; ++c) {
            uint16_t v;
            // Copied as bytes because the source is a plain byte buffer, with no promise that it
            // is aligned for 16-bit words.
            std::memcpy(&v, inPixels + std::size_t(i) * inLayout.bytesPerPixel + (skip + c) * 2, 2);
            outRun[std::size_t(i) * inLayout.channels + c] = inLayout.fifteenBit ? From15(v) : v;
        }
    }
}

void Restage(const std::vector<uint16_t>& inRun, const PackingLayout& inLayout, uint32_t inCount,
             uint8_t* outPixels) {
    const int skip = inLayout.leadingZero ? 1 : 0;
    for (uint32_t i = 0; i < inCount; ++i) {
        uint8_t* pixel = outPixels + std::size_t(i) * inLayout.bytesPerPixel;
        // The run holds no leading word and the destination may hold old bytes, so the 0 has to be
        // written here.
        if (skip)
            std::memset(pixel, 0, 2);
        for (int c = 0; c < inLayout.channels; ++c) {
            uint16_t v = inRun[std::size_t(i) * inLayout.channels + c];
            if (inLayout.fifteenBit)
                v = To15(v);
            std::memcpy(pixel + (skip + c) * 2, &v, 2);
        }
    }
}

// Joins two profiles through one library link. apply sets the engine's options around the work,
// and convert checks the request and moves the pixels.
class TransformACE final : public Transform {
  public:
    // An intent outside 0 to 3 is taken as perceptual.
    TransformACE(const std::shared_ptr<ProfileACE>& inSource,
                 const std::shared_ptr<ProfileACE>& inDestination, int32_t inIntent,
                 bool inBlackPoint)
        : mLink(inSource->profile(), inDestination->profile(),
                inIntent < 0 || inIntent > 3 ? 0 : inIntent, inBlackPoint),
          mBlackPoint(inBlackPoint) {}

    // Returns 0 or one of the error codes above. Dithering is switched off and black point
    // compensation set to this transform's own choice for the conversion. A thread without an
    // engine converts as well, just without touching options.
    int32_t apply(const DataBuffer& inSource, DataBuffer& outDestination, uint32_t inCount,
                  uint32_t inSourcePacking, uint32_t inDestinationPacking) override {
        APDFLAPI_priv* engine = CurrentEngine();
        const int32_t oldDither = engine ? engine->getOption(FourCC("dth8")) : 0;
        const int32_t oldBlack = engine ? engine->getOption(FourCC("kptc")) : 0;
        if (engine) {
            engine->setOption(FourCC("dth8"), 0);
            engine->setOption(FourCC("kptc"), mBlackPoint ? 1 : 0);
        }
        // Held in a variable so that the old options are put back before returning, also when
        // convert reports an error code.
        const int32_t result =
            convert(inSource, outDestination, inCount, inSourcePacking, inDestinationPacking);
        if (engine) {
            engine->setOption(FourCC("dth8"), oldDither);
            engine->setOption(FourCC("kptc"), oldBlack);
        }
        return result;
    }

    // Makes the transform of the profiles' own 16-bit layouts: false when
    // the colour engine refuses the pair.
    bool probe() { return mLink.CanLink(); }

  private:
    UICCUtils::ICCLink mLink;
    bool mBlackPoint;

    // The order is packings, buffer sizes, transform, then pixels, so a request refused by these
    // checks leaves the destination unwritten.
    int32_t convert(const DataBuffer& inSource, DataBuffer& outDestination, uint32_t inCount,
                    uint32_t inSourcePacking, uint32_t inDestinationPacking) {
        PackingLayout in, out;
        if (!LayoutOf(inSourcePacking, in) || !LayoutOf(inDestinationPacking, out))
            return kErrPacking;
        // Multiplied in 64 bits, as a 32-bit count times 8 bytes can pass 4 GiB. For 1000 pixels
        // from Packing_RGB8 to Packing_Lab15 the source needs 3000 bytes and the destination 8000;
        // an exact fit is accepted.
        if (uint64_t(inCount) * uint64_t(in.bytesPerPixel) > inSource.size() ||
            uint64_t(inCount) * uint64_t(out.bytesPerPixel) > outDestination.size())
            return kErrBuffer;
        // The transform for the pair is made (and checked) before any pixel.
        if (!mLink.Convert(in.layout, nullptr, out.layout, nullptr, 0))
            return kErrTransform;
        // Placed after the checks, so a call with no pixels still tells whether the packings and
        // the profile pair work.
        if (inCount == 0)
            return 0;
        std::vector<uint16_t> inRun, outRun;
        const void* source = inSource.data();
        void* destination = outDestination.data();
        // Each side is staged on its own: a packing the engine knows is read or written in place,
        // and only the other side goes through a run.
        if (in.staged) {
            Unstage(inSource.data(), in, inCount, inRun);
            source = inRun.data();
        }
        if (out.staged) {
            outRun.resize(std::size_t(inCount) * out.channels);
            destination = outRun.data();
        }
        mLink.Convert(in.layout, source, out.layout, destination, inCount);
        // The engine wrote into outRun, so the caller's buffer receives its pixels only here.
        if (out.staged)
            Restage(outRun, out, inCount, outDestination.data());
        return 0;
    }
};

class DataBufferACE final : public DataBuffer {
  public:
    // A size of 0 still allocates one byte while size() reports 0. The bytes start uninitialised.
    explicit DataBufferACE(uint64_t inSize)
        : mBytes(new uint8_t[std::size_t(inSize ? inSize : 1)]), mSize(inSize) {}
    uint8_t* data() const override { return mBytes.get(); }
    uint64_t size() const override { return mSize; }

  private:
    std::unique_ptr<uint8_t[]> mBytes;
    uint64_t mSize;
};

// Written as "greater than 0" so that a NaN component fails as well.
bool ValidWhite(const double inXYZ[3]) {
    return inXYZ[0] > 0 && inXYZ[1] > 0 && inXYZ[2] > 0;
}

} // namespace

ProfilePtr APDFLAPI_priv::profileFromData(std::shared_ptr<uint8_t[]> inBytes, uint32_t inSize) {
    if (!inBytes || inSize == 0)
        return {};
    // The library gets a string built from exactly inSize bytes, so zero bytes inside the profile
    // do not end it early.
    return Wrap(UICCUtils::CreateProfileFromData(
        std::string(reinterpret_cast<const char*>(inBytes.get()), inSize)));
}

ProfilePtr APDFLAPI_priv::calGrayProfile(const CalGrayParams* inParams, int32_t) {
    // The negated comparison also refuses a NaN gamma, which a test for "gamma <= 0" would let
    // through.
    if (!inParams || !ValidWhite(inParams->whitePoint) || !(inParams->gamma > 0))
        return {};
    return Wrap(UICCUtils::CreateCalGrayProfile(inParams->whitePoint, inParams->gamma));
}

ProfilePtr APDFLAPI_priv::calRGBProfile(const CalRGBParams* inParams, int32_t) {
    if (!inParams || !ValidWhite(inParams->whitePoint))
        return {};
    // One bad gamma refuses the whole profile; no default is put in its place.
    for (double g : inParams->gamma)
        if (!(g > 0))
            return {};
    return Wrap(
        UICCUtils::CreateCalRGBProfile(inParams->whitePoint, inParams->gamma, inParams->matrix));
}

ProfilePtr APDFLAPI_priv::labProfile(const LabParams* inParams, int32_t) {
    if (!inParams || !ValidWhite(inParams->whitePoint))
        return {};
    return Wrap(UICCUtils::CreateLabProfile(inParams->whitePoint));
}

ProfilePtr SRGBProfile() {
    return Wrap(UICCUtils::CreateSRGBProfile());
}

ProfilePtr APDFLAPI_priv::builtinLabProfile() {
    return Wrap(UICCUtils::CreateNewLabProfile());
}

ProfilePtr APDFLAPI_priv::builtinXYZProfile() {
    return Wrap(UICCUtils::CreateXYZProfile());
}

DataBufferPtr APDFLAPI_priv::newDataBuffer(uint64_t inSize) {
    // Tested before the size is narrowed to size_t: where that has 32 bits, a request for 4 GiB
    // and 16 bytes would otherwise become a buffer of 16.
    if (inSize > uint64_t(SIZE_MAX / 2))
        throw std::bad_alloc();
    return std::make_shared<DataBufferACE>(inSize);
}

TransformPtr APDFLAPI_priv::newTransform(ProfilePtr inSource, ProfilePtr inDestination,
                                         int32_t inIntent, bool inBlackPointCompensation) {
    // A null profile and a Profile of another class both come out of the cast as null, and the
    // method then returns null.
    auto source = std::dynamic_pointer_cast<ProfileACE>(std::move(inSource));
    auto destination = std::dynamic_pointer_cast<ProfileACE>(std::move(inDestination));
    if (!source || !destination)
        return {};
    auto transform =
        std::make_shared<TransformACE>(source, destination, inIntent, inBlackPointCompensation);
    // Links the pair once now, so that profiles that cannot be joined show up as a null transform
    // and not first as an error from apply.
    if (!transform->probe())
        return {};
    return transform;
}

} // namespace APDFLAPI
