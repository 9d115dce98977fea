// Profiles, transforms and data buffers of the engine, on Little CMS.
// A transform keeps its two profiles and builds one Little CMS transform per
// pair of packings it is asked to convert between (cached for its life).
#include "APDFLAPI/APDFLAPI_priv.h"

#include "utils/string/TextHelpers.h"

#include <lcms2.h>

#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace APDFLAPI {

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

class ProfileACE final : public Profile {
  public:
    explicit ProfileACE(cmsHPROFILE inHandle) : mHandle(inHandle) {}
    ~ProfileACE() override { cmsCloseProfile(mHandle); }
    cmsHPROFILE handle() const { return mHandle; }

    int32_t data(std::shared_ptr<uint8_t[]>& outBytes, uint32_t& outSize) override {
        cmsUInt32Number size = 0;
        if (!cmsSaveProfileToMem(mHandle, nullptr, &size) || size == 0)
            return kErrNoProfile;
        std::shared_ptr<uint8_t[]> bytes(new uint8_t[size]);
        if (!cmsSaveProfileToMem(mHandle, bytes.get(), &size))
            return kErrNoProfile;
        outBytes = std::move(bytes);
        outSize = size;
        return 0;
    }

    int32_t name(ustring& outName) override {
        outName.clear();
        const cmsUInt32Number bytes =
            cmsGetProfileInfo(mHandle, cmsInfoDescription, "en", "US", nullptr, 0);
        if (bytes < sizeof(wchar_t))
            return 0; // no description: empty text
        std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, 0);
        cmsGetProfileInfo(mHandle, cmsInfoDescription, "en", "US", text.data(), bytes);
        text.back() = 0;
        std::u32string units;
        for (const wchar_t* p = text.data(); *p; ++p)
            units.push_back(char32_t(*p));
        outName = utf32_to_utf8(units);
        return 0;
    }

    uint32_t colorSpace() override {
        switch (uint32_t(cmsGetColorSpace(mHandle))) {
        case Space_CMYK:
        case Space_Gray:
        case Space_Lab:
        case Space_RGB:
        case Space_XYZ:
            return uint32_t(cmsGetColorSpace(mHandle));
        default:
            return Space_Invalid;
        }
    }

  private:
    cmsHPROFILE mHandle;
};

ProfilePtr Wrap(cmsHPROFILE inHandle) {
    if (!inHandle)
        return {};
    return std::make_shared<ProfileACE>(inHandle);
}

// How a packing lies in memory and the Little CMS format it is converted
// through; staged packings are copied into 16-bit runs first.
struct PackingLayout {
    cmsUInt32Number format = 0;
    int bytesPerPixel = 0;
    int channels = 0;
    bool staged = false;      // words copied through a staging run
    bool leadingZero = false; // first word of the pixel is a 0 word
    bool fifteenBit = false;  // components scaled 0..32768
};

bool LayoutOf(uint32_t inPacking, PackingLayout& out) {
    switch (inPacking) {
    case Packing_Gray8:
        out = {TYPE_GRAY_8, 1, 1};
        return true;
    case Packing_RGB8:
        out = {TYPE_RGB_8, 3, 3};
        return true;
    case Packing_CMYK8:
        out = {TYPE_CMYK_8, 4, 4};
        return true;
    case Packing_Lab8:
        out = {TYPE_Lab_8, 3, 3};
        return true;
    case Packing_CMYK16:
        out = {TYPE_CMYK_16, 8, 4};
        return true;
    case Packing_Gray15:
        out = {TYPE_GRAY_16, 2, 1, true, false, true};
        return true;
    case Packing_RGB15:
        out = {TYPE_RGB_16, 8, 3, true, true, true};
        return true;
    case Packing_Lab15:
        out = {TYPE_Lab_16, 8, 3, true, true, true};
        return true;
    case Packing_pXYZ16:
        out = {TYPE_XYZ_16, 8, 3, true, true, false};
        return true;
    default:
        return false;
    }
}

uint16_t From15(uint16_t v) {
    return v >= 32768 ? 65535 : uint16_t((uint32_t(v) * 65535u + 16384u) / 32768u);
}
uint16_t To15(uint16_t v) {
    return uint16_t((uint32_t(v) * 32768u + 32767u) / 65535u);
}

void Unstage(const uint8_t* inPixels, const PackingLayout& inLayout, uint32_t inCount,
             std::vector<uint16_t>& outRun) {
    outRun.resize(std::size_t(inCount) * inLayout.channels);
    const int skip = inLayout.leadingZero ? 1 : 0;
    for (uint32_t i = 0; i < inCount; ++i) {
        for (int c = 0; c < inLayout.channels; ++c) {
            uint16_t v;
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

class TransformACE final : public Transform {
  public:
    TransformACE(std::shared_ptr<ProfileACE> inSource, std::shared_ptr<ProfileACE> inDestination,
                 int32_t inIntent, bool inBlackPoint)
        : mSource(std::move(inSource)), mDestination(std::move(inDestination)), mIntent(inIntent),
          mBlackPoint(inBlackPoint) {}
    ~TransformACE() override {
        for (auto& [key, handle] : mHandles)
            cmsDeleteTransform(handle);
    }

    int32_t apply(const DataBuffer& inSource, DataBuffer& outDestination, uint32_t inCount,
                  uint32_t inSourcePacking, uint32_t inDestinationPacking) override {
        APDFLAPI_priv* engine = CurrentEngine();
        const int32_t oldDither = engine ? engine->getOption(FourCC("dth8")) : 0;
        const int32_t oldBlack = engine ? engine->getOption(FourCC("kptc")) : 0;
        if (engine) {
            engine->setOption(FourCC("dth8"), 0);
            engine->setOption(FourCC("kptc"), mBlackPoint ? 1 : 0);
        }
        const int32_t result =
            convert(inSource, outDestination, inCount, inSourcePacking, inDestinationPacking);
        if (engine) {
            engine->setOption(FourCC("dth8"), oldDither);
            engine->setOption(FourCC("kptc"), oldBlack);
        }
        return result;
    }

    // Makes the transform of the profiles' own 16-bit formats: false when
    // the colour engine refuses the pair.
    bool probe() { return handleFor(naturalFormat(mSource), naturalFormat(mDestination)); }

  private:
    std::shared_ptr<ProfileACE> mSource, mDestination;
    int32_t mIntent;
    bool mBlackPoint;
    std::map<std::pair<cmsUInt32Number, cmsUInt32Number>, cmsHTRANSFORM> mHandles;

    static cmsUInt32Number naturalFormat(const std::shared_ptr<ProfileACE>& inProfile) {
        switch (inProfile->colorSpace()) {
        case Space_CMYK:
            return TYPE_CMYK_16;
        case Space_Gray:
            return TYPE_GRAY_16;
        case Space_Lab:
            return TYPE_Lab_16;
        case Space_RGB:
            return TYPE_RGB_16;
        case Space_XYZ:
            return TYPE_XYZ_16;
        default:
            return 0;
        }
    }

    cmsHTRANSFORM handleFor(cmsUInt32Number inFormat, cmsUInt32Number outFormat) {
        if (!inFormat || !outFormat)
            return nullptr;
        const auto key = std::make_pair(inFormat, outFormat);
        auto found = mHandles.find(key);
        if (found != mHandles.end())
            return found->second;
        cmsUInt32Number flags = cmsFLAGS_NOCACHE;
        if (mBlackPoint)
            flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
        cmsHTRANSFORM handle =
            cmsCreateTransform(mSource->handle(), inFormat, mDestination->handle(), outFormat,
                               cmsUInt32Number(mIntent < 0 || mIntent > 3 ? 0 : mIntent), flags);
        if (handle)
            mHandles.emplace(key, handle);
        return handle;
    }

    int32_t convert(const DataBuffer& inSource, DataBuffer& outDestination, uint32_t inCount,
                    uint32_t inSourcePacking, uint32_t inDestinationPacking) {
        PackingLayout in, out;
        if (!LayoutOf(inSourcePacking, in) || !LayoutOf(inDestinationPacking, out))
            return kErrPacking;
        if (uint64_t(inCount) * uint64_t(in.bytesPerPixel) > inSource.size() ||
            uint64_t(inCount) * uint64_t(out.bytesPerPixel) > outDestination.size())
            return kErrBuffer;
        cmsHTRANSFORM handle = handleFor(in.format, out.format);
        if (!handle)
            return kErrTransform;
        if (inCount == 0)
            return 0;
        std::vector<uint16_t> inRun, outRun;
        const void* source = inSource.data();
        void* destination = outDestination.data();
        if (in.staged) {
            Unstage(inSource.data(), in, inCount, inRun);
            source = inRun.data();
        }
        if (out.staged) {
            outRun.resize(std::size_t(inCount) * out.channels);
            destination = outRun.data();
        }
        cmsDoTransform(handle, source, destination, inCount);
        if (out.staged)
            Restage(outRun, out, inCount, outDestination.data());
        return 0;
    }
};

class DataBufferACE final : public DataBuffer {
  public:
    explicit DataBufferACE(uint64_t inSize)
        : mBytes(new uint8_t[std::size_t(inSize ? inSize : 1)]), mSize(inSize) {}
    uint8_t* data() const override { return mBytes.get(); }
    uint64_t size() const override { return mSize; }

  private:
    std::unique_ptr<uint8_t[]> mBytes;
    uint64_t mSize;
};

cmsCIExyY ToxyY(const double inXYZ[3]) {
    cmsCIEXYZ xyz{inXYZ[0], inXYZ[1], inXYZ[2]};
    cmsCIExyY xyY;
    cmsXYZ2xyY(&xyY, &xyz);
    return xyY;
}

bool ValidWhite(const double inXYZ[3]) {
    return inXYZ[0] > 0 && inXYZ[1] > 0 && inXYZ[2] > 0;
}

} // namespace

ProfilePtr APDFLAPI_priv::profileFromData(std::shared_ptr<uint8_t[]> inBytes, uint32_t inSize) {
    if (!inBytes || inSize == 0)
        return {};
    return Wrap(cmsOpenProfileFromMem(inBytes.get(), inSize));
}

ProfilePtr APDFLAPI_priv::calGrayProfile(const CalGrayParams* inParams, int32_t) {
    if (!inParams || !ValidWhite(inParams->whitePoint) || !(inParams->gamma > 0))
        return {};
    const cmsCIExyY white = ToxyY(inParams->whitePoint);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, inParams->gamma);
    if (!curve)
        return {};
    cmsHPROFILE handle = cmsCreateGrayProfile(&white, curve);
    cmsFreeToneCurve(curve);
    return Wrap(handle);
}

ProfilePtr APDFLAPI_priv::calRGBProfile(const CalRGBParams* inParams, int32_t) {
    if (!inParams || !ValidWhite(inParams->whitePoint))
        return {};
    for (double g : inParams->gamma)
        if (!(g > 0))
            return {};
    const cmsCIExyY white = ToxyY(inParams->whitePoint);
    cmsCIExyYTRIPLE primaries{ToxyY(inParams->matrix), ToxyY(inParams->matrix + 3),
                              ToxyY(inParams->matrix + 6)};
    cmsToneCurve* curves[3] = {};
    for (int i = 0; i < 3; ++i)
        curves[i] = cmsBuildGamma(nullptr, inParams->gamma[i]);
    cmsHPROFILE handle = nullptr;
    if (curves[0] && curves[1] && curves[2])
        handle = cmsCreateRGBProfile(&white, &primaries, curves);
    for (cmsToneCurve* curve : curves)
        if (curve)
            cmsFreeToneCurve(curve);
    return Wrap(handle);
}

ProfilePtr APDFLAPI_priv::labProfile(const LabParams* inParams, int32_t) {
    if (!inParams || !ValidWhite(inParams->whitePoint))
        return {};
    const cmsCIExyY white = ToxyY(inParams->whitePoint);
    return Wrap(cmsCreateLab4Profile(&white));
}

ProfilePtr SRGBProfile() {
    return Wrap(cmsCreate_sRGBProfile());
}

ProfilePtr APDFLAPI_priv::builtinLabProfile() {
    return Wrap(cmsCreateLab4Profile(nullptr));
}

ProfilePtr APDFLAPI_priv::builtinXYZProfile() {
    return Wrap(cmsCreateXYZProfile());
}

DataBufferPtr APDFLAPI_priv::newDataBuffer(uint64_t inSize) {
    if (inSize > uint64_t(SIZE_MAX / 2))
        throw std::bad_alloc();
    return std::make_shared<DataBufferACE>(inSize);
}

TransformPtr APDFLAPI_priv::newTransform(ProfilePtr inSource, ProfilePtr inDestination,
                                         int32_t inIntent, bool inBlackPointCompensation) {
    auto source = std::dynamic_pointer_cast<ProfileACE>(std::move(inSource));
    auto destination = std::dynamic_pointer_cast<ProfileACE>(std::move(inDestination));
    if (!source || !destination)
        return {};
    auto transform = std::make_shared<TransformACE>(std::move(source), std::move(destination),
                                                    inIntent, inBlackPointCompensation);
    if (!transform->probe())
        return {};
    return transform;
}

} // namespace APDFLAPI
