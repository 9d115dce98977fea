/*
 * Writes ICC profiles into a document as stream dictionaries, colour-space arrays and the
 * catalog's output intent. The profile's colour family decides the route:
 * CreateColorSpaceFromProfile sends Lab to a plain Lab array and the rest to
 * CreateICCBasedColorSpace, which prepares the array and hands its stream to
 * CreateICCProfileStreamDict. SaveOutputIntent makes a new stream on each call and links it from
 * the catalog. Both stream routes take N and Alternate from StreamEntries and write the data
 * through WriteProfile, so stored bytes have one form. No state is kept between calls.
 */
#include "Resource/Color/Color_Utility/UPdfICCProfileStreams.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Utility/UICCProfileInternal.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "Resource/Functions/PdfStreamPrefix.h"

namespace UICCUtils {

namespace {

// The profile's bytes with the header passed through SPdfICCHeader. An
// unset creation date (all zero) is kept as it is: it is not broken, and
// rewriting it would give the stored profile another computed identifier
// than the profile it came from, so a document would no longer be seen to
// carry the profile it was given.
std::string StoredBytes(const ProfilePtr& inProfile) {
    // The date is six 16-bit numbers, so it fills bytes 24 to 35.
    constexpr size_t kDateOffset = 24;
    constexpr size_t kDateSize = 12;
    std::string bytes = GetProfileData(inProfile);
    // The search starts at the date and yields the first non-zero byte after it: 24 for the year
    // 2003 (07 D3). A result of 36 or more, or npos, means that the date is all zero. Bytes too
    // short for a header are returned unchanged.
    if (bytes.size() >= SPdfICCHeader::kSize &&
        bytes.find_first_not_of('\0', kDateOffset) < kDateOffset + kDateSize) {
        SPdfICCHeader header;
        // Reading and writing back changes no field but the date, and the bytes from 84 on are not
        // touched.
        SPdfICCHeader::FromBigEndian(reinterpret_cast<const uint8_t*>(bytes.data()), header);
        SPdfICCHeader::ToBigEndian(header, reinterpret_cast<uint8_t*>(bytes.data()));
    }
    return bytes;
}

void WriteProfile(const ProfilePtr& inProfile, const TPdfElement<LPdfDict>& inStream) {
    std::shared_ptr<LPdfPDFStream> stream;
    if (!PDF_ASSERT(inStream.isStream() && inStream->GetStreamPtr(stream),
                    "!( theICCStreamDict->GetStreamPtr( theStream ) )"))
        return;
    const std::string bytes = StoredBytes(inProfile);
    stream->MakeFlate();
    // The profile replaces the whole data: nothing of a longer profile
    // written before stays behind it.
    StPdfStreamReplacement replacement(*stream);
    // A result other than 0 leaves before Commit. The function returns nothing, so its callers go
    // on either way.
    if (stream->WriteBlock(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())) !=
        0)
        return;
    replacement.Commit();
}

// N and Alternate of a profile stream; N 0 for none.
void StreamEntries(PdfColorFamily inFamily, bool inForOutputIntent, int32_t& outN,
                   const char*& outAlternate) {
    // Both outputs are reset first, so a family without a case leaves N 0 and no Alternate,
    // whatever the caller passed in.
    outN = 0;
    outAlternate = nullptr;
    switch (inFamily) {
    case kColorSpace_DeviceGray:
        outN = 1;
        outAlternate = "DeviceGray";
        break;
    case kColorSpace_DeviceRGB:
        outN = 3;
        outAlternate = "DeviceRGB";
        break;
    case kColorSpace_DeviceCMYK:
        outN = 4;
        outAlternate = "DeviceCMYK";
        break;
    case kColorSpace_Lab:
        // Lab gets N 3 for an output intent but stays at 0 for a colour space, which is how
        // CreateICCProfileStreamDict comes to refuse a Lab profile.
        if (inForOutputIntent)
            outN = 3;
        break;
    default:
        break;
    }
}

// The element made an array in place, or a new indirect array.
bool PrepareArray(LPdfPDFDoc* inDoc, StPdfElement& ioElement, const char* inFailure) {
    if (!ioElement.IsEmpty()) {
        if (!ioElement.isArray())
            ioElement.ChangeType(inDoc, kPdfTypeArray);
        // The type is asked again after the change, so an element that could not be made an array
        // gives false and the callers stop before using getArray.
        return ioElement.isArray();
    }
    return PDF_ASSERT(UPdfObjectManager::CreateNewElement(inDoc, kPdfTypeArray, ioElement),
                      inFailure);
}

} // namespace

void CreateICCProfileStreamDict(LPdfPDFDoc* inDoc, const ProfilePtr& inProfile,
                                TPdfElement<LPdfDict>& ioStreamDict) {
    int32_t n = 0;
    const char* alternate = nullptr;
    // The family is settled before a stream is made, so a refused profile adds no object to the
    // document.
    StreamEntries(GetICCColorSpaceType(inProfile), false, n, alternate);
    if (n == 0) {
        UPdfDebugging::ThrowFmtMsg("Unknown ICC color space");
        return;
    }
    if (ioStreamDict.IsEmpty() &&
        !PDF_ASSERT(UPdfObjectUtils::CreateNewStreamDict(inDoc, ioStreamDict),
                    "!( UPdfObjectUtils::CreateNewStreamDict( inDocID, ioStreamDict ) )"))
        return;
    int32_t storedN = 0;
    // N and Alternate are set just where they differ: an RGB profile over a stream that already
    // has N 3 and DeviceRGB leaves both entries alone.
    if (!ioStreamDict->FetchIntWithKey("N", storedN) || storedN != n)
        ioStreamDict->SetIntWithKey("N", n);
    std::string storedAlternate;
    if (!ioStreamDict->FetchNameWithKey("Alternate", storedAlternate) ||
        storedAlternate != alternate)
        ioStreamDict->SetNameWithKey("Alternate", alternate);
    // Compared in the form it is stored in (its date repaired), so that a
    // profile written once is not written again.
    const std::string data = StoredBytes(inProfile);
    std::string stored;
    // One byte more than needed is asked for, so that a longer stream with the same beginning
    // shows up by its size: for a 560-byte profile, 561 bytes come back and the comparison fails.
    PdfReadStreamPrefix(ioStreamDict, int64_t(data.size()) + 1, stored);
    if (!CompareProfileStreams(data, stored))
        WriteProfile(inProfile, ioStreamDict);
}

void CreateICCBasedColorSpace(LPdfPDFDoc* inDoc, const ProfilePtr& inProfile,
                              StPdfElement& ioColorSpace) {
    // The profile is checked first, so that an unusable one leaves the
    // element as it was.
    int32_t n = 0;
    const char* alternate = nullptr;
    StreamEntries(GetICCColorSpaceType(inProfile), false, n, alternate);
    if (n == 0) {
        UPdfDebugging::ThrowFmtMsg("Unknown ICC color space");
        return;
    }
    if (!PrepareArray(inDoc, ioColorSpace,
                      "!( UPdfObjectManager::CreateNewElement( inDocID, kPdfTypeArray, "
                      "theICCCSElem ) )"))
        return;
    TPdfElement<LPdfArray> array = ioColorSpace.getArray();
    std::string family;
    // An array that already starts with ICCBased keeps its first item.
    if (!array->FetchNameAt(0, family) || family != "ICCBased")
        array->SetNameAt(0, "ICCBased");
    TPdfElement<LPdfDict> stream;
    // Without a stream at item 1 a new one is made and entered by reference, since a PDF stream
    // has to be an indirect object.
    if (!array->FetchStreamAt(1, stream)) {
        SPdfObjRef ref;
        if (!PDF_ASSERT(UPdfObjectUtils::CreateNewStreamDict(inDoc, stream, &ref),
                        "!( UPdfObjectUtils::CreateNewStreamDict( inDocID, theICCStreamDict, "
                        "&theICCStreamRef ) )"))
            return;
        array->SetRefAt(1, ref);
    }
    // A reused stream is changed in place, so other arrays that refer to it see the new profile as
    // well.
    CreateICCProfileStreamDict(inDoc, inProfile, stream);
}

// The profile's family is not checked here; CreateColorSpaceFromProfile makes that choice before
// calling.
void CreateLabColorSpace(LPdfPDFDoc* inDoc, const ProfilePtr& inProfile,
                         StPdfElement& ioColorSpace) {
    if (!PDF_ASSERT_NOT_NULL(inProfile.get(), "( inProfile ) == NULL"))
        return;
    // D50 stands in when the profile has no media white point or one whose Y is not positive. The
    // values are divided by Y further down, so Y must not be zero.
    cmsCIEXYZ white = *cmsD50_XYZ();
    if (const auto* tag =
            static_cast<const cmsCIEXYZ*>(cmsReadTag(inProfile->handle, cmsSigMediaWhitePointTag)))
        if (tag->Y > 0)
            white = *tag;
    if (!PrepareArray(inDoc, ioColorSpace,
                      "!( UPdfObjectManager::CreateNewElement( inDocID, kPdfTypeArray, "
                      "labCSElem ) )"))
        return;
    TPdfElement<LPdfArray> array = ioColorSpace.getArray();
    std::string family;
    if (!array->FetchNameAt(0, family) || family != "Lab")
        array->SetNameAt(0, "Lab");
    // The attribute dictionary is written whole: a new direct dictionary
    // replaces item 1, so an existing one is never left half emptied.
    auto* attributes = new LPdfDict(inDoc, array->GetHolder(), array.get());
    TPdfElement<LPdfDict> dict(attributes);
    auto* whitePoint = new LPdfArray(inDoc, array->GetHolder(), attributes);
    // PDF wants a white point with Y equal to 1, so X and Z are scaled by Y: 0.4821, 0.5, 0.41245
    // becomes 0.9642, 1, 0.8249.
    whitePoint->SetRealArray({white.X / white.Y, 1.0, white.Z / white.Y});
    dict->AssignElementWithKey("WhitePoint", whitePoint);
    auto* blackPoint = new LPdfArray(inDoc, array->GetHolder(), attributes);
    blackPoint->SetRealArray({0.0, 0.0, 0.0});
    dict->AssignElementWithKey("BlackPoint", blackPoint);
    array->SetAt(1, attributes);
    // A Lab array has two items. A former Indexed array of four items loses its last two here,
    // whereas the ICCBased route keeps what follows item 1.
    if (array->GetCount() > 2)
        array->RemoveAt(2, array->GetCount() - 2);
}

void CreateColorSpaceFromProfile(LPdfPDFDoc* inDoc, const ProfilePtr& inProfile,
                                 StPdfElement& ioColorSpace) {
    // An unknown family also takes the ICCBased route, which reports it and leaves the element
    // alone.
    if (GetICCColorSpaceType(inProfile) == kColorSpace_Lab)
        CreateLabColorSpace(inDoc, inProfile, ioColorSpace);
    else
        CreateICCBasedColorSpace(inDoc, inProfile, ioColorSpace);
}

int32_t SaveOutputIntent(LPdfPDFDoc* inDoc, const ProfilePtr& inProfile) {
    if (!PDF_ASSERT_NOT_NULL(inProfile.get(), "( inProfile ) == NULL"))
        return 0;
    TPdfElement<LPdfDict> stream;
    SPdfObjRef streamRef;
    // The stream is made before any new intent, because its object number is compared with that of
    // an existing intent below.
    if (!PDF_ASSERT(UPdfObjectUtils::CreateNewStreamDict(inDoc, stream, &streamRef),
                    "!( UPdfObjectUtils::CreateNewStreamDict( inDocID, theICCStreamDict, "
                    "&theICCStreamRef ) )"))
        return 0;
    WriteProfile(inProfile, stream);
    int32_t n = 0;
    const char* alternate = nullptr;
    // Lab is accepted here with N 3 and no Alternate. An unknown family is not refused either: its
    // stream is written without both entries.
    StreamEntries(GetICCColorSpaceType(inProfile), true, n, alternate);
    if (n != 0)
        stream->SetIntWithKey("N", n);
    if (alternate != nullptr)
        stream->SetNameWithKey("Alternate", alternate);

    LPdfCatalog* catalog = inDoc != nullptr ? inDoc->GetCatalog() : nullptr;
    if (!PDF_ASSERT_NOT_NULL(catalog, "( theCatalog ) == NULL"))
        return 0;
    TPdfElement<LPdfDict> catalogDict = catalog->GetCatalogDict();
    TPdfElement<LPdfArray> intents;
    // A missing array is added to the catalog and then fetched again, so that the handle used
    // below refers to the one in the dictionary.
    if (!catalogDict->FetchArrayWithKey("OutputIntents", intents)) {
        auto* made = new LPdfArray(inDoc, catalogDict->GetHolder(), catalogDict.get());
        catalogDict->AssignElementWithKey("OutputIntents", made);
        catalogDict->FetchArrayWithKey("OutputIntents", intents);
    }
    // The place starts one past the last item, so without a GTS_PDFX intent the new one is
    // appended: with two other intents it becomes item 2.
    int64_t place = intents->GetCount();
    TPdfElement<LPdfDict> intent;
    for (int64_t i = 0; i < intents->GetCount(); ++i) {
        TPdfElement<LPdfDict> candidate;
        std::string subtype;
        // Items that are not dictionaries, or are of another subtype, are passed over. The search
        // ends at the first GTS_PDFX intent, and later ones stay as they are.
        if (!intents->FetchDictAt(i, candidate) || !candidate->FetchNameWithKey("S", subtype) ||
            subtype != "GTS_PDFX")
            continue;
        place = i;
        // With the profile stream as object 40, an intent that is object 12 is replaced, while
        // object 57 or a direct dictionary is updated.
        const SPdfObjRef ref = candidate->GetObjectRef();
        // An older indirect intent is replaced by a new one in its place; a
        // direct one, or one newer than the profile stream, is updated.
        if (!ref.IsValid() || ref.mObjNum > streamRef.mObjNum)
            intent = candidate;
        break;
    }
    // The handle is empty both when no intent was found and when an older one is to be replaced;
    // the place tells the two apart.
    if (intent.IsEmpty()) {
        SPdfObjRef intentRef;
        if (!PDF_ASSERT(UPdfObjectUtils::CreateNewDict(inDoc, intent, &intentRef),
                        "!( UPdfObjectUtils::CreateNewDict( inDocID, theOutputIntentDict, "
                        "&theOutputIntentDictRef, theICCStreamRef.GetNum() ) )"))
            return 0;
        intents->SetRefAt(place, intentRef);
    }
    const std::string name = GetICCProfileName(inProfile);
    intent->SetNameWithKey("Type", "OutputIntent");
    intent->SetNameWithKey("S", "GTS_PDFX");
    intent->SetStringWithKey("OutputCondition", name, false);
    intent->SetStringWithKey("Info", name, false);
    // Custom names no registered printing condition, so the embedded profile is what describes it.
    intent->SetStringWithKey("OutputConditionIdentifier", "Custom", false);
    intent->SetRefWithKey("DestOutputProfile", streamRef);
    if (!intent->IsModified())
        intent->SetModified(true);
    return 0;
}

} // namespace UICCUtils
