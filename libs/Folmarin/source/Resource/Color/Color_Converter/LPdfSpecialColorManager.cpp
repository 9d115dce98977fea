/*
 * Two maps carry the lookup: the first turns a source key into a description, the second turns a
 * description into a written object plus the input, output and profile that the converter chose
 * for its base. On a first request the mode decides which converter query supplies the new base,
 * then a changed clone is written. Later requests with the same key skip both steps. Either way
 * the result comes from the document's colour space manager by object reference.
 */
#include "Resource/Color/Color_Converter/LPdfSpecialColorManager.h"

#include "Base/PdfFourCC.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Element/LPdfElement.h"
#include "Gfx/Gfx_Core/SPdfContext.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Resources/LPdfResources.h"
#include "utils/log/Logger.h"

bool LPdfSpecialColorManager::FetchCreateSpecialColorSpace(
    const std::shared_ptr<LPdfColorSpace>& inSource, SPdfContext* inContext,
    std::shared_ptr<LPdfColorSpace>& outInput, std::shared_ptr<LPdfColorSpace>& outOutput,
    std::shared_ptr<LPdfColorSpace>& outDesired, UICCUtils::ProfilePtr* outExtra) {
    if (!inSource)
        return false;
    std::shared_ptr<LPdfResources> resources = inContext ? inContext->GetResources() : nullptr;
    // Resources take part in the key: a Separation over DeviceCMYK can need a different target
    // where the resources define DefaultCMYK, so the two cases must not share an entry.
    const std::string sourceKey = inSource->GetCSKey(resources.get());
    std::shared_ptr<LPdfColorSpace> input, output;
    UICCUtils::ProfilePtr extra;
    std::string description;
    auto known = mDescriptions.find(sourceKey);
    if (known != mDescriptions.end()) {
        description = known->second;
    } else {
        description = inSource->GetFamilyName() + " " + sourceKey;
        // Without a base or alternate the converter is not asked: output stays empty, the space is
        // only cloned, and a successful call hands back empty outInput and outOutput.
        if (std::shared_ptr<LPdfColorSpace> base = inSource->GetBaseAltColorSpace()) {
            std::shared_ptr<LPdfColorSpace> desired;
            bool found = false;
            if (mMode == uint32_t(PdfFourCC("asgn")))
                found = mConverter->FetchColorSpaceForAssignment(base, inContext, input, output,
                                                                 desired, &extra);
            else if (mMode == uint32_t(PdfFourCC("conv")))
                found = mConverter->FetchColorSpaceForConversion(base, inContext, input, output,
                                                                 desired, &extra);
            else
                found = mConverter->FetchColorSpaceForOutput(base, inContext, input, output,
                                                             desired, &extra, true);
            if (!found || !output)
                return false;
            // The target's key joins the description because the written object depends on it as
            // well as on the source. No resources are passed, so no Default space is added.
            description += " " + output->GetCSKey(nullptr);
        }
    }
    auto entry = mSpaces.find(description);
    if (entry == mSpaces.end()) {
        if (known != mDescriptions.end())
            TS_LOG_DEBUG("LPdfSpecialColorManager::FetchCreateSpecialColorSpace")
                << "theDescWasFound";
        SPdfObjRef ref;
        if (!PDF_ASSERT(CreateSpecialColorSpaceRef(inSource, output, ref),
                        "!( CreateSpecialColorSpaceRef( inSourceColorSpace, theOutputColorSpace, "
                        "theColorSpaceRef ) )"))
            return false;
        entry = mSpaces.emplace(description, Entry{input, output, ref, extra}).first;
    }
    // Recorded only after the entry exists, so a failed creation leaves neither map changed and a
    // later call starts again.
    if (known == mDescriptions.end())
        mDescriptions.emplace(sourceKey, description);
    if (_doc != nullptr && _doc->GetColorSpaceManager() != nullptr)
        outDesired = _doc->GetColorSpaceManager()->FetchCreateColorSpace(entry->second.mRef);
    if (!PDF_ASSERT_NOT_NULL(outDesired.get(), "( outDesiredColorSpace.get() ) == NULL"))
        return false;
    outInput = entry->second.mInput;
    outOutput = entry->second.mOutput;
    if (outExtra != nullptr)
        *outExtra = entry->second.mExtra;
    return true;
}

bool LPdfSpecialColorManager::CreateSpecialColorSpaceRef(
    const std::shared_ptr<LPdfColorSpace>& inSource,
    const std::shared_ptr<LPdfColorSpace>& inOutput, SPdfObjRef& outRef) {
    StPdfElement element;
    if (!inSource->CreateConvertedColorSpaceElement(inOutput, element) || element.IsEmpty())
        return false;
    // The reference, not the element, is what the cache keeps; an invalid one here means the clone
    // is still a direct object.
    outRef = element->GetObjectRef();
    if (!outRef.IsValid()) {
        // A direct source gives a direct copy: it becomes an object of its
        // own so that every user can share it.
        StPdfElement holder;
        if (_doc == nullptr || !_doc->CreateNewClone(element, holder, 0, nullptr))
            return false;
        outRef = holder->GetObjectRef();
    }
    return PDF_ASSERT(outRef.IsValid(), "!( outColorSpaceRef.IsValid() )");
}
