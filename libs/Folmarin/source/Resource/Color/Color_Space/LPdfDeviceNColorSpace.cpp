/*
 * Reads a DeviceN array into component names and attribute data, and builds the converted form of
 * such a space in the document. Construction follows that of the separation base: attributes are
 * read first and may be damaged without consequence, then the names, without which the space is
 * unusable. Converting checks the None channels and the component count before the base class does
 * the work. The converted element and the colours for it are made by separate methods that must
 * keep the same channel order, colorants first and alternate components after. A small second
 * class presents a DeviceN space as plain four-component CMYK.
 */
#include "Resource/Color/Color_Space/LPdfDeviceNColorSpace.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfElement.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Functions/LPdfPostscriptFunction.h"
#include "utils/string/StringTable.h"

LPdfDeviceNColorSpace::LPdfDeviceNColorSpace(const StPdfElement& inElement)
    : LPdfSeparationColorSpace(inElement) {
    // The base constructor decides first whether the space is usable; the names are read only if
    // it did, and a failure there withdraws that.
    if (IsUsable() && !InitDeviceNColorSpace())
        SetUsable(false);
}

LPdfDeviceNColorSpace::~LPdfDeviceNColorSpace() {
    StPdfThrowRefused refuse;
    // Released by hand because members are destroyed after the body, when the refuse guard is
    // already gone.
    mProcessColorSpace.reset();
}

bool LPdfDeviceNColorSpace::InitDeviceNColorSpace() {
    ReadAttributes();
    TPdfElement<LPdfArray> theColorantNames;
    if (!PDF_ASSERT(mCSElem.getArray()->FetchArrayAt(1, theColorantNames),
                    "!( theCSArray->FetchArrayAt( 1, theColorantNames ) )"))
        return false;
    // A name that cannot be read fails the whole space. Names added before it stay in place, but
    // the constructor then marks the space unusable.
    for (int64_t i = 0; i < theColorantNames->GetCount(); ++i) {
        std::string theColorantName;
        if (!PDF_ASSERT(theColorantNames->FetchNameAt(i, theColorantName),
                        "!( theColorantNames->FetchNameAt( i, theColorantName ) )"))
            return false;
        AddComponentName(theColorantName);
    }
    return true;
}

void LPdfDeviceNColorSpace::ReadAttributes() {
    // A damaged attributes dictionary never fails the space.
    StPdfThrowRefused refuse;
    // Whatever was read before an exception is kept, so a bad Process entry does not undo the
    // NChannel flag or the Colorants count.
    try {
        TPdfElement<LPdfDict> attributes;
        // Entry 4 is optional. Without it the fields keep their defaults: not NChannel, no
        // entries, no process space.
        if (!mCSElem.getArray()->FetchDictAt(4, attributes))
            return;
        std::string subtype;
        mNChannel = attributes->FetchNameWithKey("Subtype", subtype) && subtype == "NChannel";
        TPdfElement<LPdfDict> colorants;
        if (attributes->FetchDictWithKey("Colorants", colorants))
            mColorantsEntries = colorants->GetCount();
        TPdfElement<LPdfDict> process;
        if (attributes->FetchDictWithKey("Process", process)) {
            StPdfElement space;
            LPdfPDFDoc* doc = GetDoc();
            // Going through the document's manager gives an indirect process space as the shared,
            // cached object. Without a document or manager the space stays empty, while the
            // component names are still read.
            if (process->FetchElementWithKey("ColorSpace", space, false) && doc != nullptr &&
                doc->GetColorSpaceManager() != nullptr)
                mProcessColorSpace = doc->GetColorSpaceManager()->FetchColorSpace(space);
            TPdfElement<LPdfArray> components;
            if (process->FetchArrayWithKey("Components", components)) {
                // Unreadable names are skipped, so an index into mProcessComponents need not equal
                // the index in the Components array.
                for (int64_t i = 0; i < components->GetCount(); ++i) {
                    std::string name;
                    if (components->FetchNameAt(i, name))
                        mProcessComponents.push_back(name);
                }
            }
        }
    } catch (const std::exception&) {
    }
}

// Order and count both matter: the same four names in another order, or with a None added, do not
// qualify.
bool LPdfDeviceNColorSpace::IsCMYKDeviceN() const {
    static const std::vector<std::string> kProcess = {"Cyan", "Magenta", "Yellow", "Black"};
    return mComponentNames == kProcess;
}

std::string LPdfDeviceNColorSpace::GetFamilyName() const {
    return "DeviceN" + JoinedColorants();
}

// Prefers the colorant's own Separation space from the Colorants attributes. If that lookup fails
// at any step, or the entry is of another family, the alternate colour comes from this space
// itself. Once a Separation space is found its result is final, even when it is false.
bool LPdfDeviceNColorSpace::FetchNthColorant(int64_t inIndex, std::string& outName,
                                             std::shared_ptr<LPdfColorSpace>& outAltSpace,
                                             PdfDoubles& outAltColor) {
    outName = GetNthColorantName(inIndex);
    TPdfElement<LPdfDict> attributes, colorants;
    StPdfElement entry;
    LPdfPDFDoc* doc = GetDoc();
    if (!outName.empty() && doc != nullptr && doc->GetColorSpaceManager() != nullptr &&
        mCSElem.getArray()->FetchDictAt(4, attributes) &&
        attributes->FetchDictWithKey("Colorants", colorants) &&
        colorants->FetchElementWithKey(outName, entry, false)) {
        std::shared_ptr<LPdfColorSpace> space = doc->GetColorSpaceManager()->FetchColorSpace(entry);
        if (space && space->GetCSType() == kColorSpace_Separation) {
            // A Separation space has a single colorant, hence index 0 and not inIndex.
            if (auto separation = space->FetchSeparationColorSpace())
                return separation->FetchNthColorantAltColor(0, outAltSpace, outAltColor);
        }
    }
    return FetchNthColorantAltColor(inIndex, outAltSpace, outAltColor);
}

// Apart from the null case, which the base class handles, outElement is assigned only at the very
// end, so a failure on the way leaves it untouched.
bool LPdfDeviceNColorSpace::CreateConvertedColorSpaceElement(
    const std::shared_ptr<LPdfColorSpace>& inNewBaseAlt, StPdfElement& outElement) {
    if (!inNewBaseAlt)
        return LPdfSeparationColorSpace::CreateConvertedColorSpaceElement(inNewBaseAlt, outElement);
    LPdfPDFDoc* doc = GetDoc();
    if (!PDF_ASSERT_NOT_NULL(doc, "( mCSElem->GetDoc() ) == NULL"))
        return false;
    StPdfElement theNewColorSpaceElem;
    if (!PDF_ASSERT(
            doc->CreateNewElement(kPdfTypeArray, theNewColorSpaceElem),
            "!( mCSElem->GetDoc()->CreateNewElement( kPdfTypeArray, theNewColorSpaceElem ) )"))
        return false;
    TPdfElement<LPdfArray> array = theNewColorSpaceElem.getArray();
    array->SetNameAt(0, "DeviceN");
    const int64_t k = GetColorantCount();
    const int64_t n = inNewBaseAlt->GetCSComponentCount();
    // The names are the k colorants followed by n None channels, where n is the component count of
    // the new alternate. The function built below depends on exactly this order.
    auto* names = new LPdfArray(doc, array->GetHolder(), nullptr);
    for (int64_t i = 0; i < k; ++i)
        names->SetNameAt(i, mColorantNames[size_t(i)]);
    for (int64_t i = 0; i < n; ++i)
        names->SetNameAt(k + i, "None");
    array->InsertAt(1, names);
    StPdfElement alternate;
    if (!inNewBaseAlt->GetCSElem().Resolve(alternate) || alternate.IsEmpty())
        return false;
    // An indirect alternate is shared by reference. A direct one has no reference to share, so a
    // copy is made for the new array's holder.
    const SPdfObjRef alternateRef = alternate->GetObjectRef();
    if (alternateRef.IsValid())
        array->SetRefAt(2, alternateRef);
    else
        array->InsertAt(2, alternate->NewClone(doc, array->GetHolder(), nullptr, nullptr));
    StPdfElement theOutputFunctionElem;
    if (!PDF_ASSERT(doc->CreateNewElement(kPdfTypeStreamDict, theOutputFunctionElem),
                    "!( mCSElem->GetDoc()->CreateNewElement( kPdfTypeStreamDict, "
                    "theOutputFunctionElem ) )"))
        return false;
    // The domain is k pairs 0, 1 followed by the alternate's own default decode, and the range is
    // that decode alone. The None channels carry finished alternate components, so they need the
    // alternate's limits on the way in as well as on the way out.
    PdfDoubles domain, range;
    MakeDefaultRanges(k, domain);
    inNewBaseAlt->GetDefaultDecode(range);
    domain.insert(domain.end(), range.begin(), range.end());
    TPdfElement<LPdfDict> function = theOutputFunctionElem.getStream();
    LPdfPostscriptFunction::NewFunctionDict(function, domain, range);
    // Rolls the alternate components under the colorants and pops the colorants. With k = 2 and n
    // = 3 the program is {5 3 roll pop pop}: a b x y z becomes x y z a b, and the pops leave x y
    // z.
    std::string program = "{" + std::to_string(k + n) + " " + std::to_string(n) + " roll";
    for (int64_t i = 0; i < k; ++i)
        program += " pop";
    program += "}";
    std::shared_ptr<LPdfPDFStream> stream;
    if (!function->GetStreamPtr(stream))
        return false;
    // The Flate filter is set before opening in decoded mode, so that the program text can be
    // written plain. WriteBlock reports success with 0.
    stream->MakeFlate();
    stream->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeWrite |
                 LPdfPDFStream::kModeDecoded);
    if (stream->WriteBlock(program.data(), int64_t(program.size())) != 0)
        return false;
    // PDF streams must be indirect objects, so the array can only point at the function by
    // reference.
    const SPdfObjRef theFuncRef = function->GetObjectRef();
    if (!PDF_ASSERT(theFuncRef.IsValid(), "!( theFuncRef.IsValid() )"))
        return false;
    array->SetRefAt(3, theFuncRef);
    outElement = theNewColorSpaceElem;
    return !outElement.IsEmpty();
}

// Drops the None components of inColor and appends the alternate colour. Names Spot, None, Gold
// with {0.2, 0.9, 0.5} and alternate {0.1, 0.3, 0} give {0.2, 0.5, 0.1, 0.3, 0}. outColor is
// resized before the inputs are read, so it must not be one of them.
void LPdfDeviceNColorSpace::GetConvertedDeviceNComponents(const PdfDoubles& inColor,
                                                          const PdfDoubles& inAltColor,
                                                          PdfDoubles& outColor) const {
    outColor.resize(mColorantNames.size() + inAltColor.size());
    size_t i = 0;
    for (size_t c = 0; c < mComponentNames.size() && c < inColor.size() && i < outColor.size(); ++c)
        if (mComponentNames[c] != "None")
            outColor[i++] = inColor[c];
    // The slots left must be exactly those of the alternate colour. They are not when inColor is
    // shorter than the list of names, for example.
    if (outColor.size() - i != inAltColor.size())
        UPdfDebugging::LogThrowNotAllowed("LPdfDeviceNColorSpace::GetConvertedDeviceNComponents",
                                          __FILE__, __LINE__);
    for (size_t k = 0; i < outColor.size() && k < inAltColor.size(); ++k)
        outColor[i++] = inAltColor[k];
}

// A count of 2 gives 0 1 0 1. A negative count gives an empty list but is still returned as it
// came.
int64_t LPdfDeviceNColorSpace::MakeDefaultRanges(int64_t inCount, PdfDoubles& outRanges) {
    outRanges.assign(size_t(2 * std::max<int64_t>(0, inCount)), 0.0);
    for (size_t i = 1; i < outRanges.size(); i += 2)
        outRanges[i] = 1.0;
    return inCount;
}

bool LPdfDeviceNColorSpace::IsDefaultRanges(int64_t inCount, const PdfDoubles& inRanges) {
    // The size test comes first because the loop reads pairs and relies on an even length. A count
    // of 0 with an empty list is a default range.
    if (inCount < 0 || inRanges.size() != size_t(2 * inCount))
        return false;
    for (size_t i = 0; i < inRanges.size(); i += 2)
        if (inRanges[i] != 0.0 || inRanges[i + 1] != 1.0)
            return false;
    return true;
}

// The base is built from an empty element and then set up by hand: it borrows the DeviceN element,
// but takes the DeviceCMYK family with four components. inDeviceN is dereferenced at once and must
// not be null.
LPdfCMYKDeviceNColorSpace::LPdfCMYKDeviceNColorSpace(
    const std::shared_ptr<LPdfDeviceNColorSpace>& inDeviceN)
    : LPdfColorSpace(StPdfElement()), mDeviceN(inDeviceN) {
    mCSElem = inDeviceN->GetCSElem();
    SetFamilyAndCount(kColorSpace_DeviceCMYK, 4);
    SetUsable(true);
}

LPdfCMYKDeviceNColorSpace::~LPdfCMYKDeviceNColorSpace() {
    StPdfThrowRefused refuse;
    // Reset inside the body so that, if this is the last owner, the DeviceN space goes while the
    // guard is in force.
    mDeviceN.reset();
}

bool LPdfDeviceNColorSpace::ConvertColorSpace(LPdfColorConverter* inConverter,
                                              SPdfContext* inContext) {
    TPdfElement<LPdfArray> theColorantNames;
    if (!PDF_ASSERT(mCSElem.getArray()->FetchArrayAt(1, theColorantNames),
                    "!( theCSArray->FetchArrayAt( 1, theColorantNames ) )"))
        return false;
    const int64_t count = GetCSComponentCount();
    // Two probe colours: real has 1 in the named channels and 0 in the None channels, full has 1
    // everywhere. For names Spot, None they are {1, 0} and {1, 1}.
    PdfDoubles real(size_t(std::max<int64_t>(0, count)), 0.0), full(real.size(), 1.0);
    bool hasNone = false;
    for (int64_t i = 0; i < count; ++i) {
        std::string theColorant;
        if (!PDF_ASSERT(theColorantNames->FetchNameAt(i, theColorant),
                        "!( theColorantNames->FetchNameAt( i, theColorant ) )"))
            return false;
        if (theColorant == "None")
            hasNone = true;
        else
            real[size_t(i)] = 1.0;
    }
    // If both probes give the same alternate colour, the None channel had no effect at full tint.
    // The comparison is exact, and a NaN in either result counts as a difference. This test runs
    // before the count limit, so it decides which error a space failing both reports.
    if (hasNone) {
        PdfDoubles realAlt, fullAlt;
        ConvertToBaseColor(real, realAlt);
        ConvertToBaseColor(full, fullAlt);
        if (!(realAlt == fullAlt)) {
            PDF_USER_ERROR("TSPDFErrDeviceNHiddenAlternate", kPdfErrDeviceNHidden);
            return false;
        }
    }
    // 32 components still pass; 33 are refused.
    if (count <= kMaxConvertedComponents)
        return LPdfSeparationColorSpace::ConvertColorSpace(inConverter, inContext);
    // The refusal is an exception where throwing is allowed, and otherwise a log entry and false,
    // so callers have to handle both.
    if (!IsThrowAllowed()) {
        UPdfDebugging::LogThrowNotAllowed("LPdfDeviceNColorSpace::ConvertColorSpace", __FILE__,
                                          __LINE__);
        return false;
    }
    const ustring format = ustring_load("TSPDFErrDeviceNTooManyComponents", "Folmarin");
    throw LPdfException(ustring(),
                        ustring::format(format.c_str(), int(count), int(kMaxConvertedComponents)),
                        kPdfErrDeviceNTooMany);
}
