// The fixer's fields, its questions on the settings and the planning pass.
#include "Fixing/PDFFixer.h"

#include "Analyse/BOutputIntent.h"
#include "Analyse/FBI.h"
#include "utils/record/umessage.h"

#include <cmath>
#include <limits>

namespace {

// A limit truncated towards zero and held to the 32-bit range; a limit that
// is not a number leaves the value as it is.
void TruncateInto(double inLimit, int32_t& ioValue) {
    // This test has to come first: fmax returns its other argument for a NaN, so the clamp below
    // would turn it into the lowest 32-bit value.
    if (std::isnan(inLimit))
        return;
    constexpr double kLow = std::numeric_limits<int32_t>::min();
    constexpr double kHigh = std::numeric_limits<int32_t>::max();
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined. 150.9 becomes 150, -2.7 becomes -2 and 3e9 becomes 2147483647.
    ioValue = static_cast<int32_t>(std::trunc(std::fmin(std::fmax(inLimit, kLow), kHigh)));
}

// The problems whose key alone switches one colour fix on.
struct SwitchRow {
    const char* key;
    // A pointer to a member of FixPlan, so that one loop can set whichever flag the row names.
    bool FixPlan::*flag;
};
constexpr SwitchRow kReportSwitches[] = {
    {"DeviceRGBColourSpaceUsed", &FixPlan::fixDeviceRGB},
    {"CalRGBColourSpaceUsed", &FixPlan::fixCalRGB},
    {"ICCBasedRGBUsed", &FixPlan::fixICCBasedRGB},
    {"LabColourSpaceUsed", &FixPlan::fixLab},
    {"DeviceGrayWithNoOutputIntent", &FixPlan::fixDeviceGrayNoOutputIntent},
    {"DeviceGrayUsedInCMYKJobs", &FixPlan::fixDeviceGrayInCMYKJob},
    {"DeviceCMYKUsedInGrayscale", &FixPlan::fixDeviceCMYKInGrayJob},
    {"CMYKBlackUsedInGrayscale", &FixPlan::fixCMYKBlackInGrayJob},
    {"SeparationImagesCustom", &FixPlan::fixSeparationImages},
    {"DeviceCMYKImageWithNoOutputIntent", &FixPlan::fixCMYKImageNoOutputIntent},
    {"DeviceCMYKVectorWithNoOutputIntent", &FixPlan::fixCMYKVectorNoOutputIntent},
    {"MaxSpotsUsed", &FixPlan::fixMaxSpots},
    {"SpotAlternateNotDevice", &FixPlan::fixSpotAlternates},
};

// The problems whose fix mode chooses between two variants: mode 1 gives
// the first (for the CMYK keys only outside mono jobs), any other mode the
// second.
struct ModeRow {
    const char* key;
    bool FixPlan::*modeOne;
    bool FixPlan::*other;
    bool modeOneOutsideMonoOnly;
};
// PlanFromReport reads these rows only for keys that kReportSwitches does not hold.
// ICCBasedCMYKImage with mode 1 sets the first flag in an ordinary job and the second in a mono
// job; ICCBasedGrayUsed with mode 1 sets the first in both.
constexpr ModeRow kReportModes[] = {
    {"CalGrayColourSpaceUsed", &FixPlan::fixCalGrayMode1, &FixPlan::fixCalGrayOther, false},
    {"ICCBasedGrayUsed", &FixPlan::fixICCBasedGrayMode1, &FixPlan::fixICCBasedGrayOther, false},
    {"ICCBasedCMYKImage", &FixPlan::fixICCBasedCMYKImageMode1, &FixPlan::fixICCBasedCMYKImageOther,
     true},
    {"ICCBasedCMYKVector", &FixPlan::fixICCBasedCMYKVectorMode1,
     &FixPlan::fixICCBasedCMYKVectorOther, true},
};

// The colours a flattened document carries, fixed whatever the report said.
constexpr const char* kFlattenedColourKeys[] = {
    "ICCBasedRGBUsed",
    "ICCBasedGrayUsed",
    "ICCBasedCMYKImage",
    "ICCBasedCMYKVector",
    "DeviceCMYKImageWithNoOutputIntent",
    "DeviceCMYKVectorWithNoOutputIntent",
};

// Fonts whose text becomes outlines, by check key.
struct FontRow {
    const char* key;
    // Unused places hold nullptr, which PlanFromSettings skips.
    const char* types[2];
};
constexpr FontRow kOutlineFonts[] = {
    {"MMType1FontUsed", {"MMType1", nullptr}},
    {"TrueTypeFontUsed", {"TrueType", nullptr}},
    {"CIDType0FontUsed", {"CIDFontType0", "Type0"}},
    {"CIDType2FontUsed", {"CIDFontType2", nullptr}},
    {"Type1FontUsed", {"Type1", nullptr}},
};

// Switches that follow their key's fix request alone.
constexpr SwitchRow kRequestSwitches[] = {
    {"EmbeddedPostScript", &FixPlan::removeEmbeddedPostScript},
    {"PrintingAlternates", &FixPlan::removeAlternates},
    {"OPIDetected", &FixPlan::removeOPI},
    {"ReferenceXObjects", &FixPlan::removeReferenceXObjects},
    {"LayersInPDF", &FixPlan::removeLayers},
    {"RenderingIntentPresent", &FixPlan::removeRenderingIntents},
    {"ContainsJPEG2000Compression", &FixPlan::fixJPEG2000},
    {"WhiteTextOverprint", &FixPlan::fixWhiteTextOverprint},
    {"WhiteVectorOverprint", &FixPlan::fixWhiteVectorOverprint},
    {"GreyTextOverprint", &FixPlan::fixGreyTextOverprint},
    {"GreyVectorOverprint", &FixPlan::fixGreyVectorOverprint},
    {"CustomTransfer", &FixPlan::removeTransferFunctions},
    {"HalftonePhaseSet", &FixPlan::removeHalftonePhase},
    {"CustomScreen", &FixPlan::removeHalftoneScreen},
    {"UnderColourRemovalSet", &FixPlan::removeUnderColourRemoval},
    {"BlackGenerationSet", &FixPlan::removeBlackGeneration},
};

// The previous check report in the run's ticket; null when there is none.
std::shared_ptr<umessage> PreviousReport(const FixSettings& inSettings) {
    const umessage* ticket = inSettings.ticket();
    std::shared_ptr<umessage> report;
    if (ticket == nullptr || !ticket->get_message_ptr("previous_report", 0, report))
        return nullptr;
    return report;
}

} // namespace

PDFFixer::PDFFixer(LPdfPDFDoc& document, FixSettings& settings)
    : mDocument(document), mSettings(settings),
      mBoxes(std::make_unique<FBI>(document, settings.pageBoxSettings())) {
    mPlan.reset();
    const std::shared_ptr<umessage> report = PreviousReport(mSettings);
    if (report == nullptr)
        return;
    std::shared_ptr<umessage> problem;
    for (uint64_t i = 0; report->get_message_ptr("problems", i, problem); ++i) {
        // Only the presence of the "fix" field counts here, not its value. Problems reported
        // several times under one key collapse into one entry of the set.
        if (problem != nullptr && problem->has_field("fix"))
            mFixableProblems.insert(problem->what());
    }
}

// Defined here, where FBI is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
PDFFixer::~PDFFixer() = default;

bool PDFFixer::IsFixRequested(const ustring& key) {
    const FixSetting setting = mSettings.getSetting(key);
    if (setting.exists() && setting.fix != 0)
        return true;
    // A forced key counts even when its setting is missing or has its fix at 0.
    return mForcedFixes.count(key) != 0;
}

bool PDFFixer::GetFixMode(const ustring& key, int32_t& mode) {
    const FixSetting setting = mSettings.getSetting(key);
    // Forced fixes are not consulted, since they carry no mode: a key that is forced but has no
    // active setting gives false, and the caller's value stays untouched.
    if (!setting.exists() || setting.fix == 0)
        return false;
    mode = setting.fix;
    return true;
}

bool PDFFixer::GetFixLimit(const ustring& key, double& limit) {
    const FixSetting setting = mSettings.getSetting(key);
    if (!setting.exists() || setting.fix == 0)
        return false;
    // The first level that has a limit wins, whatever the sizes: with warn at 300 and note at 200
    // the result is 300. When no level has one, the caller's value is left alone.
    for (int level :
         {FixSetting::kFault, FixSetting::kWarn, FixSetting::kNote, FixSetting::kIgnore}) {
        if (setting.hasLimit(level)) {
            limit = setting.limits[level];
            return true;
        }
    }
    return false;
}

void PDFFixer::PlanFixes(bool transparencyFlattened) {
    // Drops whatever was set in the plan before this call; mFixableProblems and mForcedFixes are
    // kept. The mono flag is filled in next because the report and flattening steps both branch on
    // it.
    mPlan.reset();
    mPlan.styleIsMono = mSettings.style() == "mono";
    mPlan.hasOutputIntents = ReadOutputIntents(mDocument, nullptr);
    mPlan.processProfilePath = mSettings.processProfilePath();
    const WorkingSpacePaths workingSpaces = mSettings.workingSpaceProfiles();
    mPlan.cmykWorkingSpacePath = workingSpaces.cmyk;
    mPlan.rgbWorkingSpacePath = workingSpaces.rgb;
    mPlan.grayWorkingSpacePath = workingSpaces.gray;

    // The document's own output conditions take the place of the working
    // spaces that the settings name.
    if (mPlan.hasOutputIntents)
        ReadDestOutputProfile(mDocument, mPlan.cmykWorkingSpaceSlot(),
                              mPlan.grayWorkingSpaceSlot());

    if (const std::shared_ptr<umessage> report = PreviousReport(mSettings))
        PlanFromReport(*report);
    // Has to follow the report step, because it assigns several flags outright and so replaces the
    // variants chosen from the report's modes.
    if (transparencyFlattened)
        PlanFlattenedColours();
    // Runs last: it may override the JPEG mode taken from the report, but it keeps the pure vector
    // switches that flattening turned on.
    PlanFromSettings();
}

// Tries each key against the switch table, then the mode table, then the single keys with a limit
// or JPEG mode; the first match ends the search, and a key found nowhere changes nothing.
void PDFFixer::PlanFromReport(const umessage& report) {
    // In ascending key order, so that of the two JPEG keys the one that
    // asks for JPEG wins.
    for (const ustring& key : mFixableProblems) {
        const std::string text = key.str();
        bool matched = false;
        for (const SwitchRow& row : kReportSwitches) {
            if (text == row.key) {
                // The key alone is enough here; the setting's fix value is not looked up.
                mPlan.*row.flag = true;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        for (const ModeRow& row : kReportModes) {
            if (text != row.key)
                continue;
            matched = true;
            int32_t mode = 0;
            // Without an active setting neither variant is chosen. The key still counts as
            // matched, so the single keys below are not tried.
            if (!GetFixMode(key, mode))
                break;
            if (mode == 1 && !(row.modeOneOutsideMonoOnly && mPlan.styleIsMono))
                mPlan.*row.modeOne = true;
            else
                mPlan.*row.other = true;
            break;
        }
        if (matched)
            continue;
        double limit = 0;
        if (text == "InkWeightTAC") {
            // If the setting has no limit or its fix is off, inkLimit keeps the value it had after
            // the reset.
            if (GetFixLimit(key, limit))
                TruncateInto(limit, mPlan.inkLimit);
        } else if (text == "RichBlackDetected") {
            if (GetFixLimit(key, limit))
                TruncateInto(limit, mPlan.richBlackLimit);
        } else if (text == "ImageNotJPEGEncoded") {
            mPlan.jpegMode = 1;
        } else if (text == "ImageJPEGEncoded") {
            mPlan.jpegMode = 2;
        }
    }

    std::shared_ptr<umessage> fixInfo;
    if (report.get_message_ptr("fix_info", 0, fixInfo) && fixInfo != nullptr) {
        ustring image;
        // The index runs until the first one that yields no string; repeated image names merge in
        // the set.
        for (uint64_t i = 0; fixInfo->get_string("images_to_reseparate", i, image); ++i)
            mPlan.imagesToReseparate.insert(image);
    }
}

void PDFFixer::PlanFlattenedColours() {
    for (const char* key : kFlattenedColourKeys) {
        // Entering the key in both sets makes fixableProblems list it and IsFixRequested answer
        // true for later passes. The entries outlive the plan, so a second PlanFixes on the same
        // fixer still finds them.
        mFixableProblems.insert(key);
        mForcedFixes.insert(key);
    }
    mPlan.fixICCBasedRGB = true;
    // A mono job converts every colour to its grey output; any other job
    // assigns the CMYK and grey profiles it met.
    const bool mono = mPlan.styleIsMono;
    // These are assignments, not additions: outside mono jobs this clears a flag that the report
    // step had set. Each ICC pair below ends with exactly one variant on, for example
    // fixICCBasedGrayOther in a mono job and fixICCBasedGrayMode1 in any other.
    mPlan.fixCMYKImageNoOutputIntent = mono;
    mPlan.fixCMYKVectorNoOutputIntent = mono;
    mPlan.fixICCBasedGrayOther = mono;
    mPlan.fixICCBasedCMYKImageOther = mono;
    mPlan.fixICCBasedCMYKVectorOther = mono;
    mPlan.fixICCBasedGrayMode1 = !mono;
    mPlan.fixICCBasedCMYKImageMode1 = !mono;
    mPlan.fixICCBasedCMYKVectorMode1 = !mono;
    // True only for mono jobs here, as the flag was assigned from mono just above.
    if (mPlan.fixICCBasedCMYKImageOther) {
        mPlan.convertPureVectorColours = true;
        mPlan.pureVectorWarnFlag = true;
    }
    mPlan.fixSpotAlternates = true;
}

void PDFFixer::PlanFromSettings() {
    const FixSetting jpeg = mSettings.getSetting("ImageNotJPEGEncoded");
    // Works without any report and replaces a mode 2 set from ImageJPEGEncoded. The setting is
    // read directly, so forcing the key has no effect at this point.
    if (jpeg.exists() && jpeg.fix != 0)
        mPlan.jpegMode = 1;

    for (const FontRow& row : kOutlineFonts) {
        // One key can add two font types: CIDType0FontUsed enters both CIDFontType0 and Type0.
        if (!IsFixRequested(row.key))
            continue;
        for (const char* type : row.types) {
            if (type != nullptr)
                mPlan.outlineFontTypes.insert(type);
        }
    }

    const FixSetting intent = mSettings.getSetting("Setting_ConversionRenderingIntent");
    // For the two Setting_ keys only existence matters, not the fix value. Their limit levels
    // serve as separate parameters: here note holds the intent and warn an on/off flag, where any
    // nonzero number means on.
    if (intent.exists()) {
        if (intent.hasLimit(FixSetting::kNote))
            TruncateInto(intent.limits[FixSetting::kNote], mPlan.conversionIntent);
        if (intent.hasLimit(FixSetting::kWarn))
            mPlan.conversionIntentWarnFlag = intent.limits[FixSetting::kWarn] != 0;
    }

    const FixSetting pureVector = mSettings.getSetting("Setting_ConversionOfPureVectorColors");
    if (pureVector.exists()) {
        // The setting is read only while the switch is still off, so a limit of 0 cannot undo what
        // PlanFlattenedColours turned on. The fault value below has no such guard and is taken
        // whenever it is set.
        if (pureVector.hasLimit(FixSetting::kNote) && !mPlan.convertPureVectorColours)
            mPlan.convertPureVectorColours = pureVector.limits[FixSetting::kNote] != 0;
        if (pureVector.hasLimit(FixSetting::kWarn) && !mPlan.pureVectorWarnFlag)
            mPlan.pureVectorWarnFlag = pureVector.limits[FixSetting::kWarn] != 0;
        if (pureVector.hasLimit(FixSetting::kFault))
            TruncateInto(pureVector.limits[FixSetting::kFault], mPlan.pureVectorFaultValue);
    }

    for (const SwitchRow& row : kRequestSwitches) {
        // Flags are only ever turned on here; a key that is not requested leaves its flag as it
        // was.
        if (IsFixRequested(row.key))
            mPlan.*row.flag = true;
    }

    double resolution = 0;
    // A limit of 225.8 gives 225. GetFixLimit ignores forced keys, so forcing this one without an
    // active setting leaves resolutionLimit unchanged.
    if (GetFixLimit("ResTooHighContone", resolution))
        TruncateInto(resolution, mPlan.resolutionLimit);

    // The plan gets the opposite of the mode the key names: a finding of one asks for 0, a finding
    // of zero asks for 1. When both are requested, the first wins and the mode becomes 0.
    if (IsFixRequested("OverprintModeSetToOne")) {
        mPlan.overprintMode = 0;
        mPlan.fixOverprintMode = true;
    } else if (IsFixRequested("OverprintModeSetToZero")) {
        mPlan.overprintMode = 1;
        mPlan.fixOverprintMode = true;
    }
}

FBI& PDFFixer::boxes() {
    // The constructor creates the object and the fixer owns it, so the reference is good only as
    // long as the fixer lives.
    return *mBoxes;
}
