// The per-item checks of text runs: text size by how the colour prints and
// the knockout sizes, white, grey and light overprint with black knockout,
// non-proportional scaling and the ink weight of rich black text.
#include "Analyse/BColour.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BPageItem.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/ColourCheckSettings.h"
#include "Checks/ItemChecks.h"
#include "Settings/BCheckSettingList.h"

#include <cmath>

// Level 1 means nothing to report; callers act only on levels above 1 and use them as the
// severity. With an empty setting outLimit is left untouched, so callers set it beforehand.
int ClassifyItemValue(ACheckSettingList& ioSettings, const CheckSettingValues& inSetting,
                      double inValue, double& outLimit) {
    if (inSetting.empty())
        return 1;
    // Not-a-number marks a limit that classify did not fill in; for a crossed level it is then
    // looked up from the setting. At level 1 it may reach the caller as it is.
    double limit = std::numeric_limits<double>::quiet_NaN();
    const int level =
        inSetting.classify(ioSettings.descriptions(), inValue, ioSettings.units(), &limit);
    if (level > 1 && std::isnan(limit))
        limit = inSetting.limitAt(level);
    outLimit = limit;
    return level;
}

// Cuts the fraction off instead of rounding, so 12.9 gives "12"; infinity and not-a-number give
// "0".
ustring WholeLimit(double inValue) {
    if (!std::isfinite(inValue))
        return ustring("0");
    return ustring::format("%.0f", std::trunc(inValue));
}

namespace {

// Indexed by the same constants as the settings and minimum arrays of TextSizeChecks, so the order
// here must follow theirs.
const ustring* const kTextSizeKeys[TextSizeChecks::kCount] = {
    &checkid::SolidTextTooSmall,
    &checkid::ScreenedTextTooSmall,
    &checkid::SeparatedTextTooSmall,
    &checkid::MinTextSizeFor1PlateKnockout,
    &checkid::MinTextSizeFor2PlateKnockout,
    &checkid::MinTextSizeForWhiteKnockout};

// Render modes that stroke the glyph outlines.
bool StrokesGlyphs(int32_t inMode) {
    // Modes 5 and 6 are the stroking modes 1 and 2 that also add the text to the clipping path.
    return inMode == 1 || inMode == 2 || inMode == 5 || inMode == 6;
}

// Judges the size against one of the six settings, keeping its running
// minimum; a crossed limit selects the key and its level.
void JudgeTextSize(ACheckSettingList& ioSettings, TextSizeChecks& ioChecks, int inIndex,
                   double inSize, int& ioSelected, int& ioLevel, double& ioLimit) {
    const CheckSettingValues& setting = ioChecks.settings[inIndex];
    if (setting.empty())
        return;
    double limit = 0;
    const int level = ClassifyItemValue(ioSettings, setting, inSize, limit);
    // The minimum follows every size judged against a setting that is present, whether or not a
    // limit is crossed.
    if (inSize < ioChecks.minimum[inIndex])
        ioChecks.minimum[inIndex] = inSize;
    // An uncrossed limit leaves the earlier selection alone, so of several calls in a row the last
    // crossed one wins.
    if (level > 1) {
        ioSelected = inIndex;
        ioLevel = level;
        ioLimit = limit;
    }
}

} // namespace

// One run can yield two size problems, one for how its colour prints and one for knocking out.
// Stroked text is reported before the early return, so it needs neither a usable size nor a fill
// colour.
void AJobChecker::CheckTextSize(BTextRunItem& ioItem, TextSizeChecks& ioChecks) {
    if (StrokesGlyphs(ioItem.renderMode))
        ReportProblem(checkid::StrokedText, &ioItem, ProblemDetails());

    const BColour* fill = ioItem.SolidFillColour();
    if (ioItem.textSize < 0 || ioChecks.AllAbsent() || fill == nullptr ||
        fill->colourSpace == nullptr)
        return;
    const double size = ioItem.textSize;

    // A selection of -1 means no limit was crossed. Otherwise the index picks the key, the level
    // becomes the severity and the limit is shown with one decimal.
    const auto record = [&](int inSelected, int inLevel, double inLimit) {
        if (inSelected < 0)
            return;
        ProblemDetails details(ucomposed_string(ustring::format("%.1f", inLimit)));
        details.severity = inLevel;
        ReportProblem(*kTextSizeKeys[inSelected], &ioItem, details);
    };

    // How the colour prints: solid, screened or separated.
    int selected = -1, level = 1;
    double limit = 0;
    // An ink class other than 1, 2 or 3 is not judged here, but the knockout part below still
    // runs.
    const int32_t inkClass = fill->colourSpace->InkClass(fill->components);
    if (inkClass == 1)
        JudgeTextSize(mSettings, ioChecks, TextSizeChecks::kSolid, size, selected, level, limit);
    else if (inkClass == 2)
        JudgeTextSize(mSettings, ioChecks, TextSizeChecks::kScreened, size, selected, level, limit);
    else if (inkClass == 3)
        JudgeTextSize(mSettings, ioChecks, TextSizeChecks::kSeparated, size, selected, level,
                      limit);
    record(selected, level, limit);

    // Text that knocks out of what lies below it.
    if (ioItem.fillOverprint)
        return;
    // Without this reset a problem already recorded above would be recorded again. Level and limit
    // need none, as they are read only after a new selection has set them.
    selected = -1;
    const int32_t plates = fill->colourSpace->CountCMYKInks(fill->components);
    if (plates == 1)
        JudgeTextSize(mSettings, ioChecks, TextSizeChecks::kOnePlate, size, selected, level, limit);
    else if (plates == 2)
        JudgeTextSize(mSettings, ioChecks, TextSizeChecks::kTwoPlate, size, selected, level, limit);
    // Judged after the plate counts, so a crossed white limit replaces a plate finding and the
    // item gets a single knockout problem.
    if (fill->colourSpace->BaseSpace()->family == BFamily::DeviceCMYK && fill->IsWhite())
        JudgeTextSize(mSettings, ioChecks, TextSizeChecks::kWhite, size, selected, level, limit);
    record(selected, level, limit);
}

void AJobChecker::CheckTextOverprint(const ColourCheckSettings& inSettings, BTextRunItem& ioItem) {
    const bool white = ReportWhiteAndGreyOverprint(*this, ioItem, checkid::WhiteTextOverprint,
                                                   checkid::GreyTextOverprint);
    if (mSettings.style() != "mono" && ioItem.blackKnockout &&
        !inSettings.blackTextKnockout.empty()) {
        double limit = 0;
        // What is measured is the text size, not an amount of ink.
        const int level =
            ClassifyItemValue(mSettings, inSettings.blackTextKnockout, ioItem.textSize, limit);
        if (level > 1) {
            ProblemDetails details(ucomposed_string(ustring::from_double(limit, 2)));
            details.severity = level;
            ReportProblem(checkid::BlackTextKnockout, &ioItem, details);
        }
    }
    // An item for which the white and grey check answered true is not also reported as light.
    if (!white)
        ReportLightOverprint(*this, mSettings, ioItem, checkid::LightTextOverprint,
                             inSettings.lightTextOverprint);
}

void AJobChecker::CheckTextScaling(const ColourCheckSettings& inSettings, BTextRunItem& ioItem) {
    // Mirrored text (a negative factor) is judged by its size; a factor of 0
    // shows nothing and a value that is not a number cannot be judged.
    const double s = std::fabs(ioItem.horizontalScaling);
    if (s == 1 || s == 0 || !std::isfinite(s) || inSettings.textNonPropScaled.empty())
        return;
    // The deviation from 100 percent, made the same for squeezing and stretching by inverting
    // factors below 1: 0.8 becomes 1.25 and gives 25, just as 1.25 does.
    const double scaling = ((s < 1 ? 1 / s : s) - 1) * 100;
    double limit = 0;
    const int level = ClassifyItemValue(mSettings, inSettings.textNonPropScaled, scaling, limit);
    if (level > 1) {
        ProblemDetails details(ucomposed_string(WholeLimit(limit)));
        details.severity = level;
        ReportProblem(checkid::TextNonPropScaled, &ioItem, details);
    }
}

void AJobChecker::CheckTextInkWeight(const ColourCheckSettings& inSettings, BTextRunItem& ioItem) {
    const CheckSettingValues& setting = inSettings.textInkWeight;
    if (mSettings.style() == "mono" || setting.empty())
        return;
    // The least black ink that makes text count as rich black, as a whole number: 85.7 becomes 85,
    // and an unset parameter counts as 0.
    const double parameter = setting.parameterValueNotSet ? 0 : std::trunc(setting.parameterValue);
    // Black ink must exceed the parameter, so with 85 a value of exactly 85 is left out. The
    // negated form also turns away a value that is not a number.
    if (!(ioItem.blackInk > parameter))
        return;
    double limit = 0;
    const int level = ClassifyItemValue(mSettings, setting, ioItem.totalInk, limit);
    if (level > 1) {
        // The black threshold is the first argument and the crossed total ink limit the second.
        ProblemDetails details(ucomposed_string(WholeLimit(parameter)),
                               ucomposed_string(WholeLimit(limit)));
        details.severity = level;
        ReportProblem(checkid::TextInkWeight, &ioItem, details);
    }
}
