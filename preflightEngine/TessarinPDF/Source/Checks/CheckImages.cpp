// The checks of one image item and of its compression: colour space,
// resolution, compression, printing alternates, masks, grey overprint, bit
// depth, placement (rotation, skew, non-proportional scaling), the images to
// reseparate to the job's CMYK profile and, in spot-as-process jobs, whether
// the image's colour matches the job's spot colour.
#include "Analyse/BColour.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BPageItem.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/ColourCheckSettings.h"
#include "Settings/BCheckSettingList.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

bool HasFilter(const BImageItem& inImage, const char* inName) {
    return std::any_of(inImage.filterNames.begin(), inImage.filterNames.end(),
                       [inName](const ustring& name) { return name.view() == inName; });
}

// Whether a placement maps the image onto an area: finite, with a linear
// part that does not collapse it to a line or a point. Under any other the
// image has no resolution, nor a rotation or skew to judge.
bool PlacesAnArea(const tsu::Matrix2D& inPlacement) {
    const tsu::Matrix2D& m = inPlacement;
    const double determinant = m.a * m.d - m.b * m.c;
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty) && determinant != 0;
}

// An angle as the checks write it: one decimal, trailing zeros and point
// removed, "0" for what prints as zero.
ustring AngleText(double inDegrees) {
    ustring text;
    text.assign_double(inDegrees, 1);
    return text;
}

// What is left of a rotation once quarter turns are taken out, as text; "0"
// when the image is upright or on its side. A remainder that rounds to a
// whole quarter turn (89.96 degrees) is a quarter turn, like 90.04 is.
ustring RotationText(double inDegrees) {
    ustring text = AngleText(std::fmod(inDegrees, 90.0));
    if (text.view() == "90" || text.view() == "-90")
        return ustring("0");
    return text;
}

// The colour the spot-as-process test judges an image by: the measured hue
// of its pixels (cyan, magenta and yellow) when the analysis has one; for a
// stencil mask, the values of its fill colour when that lies in DeviceCMYK
// or in an ICC space over DeviceCMYK. None when neither is there, and none
// for a fill colour with fewer than four values: the model keeps no palette
// to look them up in, so such a colour is not judged.
std::optional<InkValueVector> SpotAsColour(const BImageItem& inImage) {
    if (inImage.processHue && inImage.processHue->Size() >= 3)
        return *inImage.processHue;
    if (!inImage.stencilMask)
        return std::nullopt;
    const BColour* fill = inImage.SolidFillColour();
    if (fill == nullptr || fill->colourSpace == nullptr || fill->components.Size() < 4)
        return std::nullopt;
    const BColourSpace& space = *fill->colourSpace;
    const bool cmyk =
        space.family == BFamily::DeviceCMYK ||
        (space.family == BFamily::ICCBased && space.BaseSpace()->family == BFamily::DeviceCMYK);
    if (!cmyk)
        return std::nullopt;
    return fill->components;
}

// The colour test of spot-as-process jobs on an image's colour (three or
// more values, cyan first): with a dominant plate of the job's colour, that
// plate must carry at least as much as each of cyan, magenta and yellow;
// without one the colour must be white or a tint of the job's colour.
bool MatchesSpotColour(const InkValueVector& inColour, const BColour& inDestination,
                       int32_t inDominant) {
    if (inDominant >= 0) {
        const uint32_t dominant = uint32_t(inDominant);
        if (dominant >= inColour.Size())
            return false;
        for (uint32_t i = 0; i < 3 && i < inColour.Size(); ++i)
            if (inColour[dominant] < inColour[i])
                return false;
        return true;
    }
    if (std::all_of(inColour.begin(), inColour.end(), [](InkValue v) { return v == kNoInk; }))
        return true;
    // A measured hue has no black; the tint test reads only the first three.
    BColour probe;
    probe.components = InkValueVector::FromFour(inColour[0], inColour[1], inColour[2],
                                                inColour.Size() >= 4 ? inColour[3] : kNoInk);
    return probe.IsTintOf(inDestination.components);
}

} // namespace

void AJobChecker::CheckImages(const ColourCheckSettings& inSettings, BImageItem& ioImage) {
    const ustring label = ioImage.numberLabel();
    const any_ptr::PtrHolder<BImageItem> holder(&ioImage);
    const auto report = [&](const ustring& inKey, const ProblemDetails& inDetails) {
        return ReportObjectProblem(inKey, holder, inDetails, nullptr);
    };

    // Colour space; a stencil mask has no colour of its own.
    if (!ioImage.stencilMask && ioImage.colourSpace != nullptr)
        CheckColourSpaces(inSettings, &ioImage, *ioImage.colourSpace,
                          ioImage.plateMaxima ? &*ioImage.plateMaxima : nullptr);

    // Resolution: only an image with a usable placement has one; an
    // image too small to matter is not judged.
    if (ioImage.horizontalResolution > 0 && ioImage.verticalResolution > 0) {
        const double resolution =
            std::min(ioImage.horizontalResolution, ioImage.verticalResolution);
        const CheckSettingValues sizeLimit = mSettings.getSetting(checkid::ResTooLowImageSizeLimit);
        const bool tooSmall = !sizeLimit.empty() && !sizeLimit.parameterValueNotSet &&
                              (sizeLimit.parameterValue >= double(ioImage.pixelWidth) ||
                               sizeLimit.parameterValue >= double(ioImage.pixelHeight));
        if (!tooSmall) {
            const bool bitmap = ioImage.bitsPerComponent <= 1;
            CheckImageResolution(
                ioImage, bitmap ? checkid::ResTooLowBitmap : checkid::ResTooLowContone,
                bitmap ? checkid::ResTooHighBitmap : checkid::ResTooHighContone, resolution, label);
        }
    }

    // Compression, printing alternates, masks and grey overprint.
    CheckImageCompression(ioImage);
    if (!ioImage.printed)
        report(checkid::PrintingAlternates, ProblemDetails());
    if (ioImage.hasMask)
        ReportItemProblem(checkid::ImageWithMask, holder, ucomposed_string(label));
    if (ioImage.fillOverprint && ioImage.colourSpace != nullptr &&
        ioImage.colourSpace->IsGrayBased())
        ReportItemProblem(checkid::ImageGrayOverprint, holder, ucomposed_string(label));

    // Bit depth of the samples; a stencil mask has no colour samples.
    if (!ioImage.stencilMask && ioImage.colourSpace != nullptr) {
        const uint32_t family = ioImage.colourSpace->BaseSpace()->family;
        const uint32_t bits = ioImage.bitsPerComponent;
        if ((family == BFamily::DeviceGray || family == BFamily::CalGray) && bits == 16)
            ReportItemProblem(checkid::ImageGray16Bits, holder, ucomposed_string(label));
        else if (family == BFamily::DeviceCMYK && bits == 16)
            ReportItemProblem(checkid::ImageCMYK16Bits, holder, ucomposed_string(label));
        else if (family == BFamily::Lab && bits < 16)
            ReportItemProblem(checkid::ImageLABLowBits, holder, ucomposed_string(label));
    }

    // Placement, from the first placement matrix.
    if (!ioImage.placements.empty()) {
        const tsu::Matrix2D& placement = ioImage.placements.front();
        if (PlacesAnArea(placement)) {
            const ustring rotation = RotationText(placement.rotation_degrees());
            if (rotation.view() != "0")
                report(checkid::ImageRotated,
                       ProblemDetails(ucomposed_string(label), ucomposed_string(rotation)));
            const ustring skew = AngleText(placement.skew_degrees());
            if (skew.view() != "0")
                report(checkid::ImageSkewed,
                       ProblemDetails(ucomposed_string(label), ucomposed_string(skew)));
        }
        const double scaling = ioImage.resolutionDifference;
        const int level = mSettings.classifyValue(checkid::ImageNonPropScaled, scaling, nullptr);
        if (level != 1) {
            ProblemDetails details(ucomposed_string(label),
                                   ucomposed_string(ustring::from_double(scaling, 2)));
            details.severity = level;
            details.hasSortValue = true;
            details.sortValue = -scaling;
            report(checkid::ImageNonPropScaled, details);
        }
    }

    // Images to reseparate to the job's CMYK profile, unless the
    // document's output intent already is that profile.
    if (!OutputIntentMatches() && ioImage.inkAnalysis) {
        bool requested = false;
        bool processSwitch = false;
        const ICCProfileRecord& profile = mSettings.getCMYKProcessProfile(requested, processSwitch);
        const bool known = std::any_of(profile.profileID.begin(), profile.profileID.end(),
                                       [](uint8_t byte) { return byte != 0; });
        if (known && report(checkid::SeparationImagesCustom,
                            ProblemDetails(ucomposed_string(label),
                                           FormatQuotedItem(profile.description, profile.path))))
            ImagesToReseparate().insert(ioImage.path);
    }

    // The colour of the image in a spot-as-process job.
    const BColour& destination = mSettings.destinationColour();
    if (mSettings.style().view() == "spot_as_process" && !destination.name.empty()) {
        if (const std::optional<InkValueVector> colour = SpotAsColour(ioImage)) {
            const int32_t dominant = BColour::SpotFromProcessPlate(destination);
            if (!MatchesSpotColour(*colour, destination, dominant))
                ReportItemProblem(checkid::ImageColorNotSpotAs, holder, ucomposed_string(label));
        }
    }
}

void AJobChecker::CheckImageCompression(BImageItem& ioImage) {
    const any_ptr::PtrHolder<BImageItem> holder(&ioImage);
    const ucomposed_string label(ioImage.numberLabel());
    const bool jpeg = HasFilter(ioImage, "DCTDecode");
    const bool jpx = HasFilter(ioImage, "JPXDecode");
    if (jpeg)
        ReportItemProblem(checkid::ImageJPEGEncoded, holder, label);
    if (jpx)
        ReportItemProblem(checkid::ContainsJPEG2000Compression, holder, label);
    if (HasFilter(ioImage, "JBIG2Decode"))
        ReportItemProblem(checkid::ContainsJBIG2Compression, holder, label);
    if (!jpeg && !jpx && ioImage.eightBit)
        ReportItemProblem(checkid::ImageNotJPEGEncoded, holder, label);
}
