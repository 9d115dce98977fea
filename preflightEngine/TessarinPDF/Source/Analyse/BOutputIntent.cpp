// Output intents: the catalog's OutputIntents read into records, and the
// document's own grey and CMYK output profiles.
#include "Analyse/BOutputIntent.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "utils/string/Utf8Text.h"

#include <exception>

namespace {

// ICC data colour-space signatures.
constexpr uint32_t kSigGray = 0x47524159; // 'GRAY'
constexpr uint32_t kSigCMYK = 0x434D594B; // 'CMYK'

// False covers a missing catalog, a missing dictionary and a missing array alike, so callers may
// use outArray only after true. Damaged objects can also throw from here, which is why both
// readers call it inside a try block.
bool FetchOutputIntents(LPdfPDFDoc& inDoc, TPdfElement<LPdfArray>& outArray) {
    LPdfCatalog* catalog = inDoc.GetCatalog();
    if (catalog == nullptr)
        return false;
    const TPdfElement<LPdfDict> catalogDict = catalog->GetCatalogDict();
    return catalogDict && catalogDict->FetchArrayWithKey("OutputIntents", outArray) && outArray;
}

// The profile of an entry's DestOutputProfile stream with its header read;
// empty when there is none or it is no profile.
UICCUtils::ProfilePtr FetchDestProfile(const TPdfElement<LPdfDict>& inEntry,
                                       SPdfICCHeader& outHeader) {
    TPdfElement<LPdfDict> stream;
    if (!inEntry->FetchStreamWithKey("DestOutputProfile", stream) || !stream)
        return nullptr;
    UICCUtils::ProfilePtr profile = UICCUtils::CreateProfileFromStream(stream);
    // The size is checked before the header is read, so a truncated stream counts as no profile
    // and never reaches GetProfileHeader.
    if (profile == nullptr || UICCUtils::GetProfileData(profile).size() < SPdfICCHeader::kSize)
        return nullptr;
    UICCUtils::GetProfileHeader(profile, outHeader);
    return profile;
}

void ReadProfileInto(const TPdfElement<LPdfDict>& inEntry, BOutputIntent& ioRecord) {
    // A damaged profile leaves the record without one; it never drops the
    // entry.
    try {
        SPdfICCHeader header;
        UICCUtils::ProfilePtr profile = FetchDestProfile(inEntry, header);
        if (profile == nullptr)
            return;
        ioRecord.profile =
            ICCProfileIdentity(UICCUtils::GetProfileID(profile),
                               utf8_or_latin1(UICCUtils::GetICCProfileName(profile)), {});
        // Set only after the identity is complete. If building it throws, the handler resets both
        // members, so hasProfile and profile always agree.
        ioRecord.hasProfile = true;
    } catch (const std::exception&) {
        ioRecord.hasProfile = false;
        ioRecord.profile = ICCProfileIdentity();
    }
}

} // namespace

bool ReadOutputIntents(LPdfPDFDoc& inDoc, BOutputIntentList* outList) {
    BOutputIntentList result;
    TPdfElement<LPdfArray> intents;
    bool haveArray = false;
    try {
        haveArray = FetchOutputIntents(inDoc, intents);
    } catch (const std::exception&) {
        haveArray = false;
    }
    // intents is dereferenced only when the fetch succeeded; otherwise the count is 0, the loop
    // does not run and the caller's list is replaced by an empty one.
    const int64_t count = haveArray ? intents->GetCount() : 0;
    for (int64_t i = 0; i < count; ++i) {
        try {
            TPdfElement<LPdfDict> entry;
            if (!intents->FetchDictAt(i, entry) || !entry)
                continue;
            auto record = std::make_shared<BOutputIntent>();
            // The results of these fetches are ignored on purpose: an entry lacking some or all of
            // the keys still becomes a record.
            entry->FetchNameWithKey("S", record->subtype);
            entry->FetchStringWithKey("Info", record->info);
            entry->FetchStringWithKey("OutputConditionIdentifier",
                                      record->outputConditionIdentifier);
            entry->FetchStringWithKey("RegistryName", record->registryName);
            ReadProfileInto(entry, *record);
            // Appending comes last, so an exception from any fetch above leaves no half-filled
            // record in the result.
            result.push_back(std::move(record));
        } catch (const std::exception&) {
            // A damaged entry is dropped; the others are still read.
        }
    }
    // Must be taken before the move below, which leaves result in an unspecified state.
    const bool any = !result.empty();
    if (outList != nullptr)
        *outList = std::move(result);
    return any;
}

void ReadDestOutputProfile(LPdfPDFDoc& inDoc, UICCUtils::ProfilePtr& ioCMYKProfile,
                           UICCUtils::ProfilePtr& ioGrayProfile) {
    TPdfElement<LPdfArray> intents;
    try {
        if (!FetchOutputIntents(inDoc, intents))
            return;
    } catch (const std::exception&) {
        return;
    }
    // Reached only when the fetch returned true, so intents is not empty here.
    const int64_t count = intents->GetCount();
    for (int64_t i = 0; i < count; ++i) {
        try {
            TPdfElement<LPdfDict> entry;
            if (!intents->FetchDictAt(i, entry) || !entry)
                continue;
            SPdfICCHeader header;
            UICCUtils::ProfilePtr profile = FetchDestProfile(entry, header);
            if (profile == nullptr)
                continue;
            // The first match wins because each slot is filled only while null. With entries CMYK
            // A, grey B, CMYK C and both slots empty, the caller gets A and B, and C fails both
            // tests. A profile of another colour space, such as RGB, is passed over, and a slot
            // the caller had already filled is left alone.
            if (header.mColorSpace == kSigGray && ioGrayProfile == nullptr)
                ioGrayProfile = profile;
            else if (header.mColorSpace == kSigCMYK && ioCMYKProfile == nullptr)
                ioCMYKProfile = profile;
        } catch (const std::exception&) {
            // This entry is skipped; the next may still hold a profile.
        }
    }
}
