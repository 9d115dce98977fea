// Resource census, split and filter.
#include "Gfx/Gfx_Core/UPdfGfxResourceUtils.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "IO/PdfDecodeCut.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Patterns/LPdfPattern.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/Shadings/LPdfShading.h"
#include "Resource/XObjects/LPdfImage.h"
#include "Resource/XObjects/LPdfXObject.h"
#include "utils/log/Logger.h"

#include <cctype>
#include <set>

namespace UPdfGfxResourceUtils {

namespace {

// Counts under which Default colour spaces (the environment) the pages' XObjects, patterns and
// shadings are used, splits those used under several into one copy per environment, and drops
// colour spaces from resource dictionaries. The census comes first: CollectDocumentResources fills
// it, and the cloning functions read from it which dictionaries to point at a copy. It remembers a
// dictionary by its description text, which is later turned back into the element. The filter
// needs no census and keeps its state in FilterWalk. Both walks stop nesting at this depth.
constexpr int kMaxDepth = 32;

// The census maps are keyed by reference, so a negative number in either half rules an object out
// as a key.
bool IsValid(const SPdfObjRef& inRef) {
    return inRef.mObjNum >= 0 && inRef.mGenNum >= 0;
}

// The state of one census run. Collect takes a resource dictionary and hands its categories to
// XObjects, Patterns and Shading; the first two call Collect again for the resources of forms and
// tiling patterns. Records go straight into the caller's census, and what is kept here serves to
// walk a dictionary once and to count repeats.
struct Walk {
    LPdfResourceInfo& mCensus;
    // Keyed by description, with the number of times Collect met the dictionary; a count above 0
    // means it is not walked again.
    std::map<std::string, uint64_t> mVisited;
    // The uses one pass over an XObject dictionary counted under resources
    // without Default colour spaces, when none of them depends on which
    // resources those were: the same dictionary met again under such
    // resources (many pages sharing it) counts them again without another
    // pass. The repeats are added once the walk is done.
    struct SCountedUse {
        // The record stays owned by a census map through its unique_ptr, so this address holds
        // while the map grows.
        SPdfResourceInfoBase* mInfo;
        std::string mKey;
        std::string mResources;
    };
    struct SXObjectPass {
        std::vector<SCountedUse> mUses;
        uint64_t mRepeats = 0;
    };
    // By the object number of the dictionary: a direct one is met only with
    // the resources that hold it, visited once.
    std::map<SPdfObjRef, SXObjectPass> mPlainPasses;

    // Runs after the last page, because repeats are still being counted until then. If five
    // resource dictionaries share one XObject dictionary, the first pass counts its uses once and
    // the other four raise mRepeats to 4, so each noted use gets 4 more and ends at 5. Clearing
    // the passes keeps a second call from adding them again.
    void AddRepeatedUses() {
        for (auto& [ref, pass] : mPlainPasses) {
            (void)ref;
            if (pass.mRepeats > 0)
                for (const SCountedUse& use : pass.mUses)
                    use.mInfo->AddUse(use.mKey, use.mResources, pass.mRepeats);
        }
        mPlainPasses.clear();
    }

    // The place is the key in the census, so a second reason for the same place replaces the first
    // there, while both go to the log.
    void Skip(const std::string& inWhere, const std::string& inWhy) {
        TS_LOG_WARN("UPdfGfxResourceUtils::CollectDocumentResources") << inWhere << ": " << inWhy;
        mCensus.mSkipped[inWhere] = inWhy;
    }

    // The environment of a colour space under inResources: the colour
    // layer's key of the space (GetCSKey) when a Default colour space of the
    // resources overrides it, else empty. A space the colour layer cannot
    // read has no environment.
    static std::string DefaultKeyFor(const StPdfElement& inSpace,
                                     const TPdfElement<LPdfDict>& inResources) {
        if (inSpace.IsEmpty() || inResources.IsEmpty())
            return {};
        try {
            const std::shared_ptr<LPdfColorSpace> space = LPdfColorSpace::NewColorSpace(inSpace);
            if (!space)
                return {};
            // The colour layer asks an LPdfResources and not a bare dictionary, so one is made
            // around it for the time of the lookup.
            LPdfResources resources(inResources->GetDoc<LPdfPDFDoc>(), inResources,
                                    TPdfElement<LPdfDict>());
            if (!space->HasDefaultColorSpaceIn(&resources))
                return {};
            return space->GetCSKey(&resources);
        } catch (const LPdfException&) {
            return {};
        }
    }

    // One resource dictionary (those in force for a content); inDepth bounds
    // the nesting of forms and patterns.
    void Collect(const TPdfElement<LPdfDict>& inResources, int inDepth) {
        // A page's dictionary is met at depth 0, so resources down to depth 32 are collected and
        // those at 33 are not.
        if (inResources.IsEmpty() || inDepth > kMaxDepth)
            return;
        const std::string desc = Describe(inResources.get());
        // The count goes up before the contents are walked, so a form whose resources lead back to
        // this dictionary ends here instead of recursing. It also means that uses are counted per
        // resource dictionary, not per page that shares it.
        if (mVisited[desc]++ > 0)
            return;
        // XObjects needs to know whether the dictionary has any Default colour space at all, since
        // that decides whether its pass can be repeated by count alone.
        const std::string key = GetDefaultCSDesc(inResources);
        TPdfElement<LPdfDict> sub;
        if (inResources->FetchDictWithKey("XObject", sub))
            XObjects(sub, inResources, desc, key, inDepth);
        if (inResources->FetchDictWithKey("Pattern", sub))
            Patterns(sub, inResources, desc, inDepth);
        if (inResources->FetchDictWithKey("Shading", sub)) {
            for (int64_t i = 0; i < sub->GetCount(); ++i) {
                StPdfElement shading;
                // Fetched without resolving, so that Shading can tell an indirect shading,
                // recorded by its reference, from a direct one.
                if (sub->FetchElementAt(i, shading, false))
                    Shading(shading, inResources, desc,
                            desc + " Shading " + std::string(sub->KeyAt(i).view()));
            }
        }
    }

    void XObjects(const TPdfElement<LPdfDict>& inDict, const TPdfElement<LPdfDict>& inResources,
                  const std::string& inDesc, const std::string& inKey, int inDepth) {
        // A plain pass (resources without Default colour spaces) is noted
        // for repeats as long as every use it counts is independent of the
        // resources in force.
        const SPdfObjRef self = inDict->GetObjectRef();
        const bool plain = inKey.empty() && self.IsValid();
        if (plain) {
            auto done = mPlainPasses.find(self);
            if (done != mPlainPasses.end()) {
                // Only the counter moves: the noted uses are the same under any resources without
                // Default colour spaces, and the forms below were already collected by the first
                // pass.
                ++done->second.mRepeats;
                return;
            }
        }
        SXObjectPass pass;
        bool repeatable = plain;
        // Notes a use for later repeats; called beside each AddUse and each new record of this
        // method, so that notes and census agree. An environment that comes from the resources in
        // force would have another description under other resources, so it ends the repeatability
        // of the whole pass. One that comes from a form's own Resources is the same whoever
        // reaches the form, and is noted with its description.
        auto count = [&](SPdfResourceInfoBase* inInfo, const std::string& inUseKey,
                         const std::string& inUseDesc, bool inFromResources) {
            if (!repeatable)
                return;
            if (inFromResources && !inUseKey.empty())
                repeatable = false;
            else
                pass.mUses.push_back({inInfo, inUseKey, inUseKey.empty() ? "" : inUseDesc});
        };
        for (int64_t i = 0; i < inDict->GetCount(); ++i) {
            const std::string where = inDesc + " XObject " + std::string(inDict->KeyAt(i).view());
            StPdfElement ref;
            StPdfElement item;
            // The entry is fetched twice: unresolved for the reference that will key the record,
            // and resolved for the stream itself.
            if (!inDict->FetchElementAt(i, ref, false) || !inDict->FetchElementAt(i, item, true) ||
                !item.isStream()) {
                Skip(where, "not a stream");
                // The place just listed is named after the resources in force, so another resource
                // dictionary with the same entry needs a pass of its own to list its own place.
                repeatable = false;
                continue;
            }
            TPdfElement<LPdfDict> x = item.getStream();
            // The form and image maps are keyed by reference, so an entry without a usable one
            // cannot be recorded.
            if (!ref.isRef() || !IsValid(ref.getRef())) {
                Skip(where, "not an indirect object");
                repeatable = false;
                continue;
            }
            const SPdfObjRef objRef = ref.getRef();
            // The object layer tells the kind; PostScript and unknown
            // XObjects have nothing to record.
            std::shared_ptr<LPdfXObject> xobject;
            try {
                PdfResourceStack stack;
                stack.push_back(std::make_shared<LPdfResources>(
                    inResources->GetDoc<LPdfPDFDoc>(), inResources, TPdfElement<LPdfDict>()));
                xobject = LPdfXObject::NewXObject(x, stack);
            } catch (const LPdfException& e) {
                Skip(where, e.what());
                repeatable = false;
                continue;
            }
            // The pass stays repeatable here, since nothing was recorded or listed that a repeat
            // would have to add.
            if (!xobject)
                continue;
            if (xobject->GetKind() == LPdfXObject::kKindForm) {
                TPdfElement<LPdfDict> own;
                const bool ownResources = x->FetchDictWithKey("Resources", own);
                // A form without Resources draws with those of the content that calls it. Its
                // environment then depends on who reaches it, which is what the last argument of
                // count tells.
                const TPdfElement<LPdfDict> inForce = ownResources ? own : inResources;
                const std::string formKey = GetDefaultCSDesc(inForce);
                const std::string formDesc = Describe(inForce.get());
                auto found = mCensus.mFormMap.find(objRef);
                // The form's resources were collected when its record was made, so a further use
                // adds to the counts and goes no deeper.
                if (found != mCensus.mFormMap.end()) {
                    found->second->AddUse(formKey, formDesc);
                    count(found->second.get(), formKey, formDesc, !ownResources);
                    continue;
                }
                mCensus.mFormMap[objRef] =
                    formKey.empty()
                        ? std::make_unique<SPdfResourceInfo>(kPdfResXObject, kPdfXObjectForm,
                                                             objRef)
                        : std::make_unique<SPdfResourceInfo>(kPdfResXObject, kPdfXObjectForm,
                                                             formKey, formDesc, objRef);
                count(mCensus.mFormMap[objRef].get(), formKey, formDesc, !ownResources);
                // The record is already in the map, so a form that reaches itself finds it and is
                // merely counted. For a form without Resources this call returns at once, because
                // inForce is the dictionary being walked and mVisited already has it.
                Collect(inForce, inDepth + 1);
            } else if (xobject->GetKind() == LPdfXObject::kKindImage) {
                const auto& image = static_cast<const LPdfImage&>(*xobject);
                const bool mask = image.IsImageMask();
                StPdfElement space;
                x->FetchElementWithKey("ColorSpace", space, true);
                // An image mask has no colour space and paints in the current colour, so it gets a
                // fixed key instead of a looked-up one. As that key is not empty, a mask counts as
                // depending on the resources in force, and its XObject dictionary is walked again
                // for each resource dictionary that holds it.
                const std::string key = mask ? "ImageMask" : DefaultKeyFor(space, inResources);
                const std::string desc = key.empty() ? std::string() : inDesc;
                auto found = mCensus.mImageMap.find(objRef);
                if (found != mCensus.mImageMap.end()) {
                    found->second->AddUse(key, desc);
                    count(found->second.get(), key, desc, true);
                    continue;
                }
                auto info =
                    key.empty()
                        ? std::make_unique<SPdfImageInfo>(kPdfResXObject, kPdfXObjectImage, objRef)
                        : std::make_unique<SPdfImageInfo>(kPdfResXObject, kPdfXObjectImage, key,
                                                          desc, objRef);
                // Size and mask flag are taken when the record is made; later uses find the record
                // and add to its counts only.
                info->mWidth = image.GetWidth();
                info->mHeight = image.GetHeight();
                info->mIsImageMask = mask;
                // Noted before the move below: the record keeps its address, but info is null
                // afterwards.
                count(info.get(), key, desc, true);
                mCensus.mImageMap[objRef] = std::move(info);
            }
        }
        // Stored after the loop, when it is known that no entry ended the repeatability. If a
        // nested pass over the same dictionary has already stored its own, emplace leaves that one
        // in place.
        if (repeatable)
            mPlainPasses.emplace(self, std::move(pass));
    }

    void Patterns(const TPdfElement<LPdfDict>& inDict, const TPdfElement<LPdfDict>& inResources,
                  const std::string& inDesc, int inDepth) {
        for (int64_t i = 0; i < inDict->GetCount(); ++i) {
            const std::string where = inDesc + " Pattern " + std::string(inDict->KeyAt(i).view());
            StPdfElement ref;
            StPdfElement item;
            if (!inDict->FetchElementAt(i, ref, false) || !inDict->FetchElementAt(i, item, true) ||
                !(item.isDict() || item.isStream())) {
                Skip(where, "not a pattern");
                continue;
            }
            TPdfElement<LPdfDict> pattern = item.getDict();
            // Read by the object layer: a pattern it cannot read is listed
            // with its reason.
            std::shared_ptr<LPdfPattern> object;
            try {
                object = LPdfPattern::NewPattern(item);
            } catch (const LPdfException& e) {
                Skip(where, e.what());
                continue;
            }
            if (!object) {
                Skip(where, "not a pattern");
                continue;
            }
            const int32_t type = object->GetPatternType();
            // A tiling pattern must be a stream, as its cell is content, and must have a reference
            // to be recorded by.
            if (type == 1 && item.isStream() && ref.isRef() && IsValid(ref.getRef())) {
                TPdfElement<LPdfDict> own;
                if (!pattern->FetchDictWithKey("Resources", own)) {
                    // A tiling pattern without Resources is not given those of the content around
                    // it: it is counted with no environment and nothing is collected for it.
                    AddRef(ref.getRef(), kPdfResPattern, 1, {}, {});
                    continue;
                }
                // AddRef answers true for a new record only, so the pattern's resources are
                // collected once, however many dictionaries name it.
                if (AddRef(ref.getRef(), kPdfResPattern, 1, GetDefaultCSDesc(own),
                           Describe(own.get())))
                    Collect(own, inDepth + 1);
            } else if (type == 2) {
                StPdfElement shading;
                pattern->FetchElementWithKey("Shading", shading, false);
                // The pattern carries its shading's environment, so that it is
                // split with it; its shading is reached through the pattern.
                StPdfElement resolved;
                std::string key;
                // ColorSpace is in the dictionary whether the shading is a plain dictionary or a
                // stream, so both are read alike. A shading that does not resolve leaves the key
                // empty, and the call of Shading below lists the reason.
                if (shading.Resolve(resolved) && (resolved.isDict() || resolved.isStream())) {
                    StPdfElement space;
                    resolved.getDict()->FetchElementWithKey("ColorSpace", space, true);
                    key = DefaultKeyFor(space, inResources);
                }
                if (ref.isRef() && IsValid(ref.getRef())) {
                    AddRef(ref.getRef(), kPdfResPattern, 2, key, key.empty() ? "" : inDesc);
                    // The shading is noted as reached through the pattern, not through the
                    // resource dictionary, so that ReplaceResourceRefs can later change the
                    // Shading entry of the pattern itself.
                    Shading(shading, inResources, Describe(item.get()), where + " Shading");
                } else {
                    // A direct pattern has no reference to be keyed by. It goes by its description
                    // into the inline map, which CloneAllWithDefaultColorSpaces does not go
                    // through.
                    const std::string identity = Describe(item.get());
                    auto& slot = mCensus.mInlineShPatternMap[identity];
                    if (slot)
                        ++slot->mNoDefaultCSCount;
                    else
                        slot =
                            std::make_unique<SPdfInlineResourceInfo>(kPdfResPattern, 2, identity);
                    Shading(shading, inResources, inDesc, where + " Shading");
                }
            } else {
                Skip(where, "Unsupported pattern type (" + std::to_string(type) + ")");
            }
        }
    }

    // A shading (ref or direct) used with inResources in force, reached
    // through the dictionary described by inThrough.
    void Shading(const StPdfElement& inShading, const TPdfElement<LPdfDict>& inResources,
                 const std::string& inThrough, const std::string& inWhere) {
        StPdfElement shading;
        if (!inShading.Resolve(shading) || !(shading.isDict() || shading.isStream())) {
            Skip(inWhere, "not a shading");
            return;
        }
        // Read by the object layer: a shading it cannot read is listed with
        // its reason.
        std::shared_ptr<LPdfShading> object;
        try {
            object = LPdfShading::NewShading(shading);
        } catch (const LPdfException& e) {
            Skip(inWhere, e.what());
            return;
        }
        if (!object) {
            Skip(inWhere, "not a shading");
            return;
        }
        const int32_t type = object->GetShadingType();
        StPdfElement space;
        shading.getDict()->FetchElementWithKey("ColorSpace", space, true);
        const std::string key = DefaultKeyFor(space, inResources);
        // Without an environment the description is dropped as well, so the use is counted without
        // naming the dictionary it came through.
        const std::string desc = key.empty() ? std::string() : inThrough;
        if (inShading.isRef() && IsValid(inShading.getRef())) {
            AddRef(inShading.getRef(), kPdfResShading, uint32_t(type), key, desc);
            return;
        }
        // A direct shading is told apart by its description, so meeting the same one again adds a
        // use to the same record.
        const std::string identity = Describe(shading.get());
        auto& slot = mCensus.mInlineShadingMap[identity];
        if (slot) {
            slot->AddUse(key, desc);
        } else {
            slot =
                std::make_unique<SPdfInlineResourceInfo>(kPdfResShading, uint32_t(type), identity);
            if (!key.empty()) {
                // The count without Default colour spaces is put to 0 before the use is added, so
                // that a shading first met under a key is counted under that key alone.
                slot->mNoDefaultCSCount = 0;
                slot->AddUse(key, desc);
            }
        }
    }

    // Counts one use of an indirect resource; true when the record is new.
    bool AddRef(const SPdfObjRef& inRef, uint32_t inType, uint32_t inKind, const std::string& inKey,
                const std::string& inDesc) {
        // Type and kind choose the map, as for kPdfResPattern, where kind 1 is a tiling pattern
        // and kind 2 a shading pattern; a reference is looked up in that map alone.
        LPdfResourceInfo::RefMap& map = mCensus.GetMapByType(inType, inKind);
        auto found = map.find(inRef);
        if (found != map.end()) {
            found->second->AddUse(inKey, inDesc);
            return false;
        }
        map[inRef] = inKey.empty()
                         ? std::make_unique<SPdfResourceInfo>(inType, inKind, inRef)
                         : std::make_unique<SPdfResourceInfo>(inType, inKind, inKey, inDesc, inRef);
        return true;
    }
};

} // namespace

// The text is both key and address: the census stores it, and ReplaceResourceRefs gives it to
// FetchDescribedElement to find the element again. It must therefore go on naming the same element
// while a census is in use. Null gives an empty text.
std::string Describe(const LPdfElement* inElement) {
    if (inElement == nullptr)
        return {};
    ustring text;
    inElement->GetDescription(text);
    return std::string(text.view());
}

// Joins the keys of the Default colour spaces present, in the fixed order gray, CMYK, RGB, so that
// two dictionaries with the same spaces get the same key whatever the order of their entries. If
// DefaultGray has key A, DefaultRGB has key B and DefaultCMYK is absent, the answer is "A,B". An
// empty answer means that none of the three is there.
std::string GetDefaultCSDesc(const TPdfElement<LPdfDict>& inResources) {
    std::string key;
    TPdfElement<LPdfDict> spaces;
    if (inResources.IsEmpty() || !inResources->FetchDictWithKey("ColorSpace", spaces))
        return key;
    LPdfResources resources(inResources->GetDoc<LPdfPDFDoc>(), inResources,
                            TPdfElement<LPdfDict>());
    static const std::pair<PdfColorFamily, const char*> kDefaults[] = {
        {kColorSpace_DeviceGray, "DefaultGray"},
        {kColorSpace_DeviceCMYK, "DefaultCMYK"},
        {kColorSpace_DeviceRGB, "DefaultRGB"}};
    for (const auto& entry : kDefaults) {
        StPdfElement element;
        if (!spaces->FetchElementWithKey(entry.second, element, true) || element.IsEmpty())
            continue;
        // The colour layer's key of the space; a space it cannot read is
        // still told apart by its description.
        std::string part;
        try {
            std::shared_ptr<LPdfColorSpace> space;
            if (resources.FetchDefaultColorSpace(entry.first, space) && space)
                part = space->GetCSKey(&resources);
        } catch (const LPdfException&) {
            // A failed read leaves the part empty on purpose, which sends it to the description
            // below.
            part.clear();
        }
        if (part.empty())
            part = Describe(element.get());
        if (!key.empty())
            key += ",";
        key += part;
    }
    return key;
}

void CollectDocumentResources(LPdfPDFDoc& inDoc, LPdfResourceInfo& ioCensus) {
    // Records of an earlier run must not mix with the new counts. Without a catalog the census
    // stays empty.
    ioCensus.Clear();
    Walk walk{ioCensus, {}, {}};
    LPdfCatalog* catalog = inDoc.GetCatalog();
    if (catalog == nullptr)
        return;
    for (int32_t i = 0; i < catalog->GetPageCount(); ++i) {
        // The try is inside the loop, so a page that fails is listed, as "page 1" for index 0, and
        // the next page is still collected.
        try {
            LPdfPage* page = catalog->GetPageAt(i);
            StPdfElement resources;
            if (page == nullptr || !page->FetchInheritedElement("Resources", resources, nullptr))
                continue;
            StPdfElement dict;
            if (resources.Resolve(dict) && dict.isDict())
                walk.Collect(dict.getDict(), 0);
        } catch (const LPdfException& e) {
            walk.Skip("page " + std::to_string(i + 1), e.what());
        }
    }
    walk.AddRepeatedUses();
}

// ---- split
// ---------------------------------------------------------------------------------------

void ReplaceResourceRefs(LPdfPDFDoc& ioDoc, const std::map<std::string, uint64_t>& inDictionaries,
                         uint32_t inType, const SPdfObjRef& inOld, const SPdfObjRef& inNew) {
    // The type gives the category, the sub-dictionary in which the resource is named. In each
    // described dictionary the entries that refer to the old object are pointed at the new one and
    // the others are left alone; the counts in the map play no part.
    const std::optional<std::string> category = GetResourceKeyByType(inType);
    for (const auto& [description, count] : inDictionaries) {
        (void)count;
        StPdfElement element;
        if (!PDF_ASSERT(ioDoc.FetchDescribedElement(ustring(description), element) &&
                            (element.isDict() || element.isStream()),
                        "!( inDoc->FetchDescribedElement( resIter->first, resElem ) )"))
            continue;
        TPdfElement<LPdfDict> dict = element.getDict();
        // A shading reached through a shading pattern: the pattern's own entry.
        SPdfObjRef direct;
        // A resource dictionary may also have a Shading entry that is a reference, namely to its
        // shading category. Comparing with the old object's numbers tells the two apart, since the
        // entry equals them in a pattern that uses the shading.
        if (inType == kPdfResShading && dict->FetchRefWithKey("Shading", direct) &&
            direct.mObjNum == inOld.mObjNum && direct.mGenNum == inOld.mGenNum) {
            dict->SetRefWithKey("Shading", inNew);
            continue;
        }
        TPdfElement<LPdfDict> sub;
        // A description without this category is passed over, and the remaining ones are still
        // handled.
        if (!category ||
            !PDF_ASSERT(dict->FetchDictWithKey(*category, sub),
                        "!( resDict->FetchDictWithKey( GetResourceKeyByType( inType ), "
                        "theResTypeDict ) )"))
            continue;
        // The loop does not stop at the first match, because several names may refer to the same
        // object. The key set is one already there, so no entry is added while the index runs.
        for (int64_t i = 0; i < sub->GetCount(); ++i) {
            StPdfElement item;
            if (sub->FetchElementAt(i, item, false) && item.isRef() &&
                item.getRef().mObjNum == inOld.mObjNum && item.getRef().mGenNum == inOld.mGenNum)
                sub->SetRefWithKey(std::string(sub->KeyAt(i).view()), inNew);
        }
    }
}

namespace {

// Gathers the references an element holds directly, going down into direct dictionaries and arrays
// but not through a reference. The skip key applies to the outermost dictionary only, as nested
// calls pass null. With "Resources" skipped, a dictionary with Resources 5 0 R and a direct Group
// dictionary holding CS 7 0 R puts just 7 0 into the map.
void MapDirectRefs(const StPdfElement& inElement, LPdfCloneMap& ioMap, const char* inSkipKey,
                   int inDepth) {
    if (inDepth > kMaxDepth)
        return;
    auto item = [&](const StPdfElement& inItem) {
        if (inItem.isRef())
            ioMap[inItem.getRef()] = inItem.getRef();
        else if (inItem.isDict() || inItem.isArray())
            MapDirectRefs(inItem, ioMap, nullptr, inDepth + 1);
    };
    if (inElement.isDict() || inElement.isStream()) {
        TPdfElement<LPdfDict> dict = inElement.getDict();
        for (int64_t i = 0; i < dict->GetCount(); ++i) {
            StPdfElement value;
            if (inSkipKey != nullptr && dict->KeyAt(i).view() == inSkipKey)
                continue;
            if (dict->FetchElementAt(i, value, false))
                item(value);
        }
    } else if (inElement.isArray()) {
        TPdfElement<LPdfArray> array = inElement.getArray();
        for (int64_t i = 0; i < array->GetCount(); ++i) {
            StPdfElement value;
            if (array->FetchElementAt(i, value, false))
                item(value);
        }
    }
}

} // namespace

// Mapping a reference to itself tells the clone to keep it as it stands, so the copy shares the
// object instead of getting a copy of that too. Entries already in the map for other references
// are kept.
void MapDirectRefsToThemselves(const StPdfElement& inElement, LPdfCloneMap& ioMap,
                               const char* inSkipKey) {
    MapDirectRefs(inElement, ioMap, inSkipKey, 0);
}

void CloneResourcesWithDefaultColorSpaces(LPdfPDFDoc& ioDoc, LPdfResourceInfo::RefMap& ioMap,
                                          LPdfResourceInfo* ioCensus) {
    // The keys are copied first because the loop adds the new copies to ioMap; walking the map
    // itself could run into them.
    std::vector<SPdfObjRef> keys;
    for (const auto& [ref, info] : ioMap)
        keys.push_back(ref);
    for (const SPdfObjRef& ref : keys) {
        // The record sits behind a unique_ptr, so this reference stays good while ioMap takes new
        // entries below.
        SPdfResourceInfo& info = *ioMap.at(ref);
        // A resource met under a single environment can stay one object, since no second one asks
        // for a different conversion.
        if (info.EnvironmentCount() < 2)
            continue;
        StPdfElement element;
        if (!PDF_ASSERT(ioDoc.FetchElement(info.mObjectRef, element),
                        "!( inDoc->FetchElement( theResourceInfo.mObjectRef, theResourceElem ) )"))
            continue;
        // Copied out as well, because entries are erased from mDefaultColorSpaceMap while the
        // copies are made.
        std::vector<std::string> moving;
        for (const auto& [key, csInfo] : info.mDefaultColorSpaceMap)
            moving.push_back(key);
        // One environment keeps the original object. With keys A and B and also uses without
        // Default colour spaces, those uses keep it and both A and B move to copies; with A and B
        // alone, A keeps it and B moves. The number of copies is thus one less than the number of
        // environments.
        if (info.mNoDefaultCSCount == 0)
            moving.erase(moving.begin()); // the first key stays
        for (const std::string& key : moving) {
            // One object more per environment: what the resource refers to
            // (its own resources, fonts, soft mask...) stays shared.
            // A form's own Resources entry is left out: the conversion under
            // each environment may change them, so each copy keeps its own.
            LPdfCloneMap shared;
            MapDirectRefsToThemselves(element, shared, "Resources");
            StPdfElement copy;
            if (!PDF_ASSERT(ioDoc.CreateNewClone(element, copy, 0, &shared) && !copy.IsEmpty(),
                            "!( inDoc->CreateNewClone( theResourceElem, newResource ) )"))
                continue;
            const SPdfObjRef newRef = copy->GetObjectRef();
            if (!PDF_ASSERT(IsValid(newRef), "!( newResourceRef.IsValid() )"))
                continue;
            // Taken out of the original's record only now that the copy exists, so a failed clone
            // leaves the environment with the original. From here csInfo belongs to the copy and
            // lists the dictionaries to redirect.
            std::unique_ptr<SPdfDefaultCSInfo> csInfo = std::move(info.mDefaultColorSpaceMap[key]);
            info.mDefaultColorSpaceMap.erase(key);
            // Dictionaries under the other environments are not in this map and go on naming the
            // original.
            ReplaceResourceRefs(ioDoc, csInfo->mResourceCountMap, info.mType, info.mObjectRef,
                                newRef);
            // A split shading pattern: its shading is reached through the
            // copy under this environment.
            if (ioCensus != nullptr && info.mType == kPdfResPattern && info.mKind == 2) {
                SPdfObjRef shadingRef;
                // The copy names the original shading; the shading's own
                // split then gives this environment its copy.
                if (element.getDict()->FetchRefWithKey("Shading", shadingRef)) {
                    copy.getDict()->SetRefWithKey("Shading", shadingRef);
                    auto shading = ioCensus->mShadingMap.find(shadingRef);
                    if (shading != ioCensus->mShadingMap.end()) {
                        // The shading's record still says that it is reached through the old
                        // pattern under this key. That description is exchanged for the copy's, so
                        // that when the shadings are split in turn, ReplaceResourceRefs changes
                        // the Shading entry of the copy and not the one of the original.
                        auto env = shading->second->mDefaultColorSpaceMap.find(key);
                        const std::string oldDesc = Describe(element.get());
                        if (env != shading->second->mDefaultColorSpaceMap.end() &&
                            env->second->mResourceCountMap.erase(oldDesc) > 0)
                            env->second->mResourceCountMap[Describe(copy.get())] += 1;
                    }
                }
            }
            std::unique_ptr<SPdfResourceInfo> record;
            // The copy's record must be of the same class as the original's, or the size and mask
            // flag of an image would be missing from the census.
            if (auto* image = dynamic_cast<SPdfImageInfo*>(&info)) {
                auto copyInfo = std::make_unique<SPdfImageInfo>(info.mType, info.mKind, newRef);
                copyInfo->mWidth = image->mWidth;
                copyInfo->mHeight = image->mHeight;
                copyInfo->mIsImageMask = image->mIsImageMask;
                record = std::move(copyInfo);
            } else {
                record = std::make_unique<SPdfResourceInfo>(info.mType, info.mKind, newRef);
            }
            // The copy serves just the one environment, so it starts with no uses outside it and
            // takes over that environment's counts whole.
            record->mNoDefaultCSCount = 0;
            record->mDefaultColorSpaceMap[key] = std::move(csInfo);
            // The new reference is not among the keys copied at the start, so the copy is not
            // looked at again in this call.
            ioMap[newRef] = std::move(record);
        }
    }
}

// The copies of each kind go back into the map they came from, so after this call the census also
// covers the objects the split has made.
void CloneAllWithDefaultColorSpaces(LPdfResourceInfo& ioCensus, LPdfPDFDoc& ioDoc) {
    // Shading patterns before shadings: a shading reached through a split
    // pattern is then reached through the pattern's copy.
    CloneResourcesWithDefaultColorSpaces(ioDoc, ioCensus.mShPatternMap, &ioCensus);
    CloneResourcesWithDefaultColorSpaces(ioDoc, ioCensus.mShadingMap, &ioCensus);
    CloneResourcesWithDefaultColorSpaces(ioDoc, ioCensus.mTilingPatternMap, &ioCensus);
    CloneResourcesWithDefaultColorSpaces(ioDoc, ioCensus.mFormMap, &ioCensus);
    CloneResourcesWithDefaultColorSpaces(ioDoc, ioCensus.mImageMap, &ioCensus);
}

// ---- filter
// --------------------------------------------------------------------------------------

namespace {

// Every name written in a content (a superset of the colour spaces it names).
std::set<std::string> NamesInContent(const std::string& inContent) {
    std::set<std::string> names;
    // A name ends at white space or at one of the PDF delimiters, the slash of a following name
    // among them.
    auto regular = [](unsigned char c) {
        return c > 0x20 && c < 0x7F &&
               std::string_view("()<>[]{}/%").find(char(c)) == std::string_view::npos;
    };
    for (size_t i = 0; i < inContent.size(); ++i) {
        if (inContent[i] != '/')
            continue;
        std::string name;
        size_t k = i + 1;
        for (; k < inContent.size() && regular(uint8_t(inContent[k])); ++k) {
            // Names in content may write a character as # and two hex digits, while the dictionary
            // keys are compared as plain text, so the pair is decoded: "/A#42" gives "AB", as hex
            // 42 is B. A # without two hex digits after it is kept as it is.
            if (inContent[k] == '#' && k + 2 < inContent.size() &&
                std::isxdigit(uint8_t(inContent[k + 1])) &&
                std::isxdigit(uint8_t(inContent[k + 2]))) {
                name.push_back(char(std::stoi(inContent.substr(k + 1, 2), nullptr, 16)));
                k += 2;
            } else {
                name.push_back(inContent[k]);
            }
        }
        names.insert(name);
        // Steps back by one because the loop adds one again, so the character that ended the name
        // is looked at too. In "/CS0/CS1" the first name ends at index 4, i becomes 3, and the
        // next round finds the second slash at 4.
        i = k - 1;
    }
    return names;
}

// Content cut at the decoded-size limit names more than can be read: it
// raises PdfDecodeCutError, and the filter keeps what is left.
std::set<std::string> UsedNames(const TPdfElement<LPdfDict>& inOwner) {
    StPdfElement contents;
    try {
        std::vector<TPdfElement<LPdfDict>> streams;
        // An owner with a stream (a form, a tiling pattern) is its own content; one without, such
        // as a page, names its content in Contents. An owner with neither writes no names, as for
        // a page tree node.
        if (inOwner->HasStream())
            streams.push_back(inOwner);
        else if (inOwner->FetchElementWithKey("Contents", contents, true))
            streams = FM::ContentStreamsOf(contents);
        else
            return {};
        // Checked before the names are read, because a set of names taken from cut data would look
        // complete to the caller.
        PdfRequireWholeData(streams);
        return NamesInContent(PdfReadContentBytes(streams));
    } catch (const PdfDecodeCutError&) {
        // Passed on ahead of the handler below, so that the run stops instead of taking the
        // missing names for unused ones.
        throw;
    } catch (const LPdfException&) {
        // Unreadable content: nothing can be told about it.
    }
    return {};
}

// A form XObject (not a PostScript one): content that runs with resources.
bool IsForm(const TPdfElement<LPdfDict>& inStream) {
    // Both entries are read because a PostScript XObject may be written as a form with Subtype2
    // PS.
    std::string subtype, subtype2;
    inStream->FetchNameWithKey("Subtype", subtype);
    return subtype == "Form" &&
           !(inStream->FetchNameWithKey("Subtype2", subtype2) && subtype2 == "PS");
}

// A tiling pattern: its cell is content.
bool IsTilingPattern(const TPdfElement<LPdfDict>& inStream) {
    int32_t type = 0;
    return inStream->FetchIntWithKey("PatternType", type) && type == 1;
}

// Tells whether a Separation or DeviceN space names process colorants only, in which case
// RemoveSpaces keeps it. The colorants are the second array element, a single name for Separation
// and an array of names for DeviceN. A DeviceN space of Cyan and Black gives true; one of Cyan and
// a spot colour gives false. A missing or wrongly typed element also gives false.
bool ProcessOnly(const TPdfElement<LPdfArray>& inSpace, bool inSeparation) {
    StPdfElement names;
    if (!inSpace->FetchElementAt(1, names, true))
        return false;
    auto process = [](const std::string& n) {
        return n == "Cyan" || n == "Magenta" || n == "Yellow" || n == "Black";
    };
    if (inSeparation) {
        if (!names.isName())
            return false;
        const std::string n(names.getNameString().view());
        // All addresses every colorant at once, so a Separation space with it is kept like a
        // process one.
        return n == "All" || process(n);
    }
    if (!names.isArray())
        return false;
    TPdfElement<LPdfArray> list = names.getArray();
    // One colorant that is not a process colour, or not a name, settles the answer; an empty list
    // gives true.
    for (int64_t i = 0; i < list->GetCount(); ++i) {
        StPdfElement n;
        if (!list->FetchElementAt(i, n, true) || !n.isName() ||
            !process(std::string(n.getNameString().view())))
            return false;
    }
    return true;
}

// One filter run. The names a content writes are read once per run: a page
// or form met again through another resource dictionary costs a lookup.
// Forms nest at most kMaxDepth deep; the colour spaces of deeper forms are
// kept.
struct FilterWalk {
    bool mRemoveDefault;
    bool mRemoveSeparation;
    bool mRemoveDeviceN;
    // Borrowed from the caller, so that several runs with the same set filter a dictionary once
    // between them.
    std::set<const LPdfElement*>& mVisited;
    // Names used by the pages that share an inherited resource dictionary.
    std::map<const LPdfElement*, std::set<std::string>> mSharedNames;
    // Filled by NamesOf for indirect owners, with the names written in the owner's own content.
    std::map<SPdfObjRef, std::set<std::string>> mContentNames;
    // Per indirect XObject or Pattern dictionary, the names its contents
    // without resources write; the XObject dictionaries gone through, with
    // the least depth they were met at.
    std::map<SPdfObjRef, std::set<std::string>> mSubNames;
    std::map<SPdfObjRef, int> mWalkedXObjects;
    // Set with the first warning about nesting, so that a run logs it once.
    bool mWarnedDepth = false;

    // Answers a reference to avoid copying large sets. For an indirect owner it points into
    // mContentNames and stays good for the run, since a map does not move its elements. For a
    // direct owner it is ioScratch itself, which the next such call with the same scratch
    // overwrites.
    const std::set<std::string>& NamesOf(const TPdfElement<LPdfDict>& inOwner,
                                         std::set<std::string>& ioScratch) {
        const SPdfObjRef ref = inOwner->GetObjectRef();
        if (!ref.IsValid()) {
            ioScratch = UsedNames(inOwner);
            return ioScratch;
        }
        auto found = mContentNames.find(ref);
        if (found == mContentNames.end())
            found = mContentNames.emplace(ref, UsedNames(inOwner)).first;
        return found->second;
    }

    // Filters the owner's resource dictionary against all contents known to use it, then goes down
    // into its forms. Because a dictionary is filtered once, the names of other pages that share
    // it must already be in mSharedNames when it is met. An owner without Resources has nothing to
    // filter.
    void Filter(const TPdfElement<LPdfDict>& inOwner, int inDepth) {
        TPdfElement<LPdfDict> resources;
        if (inOwner.IsEmpty() || !inOwner->FetchDictWithKey("Resources", resources))
            return;
        // Tested after the Resources lookup, so a form that has no dictionary of its own causes no
        // warning. The dictionary is not yet put into mVisited, so it can still be filtered if it
        // is met again less deep.
        if (inDepth > kMaxDepth) {
            if (!mWarnedDepth)
                TS_LOG_WARN("UPdfGfxResourceUtils::FilterDocumentColorSpaces")
                    << "forms nested more than " << kMaxDepth
                    << " deep: the colour spaces of deeper forms are kept";
            mWarnedDepth = true;
            return;
        }
        // The insert fails for a dictionary that was filtered before, which also ends cycles of
        // forms. Past 100000 dictionaries in the set, further ones are left as they are.
        if (!mVisited.insert(resources.get()).second || mVisited.size() > 100000)
            return;
        // Names a content using these resources still writes stay: the
        // owner's, other pages' sharing them, and those of forms and tiling
        // patterns without resources of their own (images are no content).
        // They are looked up in those sets rather than gathered into one, so
        // that a sub-dictionary shared by many resource dictionaries costs
        // its entries once.
        std::set<std::string> scratch;
        // The vector holds addresses, so the sets must last until RemoveSpaces has run: scratch
        // and direct live as long as this call, and the others sit in maps whose elements do not
        // move.
        std::vector<const std::set<std::string>*> used{&NamesOf(inOwner, scratch)};
        const auto shared = mSharedNames.find(resources.get());
        if (shared != mSharedNames.end())
            used.push_back(&shared->second);
        // One set for each category, because both addresses are in use at the same time; with a
        // single set the patterns' names would replace the forms'.
        std::set<std::string> direct[2];
        for (const bool forms : {true, false}) {
            TPdfElement<LPdfDict> sub;
            if (resources->FetchDictWithKey(forms ? "XObject" : "Pattern", sub))
                used.push_back(&ContentNamesIn(sub, forms, direct[forms ? 0 : 1]));
        }
        RemoveSpaces(resources, used);
        TPdfElement<LPdfDict> xobjects;
        if (!resources->FetchDictWithKey("XObject", xobjects))
            return;
        // The forms of a shared XObject dictionary are gone through once
        // (again only when met less deep, where the depth bound cut less).
        const SPdfObjRef self = xobjects->GetObjectRef();
        if (self.IsValid()) {
            // If the dictionary is met first at depth 3 and then at 1, it is gone through again
            // and 1 is stored; a later meeting at 2 is then turned away. On the second round
            // mVisited stops the forms already filtered, while those beyond the depth bound before
            // get their turn.
            auto [walked, added] = mWalkedXObjects.emplace(self, inDepth);
            if (!added && walked->second <= inDepth)
                return;
            walked->second = inDepth;
        }
        for (int64_t i = 0; i < xobjects->GetCount(); ++i) {
            StPdfElement item;
            // Forms without Resources return from this call at once; the names they write were
            // counted above with this dictionary.
            if (xobjects->FetchElementAt(i, item, true) && item.isStream() &&
                IsForm(item.getStream()))
                Filter(item.getStream(), inDepth + 1);
        }
    }

    // The names written by the forms (or tiling patterns) of inSub that have
    // no resources of their own, kept per indirect sub-dictionary (in
    // ioDirect for a direct one, met once with the resources holding it).
    const std::set<std::string>& ContentNamesIn(const TPdfElement<LPdfDict>& inSub, bool inForms,
                                                std::set<std::string>& ioDirect) {
        const SPdfObjRef self = inSub->GetObjectRef();
        if (self.IsValid()) {
            auto found = mSubNames.find(self);
            if (found != mSubNames.end())
                return found->second;
        }
        std::set<std::string> all;
        std::set<std::string> scratch;
        for (int64_t i = 0; i < inSub->GetCount(); ++i) {
            StPdfElement item;
            if (!inSub->FetchElementAt(i, item, true) || !item.isStream())
                continue;
            const TPdfElement<LPdfDict> content = item.getStream();
            // Content with its own Resources looks its names up there, so what it writes does not
            // keep a space in the dictionary being filtered.
            if (content->HasKey("Resources") ||
                !(inForms ? IsForm(content) : IsTilingPattern(content)))
                continue;
            // The names are copied into the gathered set within the same round, because scratch
            // may be overwritten by the next direct owner.
            const std::set<std::string>& names = NamesOf(content, scratch);
            all.insert(names.begin(), names.end());
        }
        // The gathered set is stored even when it is empty, so a shared dictionary without such
        // content is not searched again.
        std::set<std::string>& kept = self.IsValid() ? mSubNames[self] : ioDirect;
        kept = std::move(all);
        return kept;
    }

    // Takes the unwanted colour spaces out of one dictionary. A space is looked at under its
    // resource name, and one such name in any of the used sets keeps it.
    void RemoveSpaces(const TPdfElement<LPdfDict>& inResources,
                      const std::vector<const std::set<std::string>*>& inUsed) {
        auto isUsed = [&](const std::string& inName) {
            for (const std::set<std::string>* names : inUsed)
                if (names->count(inName) != 0)
                    return true;
            return false;
        };
        TPdfElement<LPdfDict> spaces;
        if (!inResources->FetchDictWithKey("ColorSpace", spaces))
            return;
        // Runs from the last entry to the first, so that removing one does not shift the entries
        // still to be looked at.
        for (int64_t i = spaces->GetCount() - 1; i >= 0; --i) {
            const std::string name(spaces->KeyAt(i).view());
            const bool isDefault =
                name == "DefaultGray" || name == "DefaultCMYK" || name == "DefaultRGB";
            // A Default colour space takes effect without being named by the content, so the used
            // names are not asked about it: when its removal is wanted, it goes.
            bool remove = mRemoveDefault && isDefault;
            StPdfElement space;
            if (!remove && spaces->FetchElementAt(i, space, true) && space.isArray()) {
                TPdfElement<LPdfArray> array = space.getArray();
                StPdfElement family;
                array->FetchElementAt(0, family, true);
                // A family that is not a name gives an empty text, which matches neither test, so
                // the space stays.
                const std::string f =
                    family.isName() ? std::string(family.getNameString().view()) : "";
                if (mRemoveSeparation && f == "Separation")
                    remove = !ProcessOnly(array, true);
                else if (mRemoveDeviceN && f == "DeviceN")
                    remove = !ProcessOnly(array, false);
                // Reached with remove set only for a Separation or DeviceN space with other than
                // process colorants. With the flag for Separation on, an unused space of a spot
                // colour is removed, while the same space named by a page, or by a form drawing
                // with this dictionary, stays.
                remove = remove && !isUsed(name);
            }
            if (remove)
                spaces->RemoveKey(name);
        }
    }
};

} // namespace

// Filters from one owner down, for a caller that goes through the owners itself. The visited set
// carries over between calls and inDepth continues the caller's nesting, while the names read from
// contents are kept for this call alone. Names used by other pages that share the dictionary are
// not known here; FilterDocumentColorSpaces gathers them first.
void FilterResourceColorSpaces(LPdfPDFDoc&, const TPdfElement<LPdfDict>& inOwner,
                               bool inRemoveDefault, bool inRemoveSeparation, bool inRemoveDeviceN,
                               std::set<const LPdfElement*>& ioVisited, int inDepth) {
    FilterWalk walk{
        inRemoveDefault, inRemoveSeparation, inRemoveDeviceN, ioVisited, {}, {}, {}, {}};
    try {
        // Cut content ends the walk at this point: dictionaries filtered before it stay filtered.
        walk.Filter(inOwner, inDepth);
    } catch (const PdfDecodeCutError& e) {
        TS_LOG_WARN("UPdfGfxResourceUtils::FilterResourceColorSpaces")
            << e.what() << "; the colour spaces not filtered yet are kept";
    }
}

// Works in two passes over the pages: the first gathers the names written by all pages that share
// a resource dictionary, the second filters. In a single pass, the first page would have spaces
// removed that a later page with the same dictionary still names.
void FilterDocumentColorSpaces(LPdfPDFDoc& ioDoc, bool inRemoveDefault, bool inRemoveSeparation,
                               bool inRemoveDeviceN) {
    LPdfCatalog* catalog = ioDoc.GetCatalog();
    if (catalog == nullptr)
        return;
    std::set<const LPdfElement*> visited;
    FilterWalk walk{inRemoveDefault, inRemoveSeparation, inRemoveDeviceN, visited, {}, {}, {}, {}};
    std::set<std::string> scratch;
    try {
        for (int32_t i = 0; i < catalog->GetPageCount(); ++i) {
            LPdfPage* page = catalog->GetPageAt(i);
            StPdfElement holder;
            StPdfElement resources;
            StPdfElement dict;
            if (page != nullptr && page->FetchInheritedElement("Resources", resources, &holder) &&
                resources.Resolve(dict) && dict.isDict()) {
                // Stored under the address of the resolved dictionary, which is what Filter looks
                // up. If two pages share a dictionary and write CS0 and CS1, its set holds both.
                // The names are kept in mContentNames too, so the second pass does not read the
                // page again.
                const std::set<std::string>& names = walk.NamesOf(page->GetPageDict(), scratch);
                walk.mSharedNames[dict.get()].insert(names.begin(), names.end());
            }
        }
        for (int32_t i = 0; i < catalog->GetPageCount(); ++i) {
            LPdfPage* page = catalog->GetPageAt(i);
            if (page == nullptr)
                continue;
            StPdfElement holder;
            StPdfElement resources;
            if (!page->FetchInheritedElement("Resources", resources, &holder) || !holder.isDict())
                continue;
            // Inherited resources are filtered with this page's content in view.
            TPdfElement<LPdfDict> owner = page->GetPageDict();
            // For inherited resources the owner becomes the node that holds them, because Filter
            // looks for Resources in the owner itself. Such a node has no content of its own; the
            // names of the pages below it come from mSharedNames.
            if (!owner->HasKey("Resources"))
                owner = holder.getDict();
            // Further pages with the same dictionary return from here quickly, since mVisited
            // already has it.
            walk.Filter(owner, 0);
        }
    } catch (const PdfDecodeCutError& e) {
        // A content whose names cannot all be read: the resources not
        // filtered yet (those it uses among them) keep their spaces.
        TS_LOG_WARN("UPdfGfxResourceUtils::FilterDocumentColorSpaces")
            << e.what() << "; the colour spaces not filtered yet are kept";
    }
}

} // namespace UPdfGfxResourceUtils
