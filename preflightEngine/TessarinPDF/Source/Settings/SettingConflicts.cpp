// Contradictions among the resolved settings of a job: a setting value
// outside the limits of the checks that test the same quantity, and two
// checks that the descriptions declare incompatible and that are both in
// force.
#include "Settings/BCheckSettingList.h"
#include "Settings/ProblemDescriptionTable.h"

#include <set>

namespace {

// The limit of the record's own severity.
double limitAtSeverity(const CheckSettingValues& x) {
    return x.limitAt(x.severityLevel());
}

bool limitAtSeveritySet(const CheckSettingValues& x) {
    return !x.limitNotSetAt(x.severityLevel());
}

// A check is in force when it has a fault limit, or when it fixes and has a limit at its own
// severity. A check that only notes or warns cannot contradict another one.
bool isActive(const CheckSettingValues& x) {
    return x.hasLimit(CheckSettingValues::kFault) || (x.fix != 0 && limitAtSeveritySet(x));
}

// The bound a record sets for a setting value: its fault limit, else the
// limit of its severity when it fixes; false when it sets none.
bool boundOf(const CheckSettingValues& x, double& out) {
    if (x.empty())
        return false;
    // The fault limit comes first, so it is the bound even when the record also fixes at a lower
    // severity.
    if (x.hasLimit(CheckSettingValues::kFault)) {
        out = x.limits[CheckSettingValues::kFault];
        return true;
    }
    if (x.fix != 0 && limitAtSeveritySet(x)) {
        out = limitAtSeverity(x);
        return true;
    }
    return false;
}

} // namespace

bool ACheckSettingList::checkSettingConflicts(std::set<ustring>& texts) {
    // Both checks run before their results are joined. Calling them inside the && would skip the
    // second after a conflict in the first, and its texts would be lost.
    bool descriptionsAgree = checkDescriptionConflicts(texts);
    bool limitsAgree = checkLimitConflicts(texts);
    return descriptionsAgree && limitsAgree;
}

bool ACheckSettingList::checkLimitConflicts(std::set<ustring>& texts) {
    // Each row holds a setting, the check for too low a value and the check for too high a value,
    // in the order the comparisons below rely on.
    static const char* const kTriples[][3] = {
        {"Setting_PDFVersion", "PDFVersionTooLow", "PDFVersionTooHigh"},
        {"Setting_ContoneDownsample", "ResTooLowContone", "ResTooHighContone"},
        {"Setting_BitmapDownsample", "ResTooLowBitmap", "ResTooHighBitmap"},
    };
    bool agree = true;
    for (const auto& triple : kTriples) {
        CheckSettingValues setting = getSetting(triple[0]);
        if (setting.empty() || !setting.hasLimit(CheckSettingValues::kNote))
            continue;
        double a = setting.limits[CheckSettingValues::kNote];
        double u = 0;
        // The setting's value is its note limit. A value of 100 against a low bound of 150 is a
        // conflict, as 100 < 150; a value equal to the bound is not. u counts only when boundOf
        // returns true, so the call must stand before the comparison.
        bool conflict = boundOf(getSetting(triple[1]), u) && a < u;
        if (!conflict)
            conflict = boundOf(getSetting(triple[2]), u) && a > u;
        if (conflict) {
            // The texts of both checks are added whichever bound was broken, and the set drops
            // repeats.
            texts.insert(descriptions().find(triple[1]).conflictText());
            texts.insert(descriptions().find(triple[2]).conflictText());
            agree = false;
        }
    }
    return agree;
}

bool ACheckSettingList::checkDescriptionConflicts(std::set<ustring>& texts) {
    const ProblemDescriptionTable& table = descriptions();
    const bool hasDestinations = mProfile != nullptr && mProfile->destinationCount() > 0;
    // Keeps a pair declared from both sides from being tested twice: when A lists B and B lists A,
    // the pair is tested at A, and at B the key A is already in the set.
    std::set<ustring> seen;
    bool agree = true;
    for (const auto& [k, conflicting] : table.conflictIndex()) {
        seen.insert(k);
        // With destinations in the profile this key starts no comparison, but it has already been
        // marked as seen above.
        if (hasDestinations && k == "BleedBoxDetected")
            continue;
        ProblemDescription dk = table.find(k);
        CheckSettingValues s;
        bool resolved = false;
        for (const ustring& c : conflicting) {
            if (!seen.insert(c).second)
                continue;
            // The setting of k is resolved once, and only when there is a partner left to compare
            // it with.
            if (!resolved)
                s = getSetting(k);
            resolved = true;
            CheckSettingValues r = getSetting(c);
            // One empty record is not enough to skip the pair; the cases below test what they need
            // from each.
            if (s.empty() && r.empty())
                continue;
            int typeC = table.find(c).type();
            bool conflict = false;
            bool bothTexts = true;
            switch (dk.type()) {
            case kDescriptionBoolean:
                // Two boolean checks clash when each has severity 4, the rank of "fault", or a
                // fix. The two printer mark keys are exempt when they are the key k.
                conflict = typeC == kDescriptionBoolean && (s.severity == 4 || s.fix != 0) &&
                           (r.severity == 4 || r.fix != 0) && k != "PrinterMarksDetected" &&
                           k != "PrinterMarksNotSet";
                break;
            case kDescriptionLimitsLow:
                // A low limit of 300 beside a high limit of 200 leaves no value that meets both,
                // as 300 > 200. Against a parameter the low limit is compared with the parameter's
                // value, held in its note limit.
                if (typeC == kDescriptionLimitsHigh && isActive(s) && isActive(r))
                    conflict = limitAtSeverity(s) > limitAtSeverity(r);
                else if (typeC == kDescriptionParameter && isActive(s) &&
                         r.hasLimit(CheckSettingValues::kNote))
                    conflict = limitAtSeverity(s) > r.limits[CheckSettingValues::kNote];
                break;
            case kDescriptionLimitsHigh:
                // The mirror of the case above: a high limit of 200 conflicts with a low limit or
                // a parameter value of 300, and equal numbers agree.
                if (typeC == kDescriptionLimitsLow && isActive(s) && isActive(r))
                    conflict = limitAtSeverity(s) < limitAtSeverity(r);
                else if ((typeC == kDescriptionParameter ||
                          typeC == kDescriptionCombiningParameterLow) &&
                         isActive(s) && r.hasLimit(CheckSettingValues::kNote))
                    conflict = limitAtSeverity(s) < r.limits[CheckSettingValues::kNote];
                break;
            case kDescriptionParameter:
            case kDescriptionCombiningParameterLow:
                // Here k holds the value, in its note limit, and c is the check: a limit of 200
                // against a value of 150 is a conflict.
                conflict = isActive(r) && s.hasLimit(CheckSettingValues::kNote) &&
                           limitAtSeverity(r) > s.limits[CheckSettingValues::kNote];
                break;
            case kDescriptionStringParameter:
                // No values are compared: the pair conflicts as soon as either record is not
                // empty, and only the text of k is reported.
                conflict = true;
                bothTexts = false;
                break;
            default:
                break;
            }
            if (!conflict)
                continue;
            agree = false;
            texts.insert(dk.conflictText());
            if (bothTexts)
                texts.insert(table.find(c).conflictText());
        }
    }
    return agree;
}
