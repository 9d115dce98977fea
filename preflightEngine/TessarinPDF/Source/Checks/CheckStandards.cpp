// The last family: printer marks, proofing-profile notices, the file name
// and the match against the PDF/X version and the standard. It runs last
// because a standard matches only when none of its checks produced a
// problem that counts against it, so it reads what every other family found.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/FBI.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/CheckSettingWalk.h"
#include "Output/SanitizeFilename.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/ProblemDescriptionTable.h"
#include "Settings/StandardsHandler.h"

#include <optional>

namespace {

// Names the program accepts for the files it delivers, in bytes.
constexpr size_t kShortNameLimit = 23;
constexpr size_t kLongNameLimit = 242;
// How far a box may stick out of the box around it before an incorrect
// bleed box counts against a PDF/X standard.
constexpr double kBleedNestingTolerance = 1.0;

// A boolean of the engine context; a field that is absent or of another
// type gives the fallback.
bool ContextFlag(const umessage& inContext, const char* inName, bool inFallback) {
    bool value = false;
    return inContext.get_bool(inName, 0, value) ? value : inFallback;
}

// The text as one plain argument, so that a '%' in it is never taken for a
// placeholder.
ucomposed_string PlainArgument(const ustring& inText) {
    ucomposed_string argument(ustring("%0"));
    argument.add_argument(inText);
    return argument;
}

ustring StandardName(const WCheckProfile& inStandard) {
    ustring what;
    if (inStandard.profile() != nullptr)
        inStandard.profile()->get_string("what", 0, what);
    return what;
}

// Only checks with a yes-or-no or limit answer take part in a match.
bool TakesPartInMatch(const ProblemDescriptionTable& inTable, const ustring& inKey) {
    const int type = inTable.find(inKey).type();
    return type == kDescriptionBoolean || type == kDescriptionLimitsLow ||
           type == kDescriptionLimitsHigh;
}

// Some page's bleed box sticks out of its media box, or its trim box out of
// its bleed box, by more than the tolerance: the boxes do not nest.
bool BoxesDoNotNest(const FBI& inBoxes) {
    for (int32_t page = 0; page < inBoxes.PageCount(); ++page) {
        const PageBoxRecord& boxes = inBoxes.Record(page);
        if (boxes.BleedBox.extends_beyond(boxes.MediaBox, kBleedNestingTolerance) ||
            boxes.TrimBox.extends_beyond(boxes.BleedBox, kBleedNestingTolerance))
            return true;
    }
    return false;
}

// The severity the problem list would give a finding of the setting with
// empty details: the setting's, a fault when the re-check of a fixed file
// meets a finding that was to be fixed, the description's least severity
// when the setting gives none.
int32_t RecordedSeverity(const CheckSettingValues& inSetting, const ProblemDescription& inDesc,
                         bool inInitialRun) {
    int32_t severity = inSetting.severity;
    if (inSetting.fix != 0 && !inInitialRun)
        severity = 4;
    return severity != 0 ? severity : inDesc.minSeverity();
}

} // namespace

void AJobChecker::CheckStandardsAndBoxes() {
    // Printer marks: present but unwanted, or wanted but absent.
    const bool marksWanted = mBoxes.PrinterMarkSize() > 0;
    if (mState.printerMarksDetected && !marksWanted)
        mProblems.AddKey(checkid::PrinterMarksDetected);
    else if (!mState.printerMarksDetected && marksWanted)
        mProblems.AddKey(checkid::PrinterMarksNotSet);

    // The proofing-profile notices are never more than warnings.
    for (const ustring* key :
         {&checkid::MaravelICCMustBeUsedToProof, &checkid::MaravelICCMustBeUsedToHardProof,
          &checkid::MaravelICCMustBeUsedToHardProofVerified}) {
        const CheckSettingValues setting = mSettings.getSetting(*key);
        if (setting.empty())
            continue;
        ProblemDetails details;
        if (RecordedSeverity(setting, mSettings.descriptions().find(*key), mInitialRun) >= 4)
            details.severity = 3;
        mProblems.AddProblem(*key, details);
    }

    // The name the file will be sent or accepted under. A context without
    // a name (a run that delivers no file) has none to judge.
    ustring acceptName;
    if (mContext.get_string("acceptName", 0, acceptName) && !CheckFileName(acceptName)) {
        const bool sendMode = ContextFlag(mContext, "UserCanSend", false) &&
                              !ContextFlag(mContext, "UserCanAccept", false);
        ProblemDetails details(ucomposed_string(ustring(sendMode ? "Send as..." : "Accept as...")));
        bool recorded = false;
        if (ContextFlag(mContext, "auto", true)) {
            details.severity = 3;
            // With no fault elsewhere the file is simply delivered under a
            // sanitised name.
            if (!mProblems.HasProblemAtLeast(4)) {
                details.alternateText = 1;
                mProblems.AddProblem(checkid::IllegalFilename, details);
                recorded = true;
            }
        } else {
            details.severity = 4;
        }
        if (!recorded) {
            if (ContextFlag(mContext, "AllowAnyCharacter", false))
                details.alternateText = 2;
            mProblems.AddProblem(checkid::IllegalFilename, details);
        }
    }

    const ProblemDescriptionTable& descriptions = mSettings.descriptions();
    const StandardsHandler& standards = mSettings.standards();

    // The PDF/X version: any problem of one of its checks counts, except an
    // incorrect bleed box on pages whose boxes still nest.
    const CheckSettingValues pdfx = mSettings.getSetting(checkid::Setting_PDFXVersion);
    if (!pdfx.empty() && pdfx.hasParameter(0) &&
        mProblems.FindProblem(checkid::PDFXVersionKeyDoesNotMatch, 0) == nullptr) {
        const WCheckProfile standard = standards.getStandard("PDFX", pdfx.parameters[0]);
        if (!standard.empty()) {
            bool matches = true;
            // The pages are looked at once at most, however often the walk
            // meets the key.
            std::optional<bool> boxesDoNotNest;
            for (CheckSettingWalk walk(standard); matches && walk.Next();) {
                const ustring& key = walk.Key();
                if (!TakesPartInMatch(descriptions, key) ||
                    mProblems.FindProblem(key, 0) == nullptr)
                    continue;
                if (key == checkid::IncorrectBleedBox) {
                    if (!boxesDoNotNest)
                        boxesDoNotNest = BoxesDoNotNest(mBoxes);
                    if (!*boxesDoNotNest)
                        continue;
                }
                matches = false;
            }
            const ProblemDetails details(PlainArgument(StandardName(standard)));
            if (matches && mProblems.FindProblem(checkid::PDFXVersionKeyDoesNotMatch, 0) == nullptr)
                mProblems.AddProblem(checkid::PDFXVersionKeyMatches, details);
            else
                mProblems.AddProblem(checkid::PDFXVersionKeyDoesNotMatch, details);
        }
    }

    // The standard: a fault of one of the checks it sets to fault counts,
    // except, in a check run, a multi-page fault the fix run will split.
    const CheckSettingValues named = mSettings.getSetting(checkid::Setting_Standard);
    if (!named.empty() && named.hasParameter(0)) {
        const WCheckProfile standard = standards.getStandard("Standards", named.parameters[0]);
        if (!standard.empty()) {
            bool matches = true;
            for (CheckSettingWalk walk(standard); matches && walk.Next();) {
                const ustring& key = walk.Key();
                if (walk.Setting().severity() != kSeverityFault ||
                    !TakesPartInMatch(descriptions, key))
                    continue;
                const ProblemRecord* fault = mProblems.FindProblem(key, 4);
                if (fault == nullptr)
                    continue;
                if (mInitialRun && key == checkid::PDFMultiPage && fault->fix() != 0)
                    continue;
                matches = false;
            }
            mProblems.AddProblem(matches ? checkid::MatchesStandard : checkid::DoesNotMatchStandard,
                                 ProblemDetails(PlainArgument(StandardName(standard))));
        }
    }
}

bool AJobChecker::CheckFileName(const ustring& inName) {
    const size_t limit =
        ContextFlag(mContext, "AllowLongFilenames", false) ? kLongNameLimit : kShortNameLimit;
    if (inName.view().size() > limit)
        return false;
    ustring sanitised = inName;
    const int mode =
        ContextFlag(mContext, "AllowAnyCharacter", false) ? kSanitizeLenient : kSanitizeStrict;
    return SanitizeFilename(sanitised, mode, "pdf") == 0;
}
