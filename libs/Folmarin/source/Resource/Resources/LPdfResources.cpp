// LPdfResources: loading, lookups and additions.
#include "Resource/Resources/LPdfResources.h"

#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfSimpleElement.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <vector>

namespace {

// The object that holds the items of a container: its holder, or the
// container itself when it is an indirect object of its own.
LPdfObject* ItemHolderOf(LPdfObject* inContainer) {
    return inContainer->GetHolder() != nullptr ? inContainer->GetHolder() : inContainer;
}

// The numbers of an indirect element (a reference, or the object itself).
SPdfObjRef RefOf(const StPdfElement& inElement) {
    // The cases run from the most direct to the least: a reference itself, an element that
    // remembers the reference it was reached through, then the object's own numbers. Callers test
    // the result with IsValid() to tell an indirect element from a direct one.
    if (inElement.IsEmpty())
        return SPdfObjRef();
    if (inElement.isRef())
        return inElement.getRef();
    if (inElement.GetReference() != nullptr)
        return StPdfElement(inElement.GetReference()).getRef();
    return inElement->GetObjectRef();
}

// The keys of a dictionary in byte order.
std::vector<std::string> SortedKeys(const LPdfDict& inDict) {
    std::vector<std::string> keys;
    for (int64_t i = 0; i < inDict.GetCount(); ++i) {
        const ustring key = inDict.KeyAt(i);
        // Built with its length, so a key that holds a zero byte is not cut short.
        keys.emplace_back(key.c_str(), key.size());
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The bit for a default colour space, or 0 for any other name. Callers can therefore set or clear
// the result without asking whether the name is one of the three. HasDefaultColorSpace tests the
// same bits.
uint32_t DefaultFlagOf(const std::string& inName) {
    if (inName == "DefaultGray")
        return uint32_t(PdfColorModel(kColorSpace_DeviceGray));
    if (inName == "DefaultRGB")
        return uint32_t(PdfColorModel(kColorSpace_DeviceRGB));
    if (inName == "DefaultCMYK")
        return uint32_t(PdfColorModel(kColorSpace_DeviceCMYK));
    return 0;
}

} // namespace

std::shared_ptr<LPdfResources>
LPdfResources::NewResources(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& inResourceDict,
                            const TPdfElement<LPdfDict>& inOwner) {
    return std::make_shared<LPdfResources>(inDoc, inResourceDict, inOwner);
}

// Either dictionary may be empty. The owner matters only when GetResourceDict has to make a
// missing resource dictionary and needs a place for it.
LPdfResources::LPdfResources(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& inResourceDict,
                             const TPdfElement<LPdfDict>& inOwner)
    : mDoc(inDoc), mResourceDict(inResourceDict), mOwner(inOwner) {
    InitResources();
}

LPdfResources::~LPdfResources() {
    // The spaces, fonts and handles are let go one by one in the body, so that it happens while
    // refuse is in scope.
    StPdfThrowRefused refuse;
    mColorSpaces.clear();
    // The keys are bare addresses of spaces that may be gone by now. Clearing the map does not
    // follow them.
    mSpaceNames.clear();
    mFonts.clear();
    mDeviceGray.reset();
    mDeviceRGB.reset();
    mDeviceCMYK.reset();
    mResourceDict.Reset();
    mOwner.Reset();
}

uint32_t LPdfResources::GetProcSets() const {
    // Read when asked for, not with the resources: the procedure sets are
    // obsolete and read by nothing that draws, and resources are made for
    // every form drawn with them.
    uint32_t sets = 0;
    StPdfElement procSet;
    // No dictionary, no entry or an entry that is no array all give an empty set.
    if (mResourceDict.IsEmpty() || !mResourceDict->FetchElementWithKey("ProcSet", procSet, true) ||
        !procSet.isArray())
        return sets;
    TPdfElement<LPdfArray> procSets = procSet.getArray();
    for (int64_t i = 0; i < procSets->GetCount(); ++i) {
        // An item that is no name is reported, not fatal to the page or
        // form that holds the resources.
        std::string name;
        if (!procSets->FetchNameAt(i, name)) {
            TS_LOG_WARN("LPdfResources::GetProcSets")
                << "!( procSetArray->FetchNameAt( i, procSetName ) )";
            continue;
        }
        // Names join as bits, so a repeated one changes nothing and an unknown one is passed over.
        // An array of PDF and Text gives kProcSetPDF | kProcSetText.
        if (name == "PDF")
            sets |= kProcSetPDF;
        else if (name == "Text")
            sets |= kProcSetText;
        else if (name == "ImageB")
            sets |= kProcSetImageB;
        else if (name == "ImageC")
            sets |= kProcSetImageC;
        else if (name == "ImageI")
            sets |= kProcSetImageI;
    }
    return sets;
}

void LPdfResources::InitResources() {
    // Without a resource dictionary the category handles stay empty and the loops below are
    // skipped. The three device spaces are made all the same, so lookups by device name still
    // work.
    if (!mResourceDict.IsEmpty()) {
        // A category entry of another kind is passed over: the dictionary
        // answers nothing for it, as if it were absent.
        mResourceDict->FetchDictWithKey("ColorSpace", mColorSpaceDict);
        mResourceDict->FetchDictWithKey("ExtGState", mExtGStateDict);
        mResourceDict->FetchDictWithKey("Font", mFontDict);
        mResourceDict->FetchDictWithKey("Pattern", mPatternDict);
        mResourceDict->FetchDictWithKey("Properties", mPropertiesDict);
        mResourceDict->FetchDictWithKey("Shading", mShadingDict);
        mResourceDict->FetchDictWithKey("XObject", mXObjectDict);
    }

    // Cleared first, because StoreColorSpace only adds bits.
    mDefaultFlags = 0;
    if (!mColorSpaceDict.IsEmpty()) {
        for (const std::string& name : SortedKeys(*mColorSpaceDict)) {
            StPdfElement entry;
            // Fetched as it stands, so that a reference is still seen as one: AddColorSpaceToMap
            // sends references to the document's manager and builds only direct entries itself.
            if (!mColorSpaceDict->FetchElementWithKey(name, entry, false))
                continue;
            // One damaged colour space must not make the whole resource
            // dictionary (and the page or form holding it) unreadable: it
            // is kept as an entry without a space.
            try {
                AddColorSpaceToMap(name, entry);
            } catch (const LPdfException& e) {
                TS_LOG_WARN("LPdfResources::InitResources")
                    << "colour space " << name << " cannot be read: " << e.what();
                // The empty entry keeps the name taken. If a damaged space is called RGB,
                // FetchColorSpace answers false for it instead of falling back to DeviceRGB.
                StoreColorSpace(name, nullptr);
            }
        }
    }

    mDeviceGray = LPdfColorSpace::NewDeviceGray(mDoc);
    mDeviceRGB = LPdfColorSpace::NewDeviceRGB(mDoc);
    mDeviceCMYK = LPdfColorSpace::NewDeviceCMYK(mDoc);

    if (!mFontDict.IsEmpty()) {
        for (const std::string& name : SortedKeys(*mFontDict)) {
            StPdfElement entry;
            // Only the entry is kept. The font itself is made when FetchFont asks for it, so a
            // font that is not used costs nothing here.
            if (mFontDict->FetchElementWithKey(name, entry, false))
                AddFontToMap(name, entry);
        }
    }
}

// ---- colour spaces ------------------------------------------------------------------

void LPdfResources::StoreColorSpace(const std::string& inName,
                                    std::shared_ptr<LPdfColorSpace> inSpace) {
    // The bit is set for an entry without a space too. HasDefaultColorSpace then answers true
    // while FetchDefaultColorSpace gives false.
    mDefaultFlags |= DefaultFlagOf(inName);
    std::shared_ptr<LPdfColorSpace>& slot = mColorSpaces[inName];
    // The old space's name must go while the old space is still alive. mSpaceNames is keyed by
    // address, and a later space at the same address would otherwise be found under this name.
    if (slot)
        ForgetSpaceName(inName, slot.get());
    slot = std::move(inSpace);
    if (slot) {
        // The first name in order names a space kept under several.
        auto [named, added] = mSpaceNames.emplace(slot.get(), inName);
        // A space stored under Cs2 and then Cs1 is named Cs1, whichever came first.
        if (!added && inName < named->second)
            named->second = inName;
    }
}

void LPdfResources::AddColorSpaceToMap(const std::string& inName, const SPdfObjRef& inRef) {
    std::shared_ptr<LPdfColorSpace> space;
    // Indirect spaces come from the document's manager rather than being built here. A missing
    // document or manager ends in the same null as a space that cannot be made, and is reported
    // below before the name is stored.
    if (mDoc != nullptr && mDoc->GetColorSpaceManager() != nullptr)
        space = mDoc->GetColorSpaceManager()->FetchCreateColorSpace(inRef);
    PDF_ASSERT_CODE(space != nullptr, kPdfErrNull, "( cSpace.get() ) == NULL");
    StoreColorSpace(inName, std::move(space));
}

void LPdfResources::AddColorSpaceToMap(const std::string& inName, const StPdfElement& inElement) {
    if (inElement.isRef()) {
        AddColorSpaceToMap(inName, inElement.getRef());
        return;
    }
    // A direct entry gets a space of its own, built from the element. An empty element is stored
    // as a name without a space.
    StoreColorSpace(inName,
                    inElement.IsEmpty() ? nullptr : LPdfColorSpace::NewColorSpace(inElement));
}

bool LPdfResources::FetchColorSpace(const std::string& inName,
                                    std::shared_ptr<LPdfColorSpace>& outSpace) {
    // The entries of the dictionary are asked first, so an entry called DeviceRGB or RGB wins over
    // the built-in space. The device names and their short forms come next, and Pattern last.
    outSpace.reset();
    auto found = mColorSpaces.find(inName);
    if (found != mColorSpaces.end()) {
        outSpace = found->second;
        // A name that is known but has no space ends the search here.
        return outSpace != nullptr;
    }
    if (inName == "DeviceGray" || inName == "G")
        outSpace = mDeviceGray;
    else if (inName == "DeviceRGB" || inName == "RGB")
        outSpace = mDeviceRGB;
    else if (inName == "DeviceCMYK" || inName == "CMYK")
        outSpace = mDeviceCMYK;
    else if (inName == "Pattern" && mDoc != nullptr)
        outSpace = LPdfColorSpace::NewColorSpace(
            StPdfElement(LPdfSimpleElement::NewName(mDoc, "Pattern")));
    return outSpace != nullptr;
}

// Maps each reference in the ColorSpace dictionary to its name, so that FetchColorSpaceByRef need
// not search all entries. Direct entries have no reference and are left out.
void LPdfResources::BuildRefIndex() {
    mSpaceNameByRef.clear();
    // The dictionary's address and its count are noted so that FetchColorSpaceByRef can tell
    // cheaply that the index belongs to another dictionary or to an earlier size of this one.
    mRefIndexDict = mColorSpaceDict.get();
    mRefIndexCount = mColorSpaceDict.IsEmpty() ? 0 : mColorSpaceDict->GetCount();
    mRefIndexValid = true;
    ++mRefIndexBuilds;
    for (int64_t i = 0; i < mRefIndexCount; ++i) {
        const ustring key = mColorSpaceDict->KeyAt(i);
        std::string name(key.c_str(), key.size());
        StPdfElement entry;
        if (!mColorSpaceDict->FetchElementWithKey(name, entry, false) || !entry.isRef())
            continue;
        auto [slot, added] = mSpaceNameByRef.emplace(entry.getRef(), name);
        // Two names for one object keep the smaller one, the same rule StoreColorSpace follows: if
        // Cs1 and Cs2 both refer to one object, it is found as Cs1. emplace copied name, so it can
        // still be compared and moved here.
        if (!added && name < slot->second)
            slot->second = std::move(name);
    }
}

// Asks the dictionary itself, not the index. This finds an entry that was replaced or renamed
// while the count stayed the same.
bool LPdfResources::EntryRefersTo(const std::string& inName, const SPdfObjRef& inRef) const {
    StPdfElement entry;
    return !mColorSpaceDict.IsEmpty() &&
           mColorSpaceDict->FetchElementWithKey(inName, entry, false) && entry.isRef() &&
           entry.getRef() == inRef;
}

bool LPdfResources::FetchColorSpaceByRef(const SPdfObjRef& inRef,
                                         std::shared_ptr<LPdfColorSpace>& outSpace) {
    outSpace.reset();
    if (mColorSpaceDict.IsEmpty())
        return false;
    // While the flag holds and neither dictionary nor count has changed, the index is used as it
    // is and a lookup costs no pass over the entries.
    if (!mRefIndexValid || mRefIndexDict != mColorSpaceDict.get() ||
        mRefIndexCount != mColorSpaceDict->GetCount())
        BuildRefIndex();
    auto found = mSpaceNameByRef.find(inRef);
    if (found != mSpaceNameByRef.end() && !EntryRefersTo(found->second, inRef)) {
        // The dictionary was changed behind this object's back.
        BuildRefIndex();
        found = mSpaceNameByRef.find(inRef);
    }
    if (found == mSpaceNameByRef.end())
        return false;
    // The index gives only the name. The space comes from mColorSpaces, so an entry stored without
    // a space answers false.
    return FetchColorSpace(found->second, outSpace);
}

bool LPdfResources::FetchColorSpaceName(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                        std::string& outName) const {
    outName.clear();
    if (!inSpace)
        return false;
    const StPdfElement element = inSpace->GetCSElem();
    // Only a direct name qualifies for the short way: such a device space can be named without any
    // entry in the dictionary. A device name held in an object of its own is looked up like other
    // spaces.
    if (element.isName() && element.GetReference() == nullptr &&
        !element->GetObjectRef().IsValid()) {
        const std::string& name = element.getName();
        if (name == "DeviceGray" || name == "DeviceRGB" || name == "DeviceCMYK") {
            outName = name;
            return true;
        }
    }
    // Looked up by address. A second space object with the same content is not found under the
    // first one's name.
    auto named = mSpaceNames.find(inSpace.get());
    if (named == mSpaceNames.end())
        return false;
    outName = named->second;
    return true;
}

// Drops the recorded name of inSpace when that name is inName. If the space is recorded under
// another name, that one still holds and nothing has to change.
void LPdfResources::ForgetSpaceName(const std::string& inName, const LPdfColorSpace* inSpace) {
    auto named = mSpaceNames.find(inSpace);
    if (named == mSpaceNames.end() || named->second != inName)
        return;
    mSpaceNames.erase(named);
    // Another name of the same space, when there is one, takes over.
    for (const auto& [name, space] : mColorSpaces)
        if (space.get() == inSpace && name != inName) {
            // inName is skipped above because StoreColorSpace calls this while the slot of inName
            // still holds the old space, and that slot is about to get a new one.
            mSpaceNames.emplace(inSpace, name);
            return;
        }
}

// The index follows the order of mColorSpaces, so adding or removing a space can shift the names
// behind it. Names stored without a space are counted too.
bool LPdfResources::FetchNthColorSpaceName(int64_t inIndex, std::string& outName) const {
    outName.clear();
    if (inIndex < 0 || inIndex >= int64_t(mColorSpaces.size()))
        return false;
    outName = std::next(mColorSpaces.begin(), inIndex)->first;
    return true;
}

bool LPdfResources::AddColorSpace(const SPdfObjRef& inRef,
                                  std::shared_ptr<LPdfColorSpace>& outSpace) {
    outSpace.reset();
    // An object that already has a usable entry keeps its name, so adding the same space twice
    // does not grow the dictionary.
    if (FetchColorSpaceByRef(inRef, outSpace))
        return true;
    TPdfElement<LPdfDict> spaces = GetColorSpaceDict();
    const std::string name = NextResourceName(*spaces, "Cs");
    spaces->SetRefWithKey(name, inRef);
    // The entry has just been written, so an index built earlier would not know it. The next
    // lookup by reference builds a new one.
    mRefIndexValid = false;
    AddColorSpaceToMap(name, inRef);
    return FetchColorSpace(name, outSpace);
}

bool LPdfResources::AddColorSpaceElement(const StPdfElement& inElement,
                                         std::shared_ptr<LPdfColorSpace>& outSpace) {
    outSpace.reset();
    if (inElement.IsEmpty())
        return false;
    const SPdfObjRef ref = RefOf(inElement);
    // An indirect element is entered as a reference, which lets AddColorSpace find an entry that
    // already exists. Only a direct element is cloned below.
    if (ref.IsValid())
        return AddColorSpace(ref, outSpace);
    TPdfElement<LPdfDict> spaces = GetColorSpaceDict();
    const std::string name = NextResourceName(*spaces, "Cs");
    // The clone is made for this document, with the dictionary as its container. The dictionary's
    // holder is passed too, or the dictionary itself when it is an indirect object of its own.
    LPdfElement* clone =
        inElement->NewClone(mDoc, ItemHolderOf(spaces.get()), spaces.get(), nullptr);
    spaces->AssignElementWithKey(name, clone);
    mRefIndexValid = false;
    // The space is built from the clone that now sits in the dictionary, not from the caller's
    // element.
    AddColorSpaceToMap(name, StPdfElement(clone));
    return FetchColorSpace(name, outSpace);
}

// Gives a name under which content can use inSpace, and adds an entry only when there is none yet.
bool LPdfResources::FetchAddColorSpaceName(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                           std::string& outName) {
    if (FetchColorSpaceName(inSpace, outName))
        return true;
    if (!inSpace)
        return false;
    std::shared_ptr<LPdfColorSpace> added;
    if (!AddColorSpaceElement(inSpace->GetCSElem(), added))
        return false;
    // Asks for the added space, not for inSpace. The two can be different objects, and the names
    // go by address.
    return FetchColorSpaceName(added, outName);
}

void LPdfResources::RemoveColorSpace(const std::string& inName) {
    // The dictionary decides: when it has no such key, the maps and flags stay as they are.
    if (mResourceDict.IsEmpty() || mColorSpaceDict.IsEmpty() || !mColorSpaceDict->RemoveKey(inName))
        return;
    mRefIndexValid = false;
    mDefaultFlags &= ~DefaultFlagOf(inName);
    auto found = mColorSpaces.find(inName);
    if (found == mColorSpaces.end())
        return;
    // A copy keeps the space alive once its entry has been erased. found is invalid from then on,
    // and ForgetSpaceName still needs the address to find another name for the space.
    const std::shared_ptr<LPdfColorSpace> space = found->second;
    mColorSpaces.erase(found);
    if (space)
        ForgetSpaceName(inName, space.get());
}

bool LPdfResources::HasDefaultColorSpace(PdfColorFamily inFamily) const {
    switch (inFamily) {
    case kColorSpace_DeviceGray:
    case kColorSpace_DeviceRGB:
    case kColorSpace_DeviceCMYK:
        // Tests the bit that DefaultFlagOf gives for the matching name. Families other than the
        // three device ones have no default space and answer false.
        return (mDefaultFlags & uint32_t(PdfColorModel(inFamily))) != 0;
    default:
        return false;
    }
}

bool LPdfResources::FetchDefaultColorSpace(PdfColorFamily inFamily,
                                           std::shared_ptr<LPdfColorSpace>& outSpace) {
    outSpace.reset();
    // Without this test each lookup would go to the map, even though many resources name no
    // default space. A set bit is no promise: the entry may be kept without a space.
    if (!HasDefaultColorSpace(inFamily))
        return false;
    switch (inFamily) {
    case kColorSpace_DeviceGray:
        return FetchColorSpace("DefaultGray", outSpace);
    case kColorSpace_DeviceRGB:
        return FetchColorSpace("DefaultRGB", outSpace);
    case kColorSpace_DeviceCMYK:
        return FetchColorSpace("DefaultCMYK", outSpace);
    default:
        TS_LOG_WARN("LPdfResources::FetchDefaultColorSpace") << "Illegal default colour space type";
        return false;
    }
}

// ---- fonts -------------------------------------------------------------------------

bool LPdfResources::FetchFont(const std::string& inName, std::shared_ptr<LPdfFont>& outFont) {
    outFont.reset();
    auto found = mFonts.find(inName);
    // A name stored with an empty element counts as absent.
    if (found == mFonts.end() || found->second.IsEmpty())
        return false;
    const StPdfElement& entry = found->second;
    // A reference goes through the document's font manager. A direct dictionary is handed to
    // NewFont at each call, as nothing made here is stored in mFonts.
    if (entry.isRef()) {
        if (mDoc != nullptr && mDoc->GetFontManager() != nullptr)
            outFont = mDoc->GetFontManager()->FetchCreateFont(entry.getRef());
        PDF_ASSERT_CODE(outFont != nullptr, kPdfErrNull, "( outFont.get() ) == NULL");
        return outFont != nullptr;
    }
    outFont = LPdfFont::NewFont(entry);
    return outFont != nullptr;
}

bool LPdfResources::FetchNthFontName(int64_t inIndex, std::string& outName) const {
    outName.clear();
    // Works like FetchNthColorSpaceName: the index follows the order of mFonts and is good only
    // until the map changes.
    if (inIndex < 0 || inIndex >= int64_t(mFonts.size()))
        return false;
    outName = std::next(mFonts.begin(), inIndex)->first;
    return true;
}

// Writes the font into the Font dictionary under a new name, as a reference when it is indirect
// and as a clone otherwise. mFonts is not touched here: it gets its entries from AddFontToMap.
bool LPdfResources::AddFontName(const StPdfElement& inFont, std::string& outName) {
    TPdfElement<LPdfDict> fonts = GetFontDict();
    outName = NextResourceName(*fonts, "F");
    const SPdfObjRef ref = RefOf(inFont);
    if (ref.IsValid())
        fonts->SetRefWithKey(outName, ref);
    else if (!inFont.IsEmpty())
        fonts->AssignElementWithKey(
            outName, inFont->NewClone(mDoc, ItemHolderOf(fonts.get()), fonts.get(), nullptr));
    return true;
}

void LPdfResources::AddFontToMap(const std::string& inName, const StPdfElement& inElement) {
    // An entry under the same name is replaced. Only the element is kept, so a broken font shows
    // up in FetchFont and not here.
    mFonts[inName] = inElement;
}

void LPdfResources::RemoveFont(const std::string& inName) {
    // As with colour spaces, the map is changed only after the dictionary has really lost the key.
    if (mResourceDict.IsEmpty() || mFontDict.IsEmpty() || !mFontDict->RemoveKey(inName))
        return;
    mFonts.erase(inName);
}

// ---- other categories ----------------------------------------------------------------

bool LPdfResources::FetchCategoryEntry(const TPdfElement<LPdfDict>& inCategory,
                                       const std::string& inName, bool inStreamToo,
                                       TPdfElement<LPdfDict>& outDict) const {
    // Reset first, so a failed lookup does not leave the caller with the result of an earlier one.
    outDict.Reset();
    if (inCategory.IsEmpty())
        return false;
    // XObjects, patterns and shadings are asked for with streams allowed. Graphics states and
    // property lists must be plain dictionaries.
    return inStreamToo ? inCategory->FetchDictOrStreamWithKey(inName, outDict)
                       : inCategory->FetchDictWithKey(inName, outDict);
}

bool LPdfResources::FetchXObject(const std::string& inName,
                                 TPdfElement<LPdfDict>& outXObject) const {
    return FetchCategoryEntry(mXObjectDict, inName, true, outXObject);
}

bool LPdfResources::FetchPattern(const std::string& inName,
                                 TPdfElement<LPdfDict>& outPattern) const {
    return FetchCategoryEntry(mPatternDict, inName, true, outPattern);
}

bool LPdfResources::FetchShading(const std::string& inName,
                                 TPdfElement<LPdfDict>& outShading) const {
    return FetchCategoryEntry(mShadingDict, inName, true, outShading);
}

bool LPdfResources::FetchExtGState(const std::string& inName,
                                   TPdfElement<LPdfDict>& outGState) const {
    return FetchCategoryEntry(mExtGStateDict, inName, false, outGState);
}

bool LPdfResources::FetchProperties(const std::string& inName,
                                    TPdfElement<LPdfDict>& outProperties) const {
    return FetchCategoryEntry(mPropertiesDict, inName, false, outProperties);
}

bool LPdfResources::AddExtGState(const std::string& inName, const SPdfObjRef& inRef) {
    // The caller picks the name, and the ExtGState dictionary is made when it is missing.
    GetExtGStateDictCreate()->SetRefWithKey(inName, inRef);
    return true;
}

// ---- get-or-create ----------------------------------------------------------------------

TPdfElement<LPdfDict> LPdfResources::GetResourceDict() {
    if (!mResourceDict.IsEmpty())
        return mResourceDict;
    // With no owner the new dictionary stands alone and is reached only through this object.
    if (mOwner.IsEmpty()) {
        mResourceDict = TPdfElement<LPdfDict>(new LPdfDict(mDoc));
        return mResourceDict;
    }
    auto* dict = new LPdfDict(mDoc, ItemHolderOf(mOwner.get()), mOwner.get());
    // Entered into the owner under Resources, so later additions become part of the page, form or
    // pattern that owns it.
    mOwner->AssignElementWithKey("Resources", dict);
    mResourceDict = TPdfElement<LPdfDict>(dict);
    return mResourceDict;
}

// ioHandle is one of the category members, so a dictionary found or made here is kept and the next
// call returns it at once. Making a category can also make the resource dictionary above it.
TPdfElement<LPdfDict> LPdfResources::GetCategoryDict(TPdfElement<LPdfDict>& ioHandle,
                                                     const char* inKey) {
    if (!ioHandle.IsEmpty())
        return ioHandle;
    TPdfElement<LPdfDict> resources = GetResourceDict();
    // An entry of another kind (or a reference to nothing) is replaced.
    if (resources->FetchDictWithKey(inKey, ioHandle))
        return ioHandle;
    auto* dict = new LPdfDict(mDoc, ItemHolderOf(resources.get()), resources.get());
    resources->AssignElementWithKey(inKey, dict);
    // Kept only after the dictionary has been entered under inKey, so the handle and the resource
    // dictionary speak of the same object.
    ioHandle = TPdfElement<LPdfDict>(dict);
    return ioHandle;
}

TPdfElement<LPdfDict> LPdfResources::GetColorSpaceDict() {
    // The caller may change the dictionary.
    mRefIndexValid = false;
    return GetCategoryDict(mColorSpaceDict, "ColorSpace");
}

TPdfElement<LPdfDict> LPdfResources::GetFontDict() {
    return GetCategoryDict(mFontDict, "Font");
}

TPdfElement<LPdfDict> LPdfResources::GetExtGStateDictCreate() {
    return GetCategoryDict(mExtGStateDict, "ExtGState");
}

std::string LPdfResources::NextResourceName(const LPdfDict& inDict, const char* inPrefix) {
    // The search goes on from the last name given, so that adding n
    // resources tries about n names rather than n^2 / 2.
    int64_t& next = mNextName[inPrefix];
    // A prefix not used before has 0 in mNextName, hence the lower limit of 1. With Cs1 and Cs2
    // taken, the first call tries both, returns Cs3 and notes 4.
    for (int64_t n = std::max<int64_t>(next, 1);; ++n) {
        std::string name = inPrefix + std::to_string(n);
        if (!inDict.HasKey(name)) {
            // The count only moves forward, so a name freed below it is not given out again by
            // this method.
            next = n + 1;
            return name;
        }
    }
}

// Starts from 1 at each call and remembers nothing, so it needs no object state and returns the
// lowest free number. With F1 and F3 taken it gives F2.
std::string LPdfResources::NewResourceName(const LPdfDict& inDict, const char* inPrefix) {
    // At most count + 1 candidates can be taken.
    for (int64_t n = 1;; ++n) {
        std::string name = inPrefix + std::to_string(n);
        if (!inDict.HasKey(name))
            return name;
    }
}
