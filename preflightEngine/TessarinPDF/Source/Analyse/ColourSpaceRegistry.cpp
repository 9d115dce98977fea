// The colour-space registry of the document structure: records built from
// the PDF library's colour spaces and interned in the colour-space list,
// linked spaces first.
#include "Analyse/BDocumentStructure.h"

#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Color/Color_Space/LPdfDeviceNColorSpace.h"
#include "Resource/Color/Color_Space/LPdfICCBasedColorSpace.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"
#include "utils/string/Utf8Text.h"

namespace {

// The library refuses spaces nested deeper than its own bound; this one
// stops linking records should a chain of spaces still go on.
constexpr int kMaxLinkDepth = 16;

// The three device families a resource dictionary may redirect through a Default colour space; for
// other families no such look-up is made.
bool IsDeviceFamily(PdfColorFamily inFamily) {
    return inFamily == kColorSpace_DeviceGray || inFamily == kColorSpace_DeviceRGB ||
           inFamily == kColorSpace_DeviceCMYK;
}

// An ICCBased space whose Range goes below zero (a Lab profile, for one):
// its colours keep their signs.
bool HasNegativeRange(const LPdfColorSpace& inSpace) {
    const StPdfElement element = inSpace.GetCSElem();
    if (element.IsEmpty() || !element.isArray())
        return false;
    // The space is written as an array of the family name and the profile stream, so the stream
    // sits at index 1. A missing stream or Range counts as not negative.
    TPdfElement<LPdfDict> stream;
    TPdfElement<LPdfArray> range;
    if (!element.getArray()->FetchStreamAt(1, stream) || !stream ||
        !stream->FetchArrayWithKey("Range", range) || !range)
        return false;
    // Range holds a low and a high bound per component, and the step of 2 visits the low ones. For
    // 0 100 -128 127 -128 127 the loop reads 0, then -128 at i = 2, and answers true.
    for (int64_t i = 0; i < range->GetCount(); i += 2) {
        double low = 0;
        if (range->FetchNumberAt(i, low) && low < 0)
            return true;
    }
    return false;
}

// Whether the record or a record it rests on is a DeviceN space.
bool ReachesDeviceN(const BColourSpace& inRecord, int inDepth = 0) {
    if (inRecord.family == BFamily::DeviceN)
        return true;
    // Past the bound the answer is false, which ends the recursion even if the links form a loop.
    if (inDepth >= kMaxLinkDepth)
        return false;
    for (const BColourSpace* link : {inRecord.defaultSpace, inRecord.base, inRecord.alternate})
        if (link != nullptr && ReachesDeviceN(*link, inDepth + 1))
            return true;
    return false;
}

} // namespace

// Counts one use of the space on its record. Records reached only as links are found or added
// without passing here, so their use count does not rise. The returned pointer stays valid while
// the colour-space list holds the record.
BColourSpace* BDocumentStructure::UseColourSpace(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                 FM::GraphicState& inTracker) {
    std::shared_ptr<BColourSpace> record = FindOrAddColourSpace(inSpace, inTracker, true);
    if (record == nullptr)
        return nullptr;
    ++record->useCount;
    return record.get();
}

std::shared_ptr<BColourSpace>
BDocumentStructure::FindOrAddColourSpace(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                         FM::GraphicState& inTracker, bool inConsultDefaults) {
    return FindOrAddColourSpaceAtDepth(inSpace, inTracker, inConsultDefaults, 0);
}

// Builds the record without adding it to the list. Building still has effects: linked spaces are
// interned, and a DeviceN space may queue spot spaces.
std::shared_ptr<BColourSpace>
BDocumentStructure::MakeColourSpaceRecord(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                          FM::GraphicState& inTracker, bool inConsultDefaults) {
    return MakeColourSpaceRecordAtDepth(inSpace, inTracker, inConsultDefaults, 0);
}

// Builds a complete record first and then searches for its equal, so a known space costs a build
// as well and the new record is dropped. The links were interned by the same list during the
// build, so equal spaces reach the comparison with the same link pointers.
std::shared_ptr<BColourSpace>
BDocumentStructure::FindOrAddColourSpaceAtDepth(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                FM::GraphicState& inTracker, bool inConsultDefaults,
                                                int inDepth) {
    if (inSpace == nullptr)
        return nullptr;
    std::shared_ptr<BColourSpace> probe =
        MakeColourSpaceRecordAtDepth(inSpace, inTracker, inConsultDefaults, inDepth);
    if (BColourSpace* found = colourSpaces.FindEqual(*probe))
        return found->shared_from_this();
    if (probe->family == BFamily::Pattern)
        lastPatternColourSpace = probe.get();
    // Appended only now that every field is filled: the list hashes a record at the next look-up,
    // and a later change to a compared field would leave it under a stale key.
    colourSpaces.Append(probe);
    return probe;
}

// Gives the record for a Default colour space, cached under the text description of its element.
// The cache holds plain pointers into records owned by the colour-space list, so an entry is good
// only as long as that list keeps its record.
BColourSpace* BDocumentStructure::DefaultSpaceRecord(const StPdfElement& inElement,
                                                     FM::GraphicState& inTracker, int inDepth) {
    ustring description;
    inElement->GetDescription(description);
    std::string key = description.str();
    if (auto cached = mDefaultSpaceRecords.find(key); cached != mDefaultSpaceRecords.end())
        return cached->second;
    std::shared_ptr<LPdfColorSpace> space;
    LPdfPDFDoc* doc = inElement->GetDoc<LPdfPDFDoc>();
    if (doc != nullptr && doc->GetColorSpaceManager() != nullptr)
        space = doc->GetColorSpaceManager()->FetchColorSpace(inElement);
    else
        space = LPdfColorSpace::NewColorSpace(inElement);
    if (space == nullptr)
        return nullptr;
    ++mDefaultSpacesMade;
    // Defaults are switched off for everything below this point. A DefaultRGB space that itself
    // rests on DeviceRGB would otherwise look up DefaultRGB again, and so on down to the depth
    // bound.
    std::shared_ptr<BColourSpace> record =
        FindOrAddColourSpaceAtDepth(space, inTracker, false, inDepth + 1);
    // The same element always gives the same record (it is built without
    // Defaults), except that a DeviceN among it queues its spots on the
    // current page: such a record is built again on every use.
    if (record != nullptr && !ReachesDeviceN(*record))
        mDefaultSpaceRecords.emplace(std::move(key), record.get());
    return record.get();
}

// Fills a record in dependency order: family, linked space, colourants, component count, then ICC
// details. The later steps read the alternate or base set by the earlier ones, so the order
// matters. The record itself is not added here; that is left to the caller.
std::shared_ptr<BColourSpace>
BDocumentStructure::MakeColourSpaceRecordAtDepth(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                 FM::GraphicState& inTracker,
                                                 bool inConsultDefaults, int inDepth) {
    std::shared_ptr<BColourSpace> rec = NewColourSpaceRecord();
    const PdfColorFamily libraryFamily = inSpace->GetCSType();
    std::shared_ptr<LPdfDeviceNColorSpace> deviceN;
    if (libraryFamily == kColorSpace_DeviceN) {
        deviceN = inSpace->GetDeviceNColorSpace();
        if (deviceN != nullptr)
            rec->nChannel = deviceN->IsNChannel();
    }
    rec->SetFamilyFromName(ustring(inSpace->GetFamilyNameConstant()));

    // Linked spaces are interned first, so they stand in the list before the
    // record that rests on them.
    std::shared_ptr<BColourSpace> linked;
    // At the depth bound the record is still made, but without links and without colourant
    // records.
    const bool canLink = inDepth < kMaxLinkDepth;
    StPdfElement defaultElement;
    // A Default space takes the place of the base or alternate look-up. If one is defined but
    // yields no record, the link stays empty and the other branch is not tried.
    if (canLink && inConsultDefaults && IsDeviceFamily(libraryFamily) &&
        inTracker.FetchDefaultColorSpace(libraryFamily, defaultElement) &&
        !defaultElement.IsEmpty()) {
        if (BColourSpace* defaultRecord = DefaultSpaceRecord(defaultElement, inTracker, inDepth))
            linked = defaultRecord->shared_from_this();
    } else if (canLink) {
        // The flag is passed on, so a DeviceCMYK alternate of a Separation space can get its own
        // Default link.
        if (std::shared_ptr<LPdfColorSpace> baseAlt = inSpace->GetBaseAltColorSpace())
            linked =
                FindOrAddColourSpaceAtDepth(baseAlt, inTracker, inConsultDefaults, inDepth + 1);
    }
    if (linked != nullptr) {
        // One linked record goes into one of three fields, chosen by family; families not listed
        // keep no link.
        switch (rec->family) {
        case BFamily::DeviceGray:
        case BFamily::DeviceRGB:
        case BFamily::DeviceCMYK:
            rec->defaultSpace = linked.get();
            break;
        case BFamily::ICCBased:
        case BFamily::Indexed:
        case BFamily::Pattern:
            rec->base = linked.get();
            break;
        case BFamily::Separation:
        case BFamily::DeviceN:
            rec->alternate = linked.get();
            break;
        default:
            break;
        }
    }

    if (rec->family == BFamily::Separation) {
        std::shared_ptr<LPdfSeparationColorSpace> separation = inSpace->FetchSeparationColorSpace();
        if (separation != nullptr) {
            rec->colourantName = utf8_or_latin1(separation->GetNthComponentName(0));
            if (rec->alternate != nullptr) {
                // The clamp matters because a count of -1 cast to unsigned would ask for
                // 4294967295 values.
                const auto altCount =
                    static_cast<uint32_t>(std::max(0, rec->alternate->componentCount));
                // Starts at zero so that a failed fetch or a short value list leaves defined
                // entries. With four alternate components and two values, entries 0 and 1 are set
                // and 2 and 3 stay zero.
                rec->alternateInkValues = InkValueVector::Zeros(altCount);
                std::string name;
                std::shared_ptr<LPdfColorSpace> altSpace;
                PdfDoubles values;
                if (separation->GetColorantCount() >= 1 &&
                    separation->FetchNthColorant(0, name, altSpace, values)) {
                    // The values are amounts in the alternate space, so its sign rule governs the
                    // conversion, not that of the Separation record.
                    const InkSign sign = rec->alternate->ComponentSign();
                    for (uint32_t j = 0; j < altCount && j < values.size(); ++j)
                        rec->alternateInkValues[j] = InkValueFromComponent(values[j], sign);
                }
            }
        }
    }

    if (rec->family == BFamily::DeviceN && deviceN != nullptr) {
        // j counts component names and k counts the library's colourant entries; k advances only
        // for names other than None. With Cyan, None, Orange, the name Orange at j = 2 is paired
        // with entry k = 1.
        int64_t k = 0;
        const int64_t count = deviceN->GetCSComponentCount();
        for (int64_t j = 0; j < count; ++j) {
            const ustring name = utf8_or_latin1(deviceN->GetNthComponentName(j));
            if (IsNoneName(name))
                continue;
            std::string fetchedName;
            std::shared_ptr<LPdfColorSpace> colourantSpace;
            PdfDoubles values;
            std::shared_ptr<BColourSpace> colourantRec;
            if (k < deviceN->GetColorantCount() &&
                deviceN->FetchNthColorant(k, fetchedName, colourantSpace, values) &&
                colourantSpace != nullptr && canLink)
                colourantRec = FindOrAddColourSpaceAtDepth(colourantSpace, inTracker,
                                                           inConsultDefaults, inDepth + 1);
            // The name is kept even when no colourant record was found, since the component count
            // is taken from this list.
            rec->colourants.push_back(name);
            int32_t plate = -1;
            // Only names that are not process plates are queued as spots, and only if their
            // colourant space could be recorded.
            if (!ProcessPlateIndex(name, plate) && colourantRec != nullptr) {
                const auto n = static_cast<uint32_t>(std::max(0, colourantRec->componentCount));
                InkValueVector inks = InkValueVector::Zeros(n);
                const uint32_t altCount =
                    rec->alternate != nullptr
                        ? static_cast<uint32_t>(std::max(0, rec->alternate->componentCount))
                        : 0;
                const InkSign sign = colourantRec->ComponentSign();
                // Stops at the smallest of the three counts, which keeps the index inside both
                // vectors; entries beyond it stay zero.
                for (uint32_t l = 0; l < altCount && l < values.size() && l < n; ++l)
                    inks[l] = InkValueFromComponent(values[l], sign);
                // Interned into the pending list first, so that the spot's alternate points into
                // the same list as the spot. If a record of that name is already pending, AddSpot
                // returns it unchanged and these ink values are not used.
                BColourSpace* imported = pendingSpotColourSpaces.Intern(*colourantRec);
                pendingSpotColourSpaces.AddSpot(imported, inks, name);
            }
            ++k;
        }
    }

    // These families take the count of the space beneath, so an Indexed space over a
    // four-component base counts four.
    if ((rec->family == BFamily::ICCBased || rec->family == BFamily::Indexed ||
         rec->family == BFamily::Pattern) &&
        rec->base != nullptr)
        rec->componentCount = rec->base->componentCount;
    // None was skipped above, so Cyan, None, Orange gives 2.
    if (rec->family == BFamily::DeviceN)
        rec->componentCount = static_cast<int32_t>(rec->colourants.size());

    if (libraryFamily == kColorSpace_ICCBased) {
        if (std::shared_ptr<LPdfICCBasedColorSpace> icc = inSpace->GetICCBasedColorSpace()) {
            std::array<uint8_t, 16> id{};
            std::string name;
            // Without profile information the record keeps its default identity.
            if (icc->FetchProfileInfo(id, name))
                rec->iccProfile = ICCProfileIdentity(id, utf8_or_latin1(name), ustring());
        }
        if (HasNegativeRange(*inSpace))
            rec->signedComponents = true;
    }
    return rec;
}

// Finds or adds a record known by its family alone, with no links or colourant names. It does not
// raise the use count.
BColourSpace* BDocumentStructure::AddPlacedColourSpace(uint32_t inFamily) {
    std::shared_ptr<BColourSpace> rec = NewColourSpaceRecord();
    rec->SetFamily(inFamily);
    if (BColourSpace* found = colourSpaces.FindEqual(*rec))
        return found;
    BColourSpace* raw = rec.get();
    colourSpaces.Append(std::move(rec));
    return raw;
}
