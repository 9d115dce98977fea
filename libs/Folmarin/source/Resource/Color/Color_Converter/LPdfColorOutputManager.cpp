/*
 * Decides which colour space, and which profile with it, a conversion should aim for. The
 * single-output manager gives its one fixed space whatever the source. The gray manager also
 * answers for assignment, where it keeps the fixed space if the colour models agree and otherwise
 * picks device gray or the source's own underlying space. A false result means that no space was
 * found.
 */
#include "Resource/Color/Color_Converter/LPdfColorOutputManager.h"

#include "Resource/Color/Color_Space/LPdfColorSpace.h"

bool LPdfICCColorSingleOutputManager::FetchColorSpaceForOutput(
    const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
    std::shared_ptr<LPdfColorSpace>& outOutput, UICCUtils::ProfilePtr* outExtra) {
    outOutput = mOutputColorSpace;
    if (outExtra != nullptr)
        *outExtra = mOutputProfile;
    return outOutput != nullptr;
}

LPdfICCGrayColorOutputManager::LPdfICCGrayColorOutputManager(
    LPdfPDFDoc* inDoc, std::shared_ptr<LPdfColorSpace> inOutputColorSpace,
    UICCUtils::ProfilePtr inOutputProfile)
    : LPdfICCColorSingleOutputManager(inDoc, std::move(inOutputColorSpace),
                                      std::move(inOutputProfile)),
      mGrayColorSpace(LPdfColorSpace::NewDeviceGray(inDoc)) {}

bool LPdfICCGrayColorOutputManager::FetchColorSpaceForAssignment(
    const std::shared_ptr<LPdfColorSpace>& inSource, SPdfContext*,
    std::shared_ptr<LPdfColorSpace>& outOutput, UICCUtils::ProfilePtr* outExtra) {
    if (!inSource)
        return false;
    const PdfColorFamily sourceModel = PdfColorModel(inSource->GetBaseCSType());
    // Models are compared through the base types, so a Separation based on DeviceRGB matches a
    // DeviceRGB output space.
    if (mOutputColorSpace && PdfColorModel(mOutputColorSpace->GetBaseCSType()) == sourceModel) {
        outOutput = mOutputColorSpace;
        if (outExtra != nullptr)
            *outExtra = mOutputProfile;
        return outOutput != nullptr;
    }
    // The stored profile belongs to the output space only, so a caller's old profile is cleared
    // before another space is returned.
    if (outExtra != nullptr)
        outExtra->reset();
    if (sourceModel == kColorModelGray) {
        outOutput = mGrayColorSpace;
    } else {
        std::shared_ptr<LPdfColorSpace> space = inSource;
        // Bounded like every walk along bases: nesting never exceeds this.
        for (int depth = 0; space && depth <= LPdfColorSpace::kMaxNesting; ++depth) {
            // Peels off special spaces until a plain one is left: Indexed over Separation over
            // DeviceCMYK ends at DeviceCMYK after two steps. A Pattern with no base ends in null,
            // and so in a false result.
            const PdfColorFamily family = space->GetCSType();
            if (family != kColorSpace_Separation && family != kColorSpace_DeviceN &&
                family != kColorSpace_Indexed && family != kColorSpace_Pattern)
                break;
            space = space->GetBaseAltColorSpace();
        }
        outOutput = space;
    }
    return outOutput != nullptr;
}
