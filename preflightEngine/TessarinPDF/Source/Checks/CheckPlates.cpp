// The plate, rich-black and spot-consistency checks over the whole document,
// run after the page items have filled the ink-usage summary and the list of
// spot names.
#include "Analyse/BColour.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/Quad2D.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/ColourCheckSettings.h"
#include "Checks/RectOverlap.h"
#include "Settings/BCheckSettingList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int kSpotInk = 15;
constexpr int kMaxBaseSteps = 16;

// A limit as a whole number for a problem text, truncated toward zero.
ustring WholeNumber(double inValue) {
    if (!std::isfinite(inValue))
        return ustring("0");
    return ustring::format("%.0f", std::trunc(inValue));
}

// The colour's space resolves to DeviceCMYK through ICC-based links alone
// and the colour holds the four inks; an Indexed colour holds a palette
// index, which the model does not resolve, and a damaged colour may hold
// fewer values than its space has components.
bool HoldsProcessInks(const BColour& inColour) {
    if (inColour.components.Size() < 4)
        return false;
    const BColourSpace* record = inColour.colourSpace;
    for (int step = 0; step < kMaxBaseSteps && record != nullptr; ++step) {
        if (record->family == BFamily::DeviceCMYK)
            return true;
        if (record->family != BFamily::ICCBased)
            return false;
        record = record->base;
    }
    return false;
}

// DeviceCMYK, or ICC-based with a DeviceCMYK alternate.
bool IsCMYKSpace(const BColourSpace* inSpace) {
    if (inSpace == nullptr)
        return false;
    if (inSpace->family == BFamily::DeviceCMYK)
        return true;
    return inSpace->family == BFamily::ICCBased && inSpace->base != nullptr &&
           inSpace->base->family == BFamily::DeviceCMYK;
}

bool IsWhiteUnprinted(const BColour* inColour, bool inOverprint) {
    return inColour != nullptr && !inOverprint && inColour->IsWhite();
}

// The boxes an item covers: its rectangle under each placement.
void AppendAreas(const BPageItem& inItem, std::vector<Rect2D>& ioAreas) {
    for (const tsu::Matrix2D& placement : inItem.placements)
        ioAreas.push_back(
            Quad2D::fromRectAndMatrix(placement, inItem.width, inItem.height).boundingRect());
}

} // namespace

namespace {

// The shared pattern of the counted checks: classify, and record a level
// other than 1 with the value and the limit as arguments. When the
// classification names no limit the crossed level's limit is printed.
struct CountCheck {
    ACheckSettingList& settings;

    bool Judge(const ustring& inKey, int inValue, ProblemDetails& outDetails) const {
        const CheckSettingValues setting = settings.getSetting(inKey);
        if (setting.empty())
            return false;
        double limit = std::numeric_limits<double>::quiet_NaN();
        const int level =
            setting.classify(settings.descriptions(), inValue, settings.units(), &limit);
        if (level <= 1)
            return false;
        if (std::isnan(limit))
            limit = setting.limitAt(level);
        outDetails = ProblemDetails(ucomposed_string(ustring::format("%d", inValue)),
                                    ucomposed_string(WholeNumber(limit)));
        outDetails.severity = level;
        if (level == 4 && limit > 0)
            outDetails.alternateText = 1;
        return true;
    }
};

} // namespace

void AJobChecker::CheckPlates() {
    const int process = int(mInksUsed[0]) + int(mInksUsed[1]) + int(mInksUsed[2]);
    const bool black = mInksUsed[3];
    const int spots = int(std::min<size_t>(mSpotNames.size(), size_t(1) << 30));
    const int plates = (black ? 1 : 0) + process + spots;
    const int nonBlack = process + spots;
    const bool rgbOrLab = mInksUsed[5] || mInksUsed[8] || mInksUsed[9];

    if (process == 0 && spots == 0 && !mInksUsed[kSpotInk] && !rgbOrLab)
        AddKey(checkid::ColourNotUsed);

    const CountCheck counts{mSettings};
    ProblemDetails details;
    for (const ustring* key : {&checkid::MaxSpotsUsed, &checkid::MinSpotsUsed})
        if (counts.Judge(*key, spots, details))
            ReportInkSpaces(*key, details, kSpotInk);
    for (const ustring* key : {&checkid::MaxPlates, &checkid::MinPlates})
        if (counts.Judge(*key, plates, details))
            mProblems.AddProblem(*key, details);
    AddKey(black ? checkid::BlackUsed : checkid::BlackNotUsed);
    for (const ustring* key : {&checkid::MaxNonBlackPlates, &checkid::MinNonBlackPlates})
        if (counts.Judge(*key, nonBlack, details))
            mProblems.AddProblem(*key, details);
}

void AJobChecker::CheckRichBlack() {
    const BColour& destination = mSettings.destinationColour();
    const bool spotAs = mSettings.style() == "spot_as_process" && !destination.name.empty();
    const int32_t dominant = BColour::SpotFromProcessPlate(destination);
    const CheckSettingValues richBlack = mSettings.getSetting(checkid::RichBlackDetected);

    bool someNotWhite = false;
    for (const std::shared_ptr<BColour>& colour : mState.colours) {
        if (!colour)
            continue;
        if (!colour->IsWhite())
            someNotWhite = true;
        const bool inks = HoldsProcessInks(*colour);
        if (spotAs && inks && !colour->IsNeutral() && IsCMYKSpace(colour->colourSpace)) {
            const bool offends =
                dominant >= 0 ? !colour->isDominantComponent(uint32_t(dominant))
                              : !colour->IsWhite() && !colour->IsTintOf(destination.components);
            if (offends)
                ReportItemProblem(checkid::ColorNotSpotAs,
                                  any_ptr::PtrHolder<BColour>(colour.get()), colour->Describe());
        }
        if (!inks || richBlack.empty())
            continue;
        const BColourSpace* base = colour->colourSpace->BaseSpace();
        if (base->colourantName.view() == kProcessPlateNames[kPlateAll])
            continue;
        const InkValueVector& c = colour->components;
        if (double(c[3]) / 10000.0 <= 99.0)
            continue;
        const int most = int(std::max({c[0], c[1], c[2]}) / 10000);
        if (most <= 0)
            continue;
        const int level =
            richBlack.classify(mSettings.descriptions(), most, mSettings.units(), nullptr);
        if (level < 1)
            continue;
        ProblemRecord* record =
            mProblems.AddDistinctProblem(checkid::RichBlackDetected, ProblemDetails(level));
        if (record != nullptr)
            record->AddObject(any_ptr::PtrHolder<BColour>(colour.get()));
    }
    if (someNotWhite)
        return;

    // Nothing but white: the pages may still show white text knocked out of
    // a picture. Text boxes are compared with the image boxes of their page.
    std::map<int32_t, std::vector<Rect2D>> imageAreas;
    for (const std::shared_ptr<BPageItem>& item : mState.pageItems)
        if (item && item->kind == kItemImage)
            AppendAreas(*item, imageAreas[item->pageIndex]);
    std::map<int32_t, std::vector<Rect2D>> textAreas;
    for (const std::shared_ptr<BPageItem>& item : mState.pageItems) {
        if (!item || item->kind != kItemTextRun || imageAreas.count(item->pageIndex) == 0)
            continue;
        if (IsWhiteUnprinted(item->SolidFillColour(), item->fillOverprint) ||
            IsWhiteUnprinted(item->SolidStrokeColour(), item->strokeOverprint))
            AppendAreas(*item, textAreas[item->pageIndex]);
    }
    for (const auto& [page, texts] : textAreas)
        if (AnyRectsOverlap(texts, imageAreas[page]))
            return;
    AddKey(checkid::NoFontsOrVectorUsed);
}

void AJobChecker::CheckSpotConsistency() {
    // Separation spaces with an alternate, by the alternate they print as
    // (the alternate's record and its values), each group in list order.
    using Appearance = std::pair<const BColourSpace*, std::vector<InkValue>>;
    std::map<Appearance, std::vector<const BColourSpace*>> byAppearance;
    std::multimap<ustring, const BColourSpace*> byName;
    std::vector<const BColourSpace*> spots;
    for (const std::shared_ptr<BColourSpace>& space : mState.colourSpaces) {
        if (!space || space->family != BFamily::Separation || space->alternate == nullptr)
            continue;
        spots.push_back(space.get());
        byName.emplace(space->colourantName.lower(), space.get());
        const InkValueVector& values = space->alternateInkValues;
        byAppearance[Appearance(space->alternate,
                                std::vector<InkValue>(values.begin(), values.end()))]
            .push_back(space.get());
    }

    // Each name joins the listed set at most once, and the first eligible
    // space of a group lists all later ones, so every group is walked once.
    std::set<ustring> listed;
    for (const BColourSpace* p : spots) {
        const ustring name = p->colourantName.lower();
        if (name.empty() || listed.count(name) != 0)
            continue;
        const InkValueVector& values = p->alternateInkValues;
        const std::vector<const BColourSpace*>& group = byAppearance[Appearance(
            p->alternate, std::vector<InkValue>(values.begin(), values.end()))];
        ustring others;
        bool after = false;
        for (const BColourSpace* q : group) {
            if (q == p) {
                after = true;
                continue;
            }
            if (!after || q->colourantName.empty() ||
                !listed.insert(q->colourantName.lower()).second)
                continue;
            if (!others.empty())
                others += ", ";
            others += "'" + q->colourantName + "'";
        }
        if (!others.empty())
            mProblems.AddProblem(
                checkid::SpotWithSameAlternateDiffName,
                ProblemDetails(ucomposed_string(others), ucomposed_string("'" + name + "'")));
    }

    if (byName.size() < 2)
        return;
    auto head = byName.begin();
    ustring lastReported;
    for (auto e = std::next(byName.begin()); e != byName.end(); ++e) {
        if (e->first != head->first || e->first == lastReported) {
            head = e;
            continue;
        }
        lastReported.clear();
        if (e->second->alternate != head->second->alternate ||
            !e->second->alternateInkValues.Equals(head->second->alternateInkValues)) {
            mProblems.AddProblem(checkid::SpotWithSameNameDiffAlternate,
                                 ProblemDetails(ucomposed_string("'" + e->first + "'")));
            lastReported = e->first;
        }
    }
}
