// LPdfColorSpace: factory, initialisation, names, descriptions and views.
// The colour-value tests and sample conversions are in
// LPdfColorSpaceValues.cpp.
#include "Resource/Color/Color_Space/LPdfColorSpace.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfElement.h"
#include "Element/LPdfSimpleElement.h"
#include "Element/StPdfKeepLoaded.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Color/Color_Space/LPdfDeviceNColorSpace.h"
#include "Resource/Color/Color_Space/LPdfICCBasedColorSpace.h"
#include "Resource/Color/Color_Space/LPdfIndexedColorSpace.h"
#include "Resource/Color/Color_Space/LPdfLabColorSpace.h"
#include "Resource/Color/Color_Space/LPdfPatternColorSpace.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"
#include "Resource/Resources/LPdfResources.h"

const char* PdfColorFamilyName(PdfColorFamily inFamily) {
    switch (inFamily) {
    case kColorSpace_DeviceGray:
        return "DeviceGray";
    case kColorSpace_CalGray:
        return "CalGray";
    case kColorSpace_DeviceRGB:
        return "DeviceRGB";
    case kColorSpace_CalRGB:
        return "CalRGB";
    case kColorSpace_DeviceCMYK:
        return "DeviceCMYK";
    case kColorSpace_Lab:
        return "Lab";
    case kColorSpace_ICCBased:
        return "ICCBased";
    case kColorSpace_Separation:
        return "Separation";
    case kColorSpace_DeviceN:
        return "DeviceN";
    case kColorSpace_Indexed:
        return "Indexed";
    case kColorSpace_Pattern:
        return "Pattern";
    default:
        return "Unknown";
    }
}

namespace {

// Stack of the elements whose spaces are under construction, shared by nested NewColorSpace calls.
// It is per thread, so two threads building the same element do not look like a cycle to each
// other.
std::vector<const void*>& SpacesBeingBuilt() {
    thread_local std::vector<const void*> sBuilding;
    return sBuilding;
}

// Constructs the object directly, without the build guard: a device space has no base to follow,
// so it cannot recurse. The document is needed to create the name element.
std::shared_ptr<LPdfColorSpace> NewDeviceSpace(LPdfPDFDoc* inDoc, const char* inName) {
    if (!PDF_ASSERT_NOT_NULL(inDoc, "( inDoc ) == NULL"))
        return nullptr;
    StPdfElement name(LPdfSimpleElement::NewName(inDoc, inName));
    return std::make_shared<LPdfColorSpace>(name);
}

} // namespace

// A constructor cannot return failure, so the result is kept for the factory's Usable step.
// Subclass constructors run after this, with family, count and base already read.
LPdfColorSpace::LPdfColorSpace(const StPdfElement& inElement) : mCSElem(inElement) {
    mUsable = InitColorSpace();
}

LPdfColorSpace::~LPdfColorSpace() {
    // Destructors must not let exceptions out, so throwing is refused while the members are
    // released. The resets are explicit because members would otherwise be destroyed after the
    // body, when this guard is already gone.
    StPdfThrowRefused refuse;
    mCSElem.Reset();
    mBaseAltColorSpace.reset();
}

std::shared_ptr<LPdfColorSpace> LPdfColorSpace::NewColorSpace(const StPdfElement& inElement) {
    StPdfElement element;
    if (!inElement.IsEmpty() && !inElement.Resolve(element)) {
        UPdfDebugging::ThrowFmtMsg("Color space object is missing");
        return nullptr;
    }
    if (element.IsEmpty())
        return nullptr;
    // Keyed by the resolved element, so an object reached again through another reference is still
    // recognised. For an Indexed space whose base points back to the same array, the inner call
    // meets the element already on the stack. The guard must outlive the construction below, since
    // InitColorSpace builds the base from inside the constructor.
    StPdfBuildGuard guard(SpacesBeingBuilt(), element.get(), kMaxNesting,
                          "Color space refers to itself", "Color spaces are nested too deeply");
    if (!guard.Entered())
        return nullptr;
    switch (UPdfColorSpaceUtils::GetFamilyFromElement(element)) {
    // An unrecognised family still gets a plain object, with kColorSpace_Unknown as its type; it
    // is not treated as a failure.
    case kColorSpace_Unknown:
    case kColorSpace_DeviceGray:
    case kColorSpace_CalGray:
    case kColorSpace_DeviceRGB:
    case kColorSpace_CalRGB:
    case kColorSpace_DeviceCMYK:
        return Usable(std::make_shared<LPdfColorSpace>(element));
    case kColorSpace_Lab:
        return Usable(std::make_shared<LPdfLabColorSpace>(element));
    case kColorSpace_ICCBased:
        return Usable(std::make_shared<LPdfICCBasedColorSpace>(element));
    case kColorSpace_Separation:
        return Usable(std::make_shared<LPdfSeparationColorSpace>(element));
    case kColorSpace_Indexed:
        return Usable(std::make_shared<LPdfIndexedColorSpace>(element));
    case kColorSpace_Pattern:
        return Usable(std::make_shared<LPdfPatternColorSpace>(element));
    case kColorSpace_DeviceN: {
        auto deviceN = std::make_shared<LPdfDeviceNColorSpace>(element);
        // Checked before the next question, because IsCMYKDeviceN should be asked only of a
        // completely read object. The wrapper then takes the finished DeviceN object rather than
        // the element.
        if (!deviceN->IsUsable())
            return nullptr;
        if (deviceN->IsCMYKDeviceN())
            return std::make_shared<LPdfCMYKDeviceNColorSpace>(deviceN);
        return deviceN;
    }
    default:
        return nullptr;
    }
}

std::shared_ptr<LPdfColorSpace> LPdfColorSpace::NewDeviceGray(LPdfPDFDoc* inDoc) {
    return NewDeviceSpace(inDoc, "DeviceGray");
}

std::shared_ptr<LPdfColorSpace> LPdfColorSpace::NewDeviceRGB(LPdfPDFDoc* inDoc) {
    return NewDeviceSpace(inDoc, "DeviceRGB");
}

std::shared_ptr<LPdfColorSpace> LPdfColorSpace::NewDeviceCMYK(LPdfPDFDoc* inDoc) {
    if (!PDF_ASSERT_NOT_NULL(inDoc, "( inDoc ) == NULL"))
        return nullptr;
    // Unlike the gray and RGB versions this goes through the factory, so the result also passes
    // the guard and the usability test and can be empty for those reasons.
    return NewColorSpace(StPdfElement(LPdfSimpleElement::NewName(inDoc, "DeviceCMYK")));
}

LPdfPDFDoc* LPdfColorSpace::GetDoc() const {
    return mCSElem.IsEmpty() ? nullptr : mCSElem->GetDoc<LPdfPDFDoc>();
}

bool LPdfColorSpace::IsConvertedAlready() const {
    if (mCSElem.IsEmpty())
        return false;
    const LPdfObject* holder = mCSElem->GetHolder();
    return mCSElem->IsModified() || (holder != nullptr && holder->IsModified());
}

// Runs inside the constructor, so overrides in subclasses are not reached from here. The family is
// read first because the component count and the place of the base both depend on it. False marks
// the object unusable.
bool LPdfColorSpace::InitColorSpace() {
    if (mCSElem.IsEmpty())
        return false;
    // Holds the element loaded while its parts are read one after another.
    StPdfKeepLoaded keep(mCSElem.get());
    mFamily = UPdfColorSpaceUtils::GetFamilyFromElement(mCSElem);
    mComponentCount = UPdfColorSpaceUtils::GetColorCompCount(mFamily, mCSElem);
    // A family written as an array, named alone (an inline image's /CS /I):
    // nothing to read its parts from.
    const bool needsArray = mFamily == kColorSpace_ICCBased || mFamily == kColorSpace_Separation ||
                            mFamily == kColorSpace_DeviceN || mFamily == kColorSpace_Indexed ||
                            (mFamily == kColorSpace_Pattern && mComponentCount > 0);
    if (needsArray && !PDF_ASSERT(mCSElem.isArray(), "!( mCSElem.isArray() )"))
        return false;
    StPdfElement altSpace;
    switch (mFamily) {
    case kColorSpace_ICCBased: {
        TPdfElement<LPdfDict> iccDict;
        if (!PDF_ASSERT(mCSElem.getArray()->FetchStreamAt(1, iccDict),
                        "!( mCSElem.getArray()->FetchStreamAt( 1, iccDict ) )"))
            return false;
        // Alternate is optional in an ICC profile stream, so a missing one is derived from the
        // component count: 3 gives DeviceRGB. A count such as 2 has no device match and fails. The
        // name made here serves only this object and is not stored in the stream dictionary.
        if (!iccDict->FetchElementWithKey("Alternate", altSpace, false)) {
            const char* name = mComponentCount == 1   ? "DeviceGray"
                               : mComponentCount == 3 ? "DeviceRGB"
                               : mComponentCount == 4 ? "DeviceCMYK"
                                                      : nullptr;
            if (name == nullptr) {
                UPdfDebugging::ThrowFmtMsg("Can not determine alternate ICCBased color space");
                return false;
            }
            altSpace = StPdfElement(LPdfSimpleElement::NewName(mCSElem->GetDocServices(), name));
        }
        break;
    }
    // The array is family, colorant name or names, alternate, tint transform, so the alternate is
    // at index 2.
    case kColorSpace_Separation:
    case kColorSpace_DeviceN:
        if (!PDF_ASSERT(mCSElem.getArray()->FetchElementAt(2, altSpace, false),
                        "!( mCSElem.getArray()->FetchElementAt( 2, altSpace, false ) )"))
            return false;
        break;
    // The array is family, base, highest index, lookup table, so the base is at index 1.
    case kColorSpace_Indexed:
        if (!PDF_ASSERT(mCSElem.getArray()->FetchElementAt(1, altSpace, false),
                        "!( mCSElem.getArray()->FetchElementAt( 1, altSpace, false ) )"))
            return false;
        break;
    case kColorSpace_Pattern:
        if (mComponentCount > 0)
            mCSElem.getArray()->FetchElementAt(1, altSpace, false);
        break;
    default:
        break;
    }
    // Families that rest on nothing end here and are usable with an empty mBaseAltColorSpace,
    // which stops the recursive queries below.
    if (altSpace.IsEmpty())
        return true;
    // The manager is preferred so that spaces naming the same indirect base can share one object.
    // Without a manager the base is built for this space alone. A base that cannot be built makes
    // this space unusable too.
    LPdfPDFDoc* doc = GetDoc();
    if (doc != nullptr && doc->GetColorSpaceManager() != nullptr)
        mBaseAltColorSpace = doc->GetColorSpaceManager()->FetchColorSpace(altSpace);
    else
        mBaseAltColorSpace = NewColorSpace(altSpace);
    return PDF_ASSERT_NOT_NULL(mBaseAltColorSpace.get(), "( mBaseAltColorSpace.get() ) == NULL");
}

// Follows the chain down to the space that has no base and answers its family: an Indexed space
// over a Separation with a DeviceCMYK alternate gives DeviceCMYK.
PdfColorFamily LPdfColorSpace::GetBaseCSType() const {
    return mBaseAltColorSpace ? mBaseAltColorSpace->GetBaseCSType() : mFamily;
}

// Counts at the end of the chain, not here: for a Separation over DeviceCMYK this version gives 4,
// while GetCSComponentCount gives the tint count of 1.
int64_t LPdfColorSpace::GetNumComponents() const {
    return mBaseAltColorSpace ? mBaseAltColorSpace->GetNumComponents() : mComponentCount;
}

// The largest count anywhere in the chain, enough for a colour at each stage of conversion.
// Indexed (1) over Separation (1) over DeviceCMYK (4) gives 4. The flag is only passed on here.
int64_t LPdfColorSpace::GetMaxComponentCount(bool inWithAlternate) const {
    int64_t count = mComponentCount;
    if (mBaseAltColorSpace)
        count = std::max(count, mBaseAltColorSpace->GetMaxComponentCount(inWithAlternate));
    return count;
}

// Same maximum, in samples: 100 pixels of a Separation over DeviceCMYK need max(100, 400) = 400.
int64_t LPdfColorSpace::GetMaxSampleCount(int64_t inCount, bool inWithAlternate) const {
    int64_t count = inCount * mComponentCount;
    if (mBaseAltColorSpace)
        count = std::max(count, mBaseAltColorSpace->GetMaxSampleCount(inCount, inWithAlternate));
    return count;
}

// Only replaces: a space that has no base or alternate yet is refused. The element is changed
// first and the object last, so that both name the same space afterwards.
void LPdfColorSpace::SetBaseAltColorSpace(const std::shared_ptr<LPdfColorSpace>& inColorSpace) {
    if (!PDF_ASSERT_NOT_NULL(mBaseAltColorSpace.get(), "( mBaseAltColorSpace.get() ) == NULL"))
        return;
    if (!PDF_ASSERT_NOT_NULL(inColorSpace.get(), "( inColorSpace.get() ) == NULL"))
        return;
    StPdfElement newElem = inColorSpace->GetCSElem();
    StPdfElement resolved;
    if (!newElem.Resolve(resolved) || resolved.IsEmpty())
        return;
    // An indirect space can be referred to from many places, so its reference is enough. A direct
    // one belongs to its present holder and has to be cloned for this one.
    const SPdfObjRef ref = resolved->GetObjectRef();
    LPdfElement* clone = nullptr;
    if (!ref.IsValid())
        clone =
            resolved->NewClone(mCSElem->GetDocServices(), mCSElem->GetHolder(), nullptr, nullptr);
    switch (mFamily) {
    case kColorSpace_ICCBased: {
        TPdfElement<LPdfDict> iccDict;
        if (!PDF_ASSERT(mCSElem.getArray()->FetchStreamAt(1, iccDict),
                        "!( mCSElem.getArray()->FetchStreamAt( 1, iccDict ) )")) {
            // Until the dictionary or array takes the clone it is owned here, so each early exit
            // has to delete it. It is null when a reference is used, which delete accepts.
            delete clone;
            return;
        }
        if (ref.IsValid())
            iccDict->SetRefWithKey("Alternate", ref);
        else
            iccDict->AssignElementWithKey("Alternate", clone);
        break;
    }
    case kColorSpace_Separation:
    case kColorSpace_DeviceN:
    case kColorSpace_Indexed:
    case kColorSpace_Pattern: {
        const int64_t index =
            (mFamily == kColorSpace_Separation || mFamily == kColorSpace_DeviceN) ? 2 : 1;
        TPdfElement<LPdfArray> array = mCSElem.getArray();
        if (ref.IsValid()) {
            array->SetRefAt(index, ref);
        } else {
            // Removing and inserting at the same index keeps the other parts in place. In a
            // Separation array the tint transform moves from 3 to 2, then back to 3.
            array->RemoveAt(index, 1);
            array->InsertAt(index, clone);
        }
        break;
    }
    default:
        delete clone;
        return;
    }
    // With a reference the caller's object already describes the new base and is shared. With a
    // clone a new object is built, because the caller's still wraps the original element.
    mBaseAltColorSpace = ref.IsValid() ? inColorSpace : NewColorSpace(StPdfElement(clone));
}

// The device family may lie deeper in the chain, so a Separation over DeviceCMYK answers for
// DefaultCMYK. Null resources, or resources without a ColorSpace dictionary, mean no override.
bool LPdfColorSpace::HasDefaultColorSpaceIn(const LPdfResources* inResources) const {
    PdfColorFamily family = 0;
    if (inResources == nullptr || !GetDeviceCSType(family))
        return false;
    TPdfElement<LPdfDict> resources = inResources->GetPdfElementHandle();
    TPdfElement<LPdfDict> colorSpaces;
    if (resources.IsEmpty() || !resources->FetchDictWithKey("ColorSpace", colorSpaces))
        return false;
    // The key is picked by the colour model at the end of the chain, since each device model has
    // its own Default entry.
    switch (PdfColorModel(GetBaseCSType())) {
    case kColorModelGray:
        return colorSpaces->HasKey("DefaultGray");
    case kColorModelRGB:
        return colorSpaces->HasKey("DefaultRGB");
    case kColorModelCMYK:
        return colorSpaces->HasKey("DefaultCMYK");
    default:
        return false;
    }
}

// This and the similar getters below pass the question down the chain, so an Indexed space can
// yield the view of its base. The report comes from the last space, once nothing further down can
// answer.
std::shared_ptr<LPdfICCBasedColorSpace> LPdfColorSpace::GetICCBasedColorSpace() {
    if (mBaseAltColorSpace)
        return mBaseAltColorSpace->GetICCBasedColorSpace();
    UPdfDebugging::ThrowFmtMsg("This is not an ICCBased Color Space");
    return nullptr;
}

// The quiet form: an empty result means there is no such view in the chain.
// GetSeparationColorSpace calls this and adds the report.
std::shared_ptr<LPdfSeparationColorSpace> LPdfColorSpace::FetchSeparationColorSpace() {
    return mBaseAltColorSpace ? mBaseAltColorSpace->FetchSeparationColorSpace() : nullptr;
}

std::shared_ptr<LPdfSeparationColorSpace> LPdfColorSpace::GetSeparationColorSpace() {
    std::shared_ptr<LPdfSeparationColorSpace> view = FetchSeparationColorSpace();
    if (!view)
        UPdfDebugging::ThrowFmtMsg("This is not a Separation Color Space");
    return view;
}

std::shared_ptr<LPdfDeviceNColorSpace> LPdfColorSpace::GetDeviceNColorSpace() {
    if (mBaseAltColorSpace)
        return mBaseAltColorSpace->GetDeviceNColorSpace();
    UPdfDebugging::ThrowFmtMsg("This is not a DeviceN Color Space");
    return nullptr;
}

std::shared_ptr<LPdfIndexedColorSpace> LPdfColorSpace::GetIndexedColorSpace() {
    if (mBaseAltColorSpace)
        return mBaseAltColorSpace->GetIndexedColorSpace();
    UPdfDebugging::ThrowFmtMsg("This is not an Indexed Color Space");
    return nullptr;
}

std::shared_ptr<LPdfPatternColorSpace> LPdfColorSpace::GetPatternColorSpace() {
    if (mBaseAltColorSpace)
        return mBaseAltColorSpace->GetPatternColorSpace();
    UPdfDebugging::ThrowFmtMsg("This is not an Pattern Color Space");
    return nullptr;
}

std::shared_ptr<LPdfLabColorSpace> LPdfColorSpace::GetLabColorSpace() {
    if (mBaseAltColorSpace)
        return mBaseAltColorSpace->GetLabColorSpace();
    UPdfDebugging::ThrowFmtMsg("This is not a Lab Color Space");
    return nullptr;
}

// The same device name can mean different colours under different resources, so the bare name
// would not do as a cache key. DeviceRGB stays "DeviceRGB" without a DefaultRGB entry and
// otherwise gains the dictionary's path.
std::string LPdfColorSpace::GetCSKey(const LPdfResources* inResources) const {
    std::string key = GetCSName();
    if (!HasDefaultColorSpaceIn(inResources))
        return key;
    TPdfElement<LPdfDict> colorSpaces;
    // The check above has already found this dictionary, so neither the resources nor the fetch is
    // tested again.
    inResources->GetPdfElementHandle()->FetchDictWithKey("ColorSpace", colorSpaces);
    ustring path;
    colorSpaces->GetDescription(path);
    return key + "%" + std::string(path.view());
}

// A name stands for itself; other elements are identified by their description, so two arrays with
// equal contents are not compared here. An empty element gives an empty string.
std::string LPdfColorSpace::GetCSName() const {
    if (mCSElem.IsEmpty())
        return std::string();
    if (mCSElem.isName())
        return mCSElem.getName();
    ustring path;
    mCSElem->GetDescription(path);
    return std::string(path.view());
}

std::string LPdfColorSpace::GetCSLabel() const {
    return GetCSName();
}

std::string LPdfColorSpace::GetFamilyName() const {
    return PdfColorFamilyName(mFamily);
}

namespace {

// The suffix brings its own leading space so that callers can simply append it. Bases outside the
// three models, such as Lab, add nothing.
const char* ModelSuffix(PdfColorFamily inBase) {
    switch (inBase) {
    case kColorSpace_DeviceGray:
    case kColorSpace_CalGray:
        return " Grayscale";
    case kColorSpace_DeviceRGB:
    case kColorSpace_CalRGB:
        return " RGB";
    case kColorSpace_DeviceCMYK:
        return " CMYK";
    default:
        return "";
    }
}

const char* AlternateSuffix(PdfColorFamily inBase) {
    switch (inBase) {
    case kColorSpace_DeviceGray:
    case kColorSpace_CalGray:
        return " With Grayscale Alternate";
    case kColorSpace_DeviceRGB:
    case kColorSpace_CalRGB:
        return " With RGB Alternate";
    case kColorSpace_DeviceCMYK:
        return " With CMYK Alternate";
    default:
        return "";
    }
}

} // namespace

// The wording combines the space's own family with the family at the end of the chain: a
// Separation over DeviceCMYK reads "Spot With CMYK Alternate".
std::string LPdfColorSpace::GetDescription(bool inWithArticle) const {
    std::string text;
    const PdfColorFamily base = GetBaseCSType();
    switch (mFamily) {
    case kColorSpace_DeviceGray:
        text = "Device Grayscale";
        break;
    case kColorSpace_CalGray:
        text = "Calibrated Grayscale";
        break;
    case kColorSpace_DeviceRGB:
        text = "Device RGB";
        break;
    case kColorSpace_CalRGB:
        text = "Calibrated RGB";
        break;
    case kColorSpace_DeviceCMYK:
        text = "Device CMYK";
        break;
    case kColorSpace_Lab:
        text = "Lab";
        break;
    case kColorSpace_ICCBased:
        text = std::string("ICCBased") + ModelSuffix(base);
        break;
    case kColorSpace_Indexed:
        text = std::string("Indexed") + ModelSuffix(base);
        break;
    case kColorSpace_Pattern:
        text = std::string("Pattern") + ModelSuffix(base);
        break;
    case kColorSpace_Separation:
        text = std::string("Spot") + AlternateSuffix(base);
        break;
    case kColorSpace_DeviceN: {
        int64_t colorants = mComponentCount;
        // The colorant count is preferred when the object offers the Separation interface;
        // otherwise the component count stands in.
        if (auto* separation = dynamic_cast<const LPdfSeparationColorSpace*>(this))
            colorants = separation->GetColorantCount();
        // Index 0 is the fallback and 1 to 4 match the colorant count: 2 gives "Duotone", while 0
        // or 5 gives "Multitone".
        const char* kinds[] = {"Multitone", "Monotone", "Duotone", "Tritone", "Quadtone"};
        text = std::string(colorants >= 1 && colorants <= 4 ? kinds[colorants] : kinds[0]) +
               AlternateSuffix(base);
        break;
    }
    default:
        text = "Unknown";
        break;
    }
    if (inWithArticle && !text.empty()) {
        // The first letter alone decides the article: "An ICCBased RGB", but "A Device RGB".
        const char c = text[0];
        const bool vowel = c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
        text = (vowel ? "An " : "A ") + text;
    }
    return text;
}

bool LPdfColorSpace::ConvertColorSpace(LPdfColorConverter* /*inConverter*/,
                                       SPdfContext* /*inContext*/) {
    return false;
}

// The source element stays as it is and the new base goes into a clone. With an empty
// inNewBaseAlt, or a space without a base, the result is a plain clone.
bool LPdfColorSpace::CreateConvertedColorSpaceElement(
    const std::shared_ptr<LPdfColorSpace>& inNewBaseAlt, StPdfElement& outElement) {
    outElement.Reset();
    StPdfElement source;
    if (!mCSElem.Resolve(source) || source.IsEmpty())
        return false;
    LPdfPDFDoc* doc = GetDoc();
    if (doc == nullptr)
        return false;
    // An indirect source is cloned through the document. A direct one is cloned without a holder,
    // and the caller decides where it goes; LPdfSpecialColorManager turns it into an object of its
    // own.
    if (source->GetObjectRef().IsValid()) {
        if (!PDF_ASSERT(
                doc->CreateNewClone(source, outElement, 0, nullptr),
                "!( mCSElem->GetDoc()->CreateNewClone( theCSElem, theNewColorSpaceElem ) )"))
            return false;
    } else {
        outElement = StPdfElement(source->NewClone(doc, nullptr, nullptr, nullptr));
    }
    if (mBaseAltColorSpace && inNewBaseAlt && !outElement.IsEmpty()) {
        // This object exists only to reuse SetBaseAltColorSpace, which knows where each family
        // keeps its base. It wraps the clone, so the edit remains in outElement after the object
        // is dropped.
        std::shared_ptr<LPdfColorSpace> temporary = NewColorSpace(outElement);
        if (temporary)
            temporary->SetBaseAltColorSpace(inNewBaseAlt);
    }
    return !outElement.IsEmpty();
}

// Answers the first device family met on the way down the chain. When there is none, outFamily is
// left untouched, so callers must test the result before using it.
bool LPdfColorSpace::GetDeviceCSType(PdfColorFamily& outFamily) const {
    if (PdfIsDeviceFamily(mFamily)) {
        outFamily = mFamily;
        return true;
    }
    return mBaseAltColorSpace ? mBaseAltColorSpace->GetDeviceCSType(outFamily) : false;
}
