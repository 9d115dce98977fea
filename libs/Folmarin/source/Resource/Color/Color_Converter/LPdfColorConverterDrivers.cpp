// The drivers of LPdfColorConverter: the walk of a document, of a page's
// content and of any content handed out by an accessor, and the conversion
// of the resources the pages use.
//
// Each content is rewritten into new bytes that replace the old ones only
// when the whole walk succeeded, and each image, shading and pattern
// commits its own change at its end, so a failure leaves the object it
// happened in as it was.
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"

#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Gfx/Gfx_Core/LPdfResourceInfo.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "Gfx/Gfx_Core/SPdfColorConvLevel.h"
#include "Gfx/Gfx_Core/SPdfPageContext.h"
#include "Gfx/Gfx_Core/SPdfResourceContext.h"
#include "Gfx/Gfx_Core/UPdfGfxResourceUtils.h"
#include "Gfx/Gfx_Core/UPdfMatrixUtils.h"
#include "Gfx/Gfx_State/LPdfGfxColorEditState.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextLineEditState.h"
#include "IO/LPdfPDFStream.h"
#include "IO/PdfDecodeCut.h"
#include "Parsing/PdfGfxOperator.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Patterns/LPdfPattern.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/Shadings/LPdfShading.h"
#include "Resource/XObjects/LPdfForm.h"
#include "Resource/XObjects/LPdfImage.h"
#include "utils/log/Logger.h"
#include "utils/string/ustring.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {

using ColorState = LPdfGfxColorEditState;

// ConvertGfxStep compares these two codes with the accessor's current operator, so the stack of
// conversion levels opens and closes in step with the content's own q and Q.
constexpr uint32_t kOpSave = PdfGfxOperatorCode("q");
constexpr uint32_t kOpRestore = PdfGfxOperatorCode("Q");

} // namespace

// Colour spaces whose definitions a walk converts, each once per set of
// resources, in the order met, with a context that outlives the walk's
// accessor.
struct SPdfPendingSpaceConversions {
    // The space is held by shared pointer, so while an entry waits its address cannot be taken by
    // another space and the raw pointer kept in mSeen stays unambiguous. The context is owned
    // because the entry is used only after the content has been rewritten.
    struct Entry {
        std::shared_ptr<LPdfColorSpace> mSpace;
        std::unique_ptr<SPdfContext> mContext;
    };

    // The key is the pair of space and resources. A space used for both fill and stroke under one
    // set of resources gives one entry; the same space met under two sets gives two, each with its
    // own context. A repeat returns before a context is built.
    void Add(const std::shared_ptr<LPdfColorSpace>& inSpace, SPdfContext& inContext) {
        const std::shared_ptr<LPdfResources> resources = inContext.GetResources();
        if (!mSeen.emplace(inSpace.get(), resources.get()).second)
            return;
        // The accessor's own context goes with the accessor; its parent (the
        // page's, form's or pattern's) answers the same resources.
        std::unique_ptr<SPdfContext> context =
            inContext.GetParent() != nullptr
                ? inContext.GetParent()->Clone()
                : std::make_unique<SPdfResourceContext>(resources, nullptr);
        mEntries.push_back({inSpace, std::move(context)});
    }

    std::vector<Entry> mEntries;
    std::set<std::pair<const LPdfColorSpace*, const LPdfResources*>> mSeen;
};

namespace {

// The conversion stack of one content walk; whatever q left open is freed
// with it.
struct SPdfColorConvWalk {
    explicit SPdfColorConvWalk(LPdfColorConverter* inConverter) : mBase(inConverter) {}
    // Levels pushed by q hang above mBase, which is a member of the walk itself. The destructor
    // unwinds down to that base, so content with more q than Q, or a walk ended by an exception,
    // leaves no level behind.
    ~SPdfColorConvWalk() { PopColorConvLevelsToBase(mTop); }
    SPdfColorConvWalk(const SPdfColorConvWalk&) = delete;
    SPdfColorConvWalk& operator=(const SPdfColorConvWalk&) = delete;

    SPdfColorConvLevel mBase;
    // The innermost open level. It is handed to ConvertGfxStep by reference so that q and Q can
    // move it. At first it points into this very object, which is why a walk cannot be copied: the
    // copy's pointer would still lead to the first walk's base.
    SPdfColorConvLevel* mTop = &mBase;
    // Set when a failure of a lesser severity ended the walk: the rest of the
    // content is copied as it is.
    bool mStopped = false;
    SPdfPendingSpaceConversions mPending;
};

// Points the converter's pending list at a walk's for the walk's duration.
class StPendingSpaces {
  public:
    // The slot's earlier value is saved and put back by the destructor, also when an exception
    // leaves the scope, so a walk started inside another gets its own list and the outer one then
    // carries on with its list. A null list makes ConvertGfxColorSpace convert definitions at
    // once.
    StPendingSpaces(SPdfPendingSpaceConversions*& ioSlot, SPdfPendingSpaceConversions* inList)
        : mSlot(ioSlot), mSaved(ioSlot) {
        mSlot = inList;
    }
    ~StPendingSpaces() { mSlot = mSaved; }
    StPendingSpaces(const StPendingSpaces&) = delete;
    StPendingSpaces& operator=(const StPendingSpaces&) = delete;

  private:
    SPdfPendingSpaceConversions*& mSlot;
    SPdfPendingSpaceConversions* mSaved;
};

PdfDoubles ToDoubles(const std::vector<double>& inValues) {
    return PdfDoubles(inValues.begin(), inValues.end());
}
// The content writer keeps five decimals of a colour component.
constexpr double kContentColourScale = 1e5;

std::vector<double> ToVector(const PdfDoubles& inValues) {
    return std::vector<double>(inValues.begin(), inValues.end());
}

// CMYK values under an ink limit are rounded down to what the writer keeps,
// so that the total written never rounds up past the limit.
std::vector<double> InkLimited(const PdfDoubles& inValues, bool inLimited) {
    // With a limit in force 0.333338 becomes 33333.8, is floored to 33333 and comes back as
    // 0.33333, where rounding to the nearest would give 0.33334. Four such components could
    // together exceed the limit. Colours that do not have exactly four components pass unchanged.
    std::vector<double> values = ToVector(inValues);
    if (inLimited && values.size() == 4) {
        for (double& v : values)
            v = std::floor(v * kContentColourScale) / kContentColourScale;
    }
    return values;
}

std::string DescribeRef(const SPdfObjRef& inRef) {
    return std::to_string(inRef.mObjNum) + " " + std::to_string(inRef.mGenNum) + " R";
}

// The context of a recorded resource: the resource dictionary that holds
// the Default colour spaces in force where it is used, or none.
std::unique_ptr<SPdfResourceContext> ContextOf(LPdfPDFDoc* inDoc,
                                               const SPdfResourceInfoBase& inInfo) {
    // Only the first entry of the default colour space map, and the first dictionary counted for
    // it, is looked up. Null is an ordinary answer here: the callers pass it on as a null context.
    if (inInfo.mDefaultColorSpaceMap.empty() ||
        inInfo.mDefaultColorSpaceMap.begin()->second->mResourceCountMap.empty())
        return nullptr;
    StPdfElement resources;
    if (!PDF_ASSERT(
            inDoc->FetchDescribedElement(
                ustring(
                    inInfo.mDefaultColorSpaceMap.begin()->second->mResourceCountMap.begin()->first),
                resources),
            "!( _doc->FetchDescribedElement( resIter->second->mDefaultColorSpaceMap.begin() "
            "->second->mResourceCountMap.begin() ->first, theResElem ) )") ||
        !resources.isDict())
        return nullptr;
    return std::make_unique<SPdfResourceContext>(
        LPdfResources::NewResources(inDoc, resources.getDict(), TPdfElement<LPdfDict>()), nullptr);
}

} // namespace

void LPdfColorConverter::ConvertDocument() {
    ConvertDocumentSelf();
}

void LPdfColorConverter::ConvertDocumentSelf() {
    // The resources are collected before any page is rewritten, and ConvertResources later works
    // from that same collection, so colour spaces added to the pages in between do not enter it.
    // The lists of converted and cut items start empty on each run.
    mConverted.clear();
    mCut.clear();
    if (!PDF_ASSERT_NOT_NULL(_doc, "( _doc ) == NULL"))
        return;
    LPdfResourceInfo info;
    UPdfGfxResourceUtils::CollectDocumentResources(*_doc, info);
    UPdfGfxResourceUtils::CloneAllWithDefaultColorSpaces(info, *_doc);
    LPdfCatalog* catalog = _doc->GetCatalog();
    if (catalog != nullptr) {
        for (int32_t i = 0; i < catalog->GetPageCount(); ++i) {
            LPdfPage* page = catalog->GetPageAt(i);
            if (page == nullptr)
                continue;
            // Only cut data is forgiven here: the page is noted as cut, is not listed as
            // converted, and the next page follows. Another exception leaves this loop and ends
            // the conversion of the document.
            try {
                ConvertPage(*page);
            } catch (const PdfDecodeCutError& e) {
                NoteCut(e.what());
                continue;
            }
            // Pages are reported counting from one, so index 0 is noted as "page 1". A page
            // without contents is noted as well, since ConvertPage returns normally for it.
            NoteConverted("page " + std::to_string(i + 1));
        }
    }
    ConvertResources(info);
    // This comes last, when both the page contents and the resources have taken on their new
    // colour spaces.
    UPdfGfxResourceUtils::FilterDocumentColorSpaces(*_doc, true, mSpotToProcess, mDeviceNToProcess);
}

void LPdfColorConverter::ConvertPage(LPdfPage& ioPage) {
    TPdfElement<LPdfDict> page = ioPage.GetPageDict();
    StPdfElement contents;
    if (page.IsEmpty() || !page->FetchElementWithKey("Contents", contents, true))
        return;
    if (ioPage.GetResources()) {
        // ConvertContent supplies the two callbacks and the rewriter calls them: one for each step
        // of the content, the other before the old content is replaced. The definitions of shared
        // colour spaces are converted in that second call.
        ConvertContent([&](const PdfGfxStepFunction& inStep,
                           const PdfGfxBeforeReplaceFunction& inBeforeReplace) {
            PdfRewritePageContent(ioPage, inStep, nullptr, true, inBeforeReplace);
        });
        return;
    }
    // A page without resources: the colour spaces the conversion names go
    // into a new Resources dictionary of the page.
    const std::vector<TPdfElement<LPdfDict>> streams = FM::ContentStreamsOf(contents);
    PdfRequireWholeData(streams);
    // The old bytes are read in full into a buffer of their own, so the rewriting below works from
    // the buffer and the page's streams stay as they are.
    const std::string before = PdfReadContentBytes(streams);
    SPdfPageContext pageContext(&ioPage, nullptr);
    const SPdfResourceContext context(
        LPdfResources::NewResources(_doc, TPdfElement<LPdfDict>(), page), &pageContext);
    std::string after;
    ConvertContent(
        [&](const PdfGfxStepFunction& inStep, const PdfGfxBeforeReplaceFunction& inBeforeReplace) {
            // The whole new content is built in memory first. If the rewriting throws,
            // inBeforeReplace is not reached, so no shared colour space definition is converted
            // and the page keeps its old Contents.
            after = PdfRewriteContentBytes(_doc, before, context, inStep);
            inBeforeReplace();
        });
    SPdfObjRef ref;
    TPdfElement<LPdfDict> streamDict;
    std::shared_ptr<LPdfPDFStream> stream;
    if (!PDF_ASSERT(
            UPdfObjectUtils::CreateNewStreamDict(_doc, streamDict, &ref) && !streamDict.IsEmpty() &&
                streamDict->GetStreamPtr(stream) && stream,
            "!( UPdfObjectUtils::CreateNewStreamDict( i_docID, streamDict, &o_streamRef ) )"))
        return;
    stream->MakeFlate();
    stream->Open(LPdfPDFStream::kModeWrite);
    stream->SetSize(0);
    int64_t length = int64_t(after.size());
    // Empty content skips the write but still gets its stream, so the page then refers to an empty
    // content stream.
    if (length > 0)
        PDF_CHECK_STATUS(stream->Write(after.data(), length), "LPdfColorConverter::ConvertPage");
    stream->Open(LPdfPDFStream::kModeRead);
    // The page is pointed at the new stream only after the bytes are written and the stream has
    // been opened for reading again. A failed write leaves before this line, with the old Contents
    // still in place.
    page->SetRefWithKey("Contents", ref);
}

void LPdfColorConverter::ConvertContent(
    const std::function<void(const PdfGfxStepFunction&, const PdfGfxBeforeReplaceFunction&)>&
        inRewrite) {
    // Both callbacks below need the same walk, and a std::function must be able to copy what it
    // holds. The walk itself cannot be copied, so the callbacks share it through a pointer.
    auto walk = std::make_shared<SPdfColorConvWalk>(this);
    // The list stays installed while inRewrite runs, so definitions met in any step are gathered
    // in this walk and not changed on the spot.
    const StPendingSpaces pending(mPendingSpaces, &walk->mPending);
    inRewrite(
        [this, walk](LPdfGfxAccessor& ioAccessor) {
            if (walk->mStopped)
                return;
            try {
                ConvertGfxStep(ioAccessor, walk->mTop);
            } catch (const LPdfException& e) {
                // Severity 2 goes up through the rewriter to the caller and gives up the whole
                // content. A lesser failure is logged and stops the conversion only, so the
                // rewriter can still finish; definitions gathered before that point are then
                // converted as usual.
                if (e.severity() == 2)
                    throw;
                TS_LOG_ERROR("LPdfColorConverter::ConvertGfxAccessor") << "error: " << e.what();
                walk->mStopped = true;
            }
        },
        [this, walk] { ConvertPendingSpaces(walk->mPending); });
}

// Here the converter pulls the objects from the accessor itself, where ConvertContent is called
// back by a rewriter. No stop flag is needed: a lesser failure leaves the loop, and the objects
// after it are not read by this method.
void LPdfColorConverter::ConvertGfxAccessor(LPdfGfxAccessor& ioAccessor) {
    SPdfColorConvWalk walk(this);
    {
        const StPendingSpaces pending(mPendingSpaces, &walk.mPending);
        try {
            while (ioAccessor.GetNextGfxObject() != kGfxOp_None)
                ConvertGfxStep(ioAccessor, walk.mTop);
        } catch (const LPdfException& e) {
            if (e.severity() == 2)
                throw;
            TS_LOG_ERROR("LPdfColorConverter::ConvertGfxAccessor") << "error: " << e.what();
        }
    }
    // Reached after a full walk and after a lesser failure. When a severity 2 failure is thrown
    // on, this line is skipped and the gathered definitions are dropped with the walk,
    // unconverted.
    ConvertPendingSpaces(walk.mPending);
}

void LPdfColorConverter::ConvertPendingSpaces(SPdfPendingSpaceConversions& ioPending) {
    // Deferring is switched off while the list is worked through. If converting one definition
    // added to the same vector, the vector could reallocate under the loop and leave its reference
    // dangling.
    const StPendingSpaces direct(mPendingSpaces, nullptr);
    for (SPdfPendingSpaceConversions::Entry& entry : ioPending.mEntries) {
        // Each entry has its own try, so one space that fails with a lesser severity is logged and
        // the remaining ones are still converted. Severity 2 ends the loop and reaches the caller.
        try {
            entry.mSpace->ConvertColorSpace(this, entry.mContext.get());
        } catch (const LPdfException& e) {
            if (e.severity() == 2)
                throw;
            TS_LOG_ERROR("LPdfColorConverter::ConvertPendingSpaces") << "error: " << e.what();
        }
    }
    ioPending.mEntries.clear();
}

void LPdfColorConverter::ConvertGfxStep(LPdfGfxAccessor& ioAccessor, SPdfColorConvLevel*& ioTop) {
    // Colours are handled before the level moves, so the step for q or Q still works on the level
    // that was in force when the operator was met. Reversed, a Q would have its colours judged by
    // the outer level.
    ConvertGfxObjectColors(ioAccessor, *ioTop);
    if (ioAccessor.mCurrentOperator == kOpSave)
        PushColorConvLevel(ioTop);
    else if (ioAccessor.mCurrentOperator == kOpRestore)
        PopColorConvLevel(ioTop);
}

void LPdfColorConverter::ConvertGfxObjectColors(LPdfGfxAccessor& ioAccessor,
                                                SPdfColorConvLevel& ioState) {
    ConvertGfxColor(ioAccessor, ioState, ColorState::kFill);
    ConvertGfxColor(ioAccessor, ioState, ColorState::kStroke);
    ConvertGfxObject(ioAccessor, ioState);
}

void LPdfColorConverter::ConvertGfxColor(LPdfGfxAccessor& ioAccessor, SPdfColorConvLevel& ioState,
                                         int inSide) {
    // The space must come first, because the values step reads the conversion data that the space
    // step has just stored in the row. An operator such as rg sets space and colour together, so
    // both can be new in one step.
    ConvertGfxColorSpace(ioAccessor, ioState, inSide);
    ConvertGfxColorValues(ioAccessor, ioState, inSide);
}

void LPdfColorConverter::ConvertGfxColorSpace(LPdfGfxAccessor& ioAccessor,
                                              SPdfColorConvLevel& ioState, int inSide) {
    // The input state holds what the source content says and the output state what will be
    // written. Names and values are read from the first and set on the second, so a converted
    // colour is not taken as source again.
    ColorState* input =
        ioAccessor.mInputState ? ioAccessor.mInputState->GetColorEditState() : nullptr;
    ColorState* output =
        ioAccessor.mOutputState ? ioAccessor.mOutputState->GetColorEditState() : nullptr;
    if (!PDF_ASSERT_NOT_NULL(input, "( theInputState ) == NULL") ||
        !PDF_ASSERT_NOT_NULL(output, "( theOutputState ) == NULL"))
        return;
    // Without a new colour space on this side, the row keeps the conversion data stored earlier,
    // and later colours in the same space reuse it.
    if ((ioAccessor.mInputState->GetDirty() & ColorState::SpaceBit(inSide)) == 0)
        return;
    const uint8_t row = uint8_t(inSide);
    SPdfContext* context = ioAccessor.GetGfxContext();
    std::shared_ptr<LPdfResources> resources = context->GetResources();
    std::shared_ptr<LPdfColorSpace> source;
    if (!PDF_ASSERT(resources &&
                        resources->FetchColorSpace(input->GetColorSpaceName(inSide), source) &&
                        source,
                    "!( inGfxAccessor->GetGfxContext()->GetResources()->FetchColorSpace( "
                    "theInputState->GetColorSpaceName( inWantStroke ), theSourceColorSpace ) )"))
        return;
    // A flag left from the previous space would let the reuse branch of ConvertGfxColorValues
    // bring back a black that belongs to that space.
    SetBlackOnlyFlag(ioState, row, false);
    if (source->GetCSType() == kColorSpace_Pattern && !source->GetBaseAltColorSpace()) {
        // A coloured pattern carries its own colours: the pattern converts
        // them as a resource, its name stays.
        SetColorConvData(ioState, row, nullptr);
        SetBlackOnlyConvData(ioState, row, nullptr);
        return;
    }
    std::shared_ptr<LPdfColorSpace> in, out, desired;
    std::string desiredName;
    // Three outcomes are tried in turn: convert the colours into another space, keep the colours
    // and convert the space's definition, or keep the colours and only assign another space. If
    // none applies, the output state's space is left alone.
    if (WantColorConversion(source, context, -1)) {
        if (!PDF_ASSERT(FetchColorSpaceForOutput(source, context, in, out, desired) && desired,
                        "!( FetchColorSpaceForOutput( theSourceColorSpace, "
                        "inGfxAccessor->GetGfxContext(), theInputColorSpace, "
                        "theOutputColorSpace, theDesiredColorSpace ) )"))
            return;
        // The name is added to the same resources from which the source space was fetched, so the
        // content being written can resolve it.
        if (!PDF_ASSERT(resources->FetchAddColorSpaceName(desired, desiredName),
                        "!( inGfxAccessor->GetGfxContext() ->GetResources() "
                        "->FetchAddColorSpaceName( theDesiredColorSpace, "
                        "theDesiredColorSpaceName ) )"))
            return;
        output->SetColorSpace(inSide, desiredName, desired->UsesSCNOperator());
        SetColorConvData(ioState, row, nullptr);
        SetBlackOnlyConvData(ioState, row, nullptr);
        // The row's data was cleared just above, so returning here makes ConvertGfxColorValues do
        // nothing: the component values stay as they are and only the name of the space changes.
        if (CheckImplicitConversion(in, context))
            return;
        std::shared_ptr<LPdfColorConvData> data;
        FetchCreateColorConvData(source, context, data);
        SetColorConvData(ioState, row, data);
        std::shared_ptr<LPdfColorConvData> blackOnly;
        // Failing to set up the black converter does not stop the walk. The row then holds none,
        // and ConvertGfxColorValues builds black directly in the output space.
        try {
            FetchCreateBlackOnlyConvData(source, context, blackOnly);
        } catch (const LPdfException&) {
            TS_LOG_WARN("LPdfColorConverter::ConvertGfxColorSpace")
                << "Can't initialise black only converter for a particular colorspace in this "
                   "job.";
            blackOnly.reset();
        }
        SetBlackOnlyConvData(ioState, row, blackOnly);
        return;
    }
    // With no conversion data in the row, ConvertGfxColorValues returns at once. That is intended
    // for both branches below, which change the space's definition or its name but not the colour
    // values.
    SetColorConvData(ioState, row, nullptr);
    SetBlackOnlyConvData(ioState, row, nullptr);
    if (WantColorSpaceConversion(source, context, -1)) {
        // The definition is shared with every other user of the space: during
        // a walk it is converted only once the walk has succeeded.
        if (mPendingSpaces != nullptr)
            mPendingSpaces->Add(source, *context);
        else
            source->ConvertColorSpace(this, context);
    } else if (WantColorSpaceAssignment(source, context)) {
        if (!PDF_ASSERT(FetchColorSpaceForAssignment(source, context, in, out, desired) && desired,
                        "!( FetchColorSpaceForAssignment( theSourceColorSpace, "
                        "inGfxAccessor->GetGfxContext(), theInputColorSpace, "
                        "theOutputColorSpace, theDesiredColorSpace ) )"))
            return;
        if (!PDF_ASSERT(resources->FetchAddColorSpaceName(desired, desiredName),
                        "!( inGfxAccessor->GetGfxContext() ->GetResources() "
                        "->FetchAddColorSpaceName( theDesiredColorSpace, "
                        "theDesiredColorSpaceName ) )"))
            return;
        output->SetColorSpace(inSide, desiredName, true);
    }
}

void LPdfColorConverter::ConvertGfxColorValues(LPdfGfxAccessor& ioAccessor,
                                               SPdfColorConvLevel& ioState, int inSide) {
    const uint8_t row = uint8_t(inSide);
    SPdfColorConvRow& rowState = ioState.mRows[row];
    const std::shared_ptr<LPdfColorConvData> data = rowState.mConvData;
    if (!data)
        return;
    ColorState* input = ioAccessor.mInputState->GetColorEditState();
    ColorState* output = ioAccessor.mOutputState->GetColorEditState();
    SPdfContext* context = ioAccessor.GetGfxContext();
    const std::string pattern = input->GetPatternName(inSide);
    // This is false only when mLimitBlackToSmallText is set and mKeepBlackText is not. With both
    // off it is true, and WantKeepBlackForObject then accepts every object.
    const bool keepBlackRule = mKeepBlackText || !mLimitBlackToSmallText;
    const bool limited = mInkLimitOther && mInkLimitPercentage > 0;

    if ((ioAccessor.mInputState->GetDirty() & ColorState::ColorBit(inSide)) == 0) {
        // The colour in force is reused: with black kept for small text only,
        // switch between black and the converted colour as the object
        // changes.
        if (!mLimitBlackToSmallText || !rowState.mBlackOnly)
            return;
        // Suppose mKeepBlackText is set, the small text size is 8, and one black is used for text
        // of size 6 and then of size 12. The first gets the black colour and the second the
        // converted one, although the source sets no colour in between.
        const PdfDoubles& wanted = mKeepBlackText && WantKeepBlackForObject(ioAccessor)
                                       ? rowState.mBlackOnlyColor
                                       : rowState.mConvertedColor;
        const std::vector<double> wantedValues = InkLimited(wanted, limited);
        // The comparison uses the ink-limited values, because those are what was last set.
        // Compared with the unrounded ones, an unchanged colour could look different and be
        // written again before each object.
        if (output->GetComponents(inSide) == wantedValues)
            return;
        output->SetColor(inSide, wantedValues, output->GetPatternName(inSide));
        return;
    }

    const PdfDoubles color = ToDoubles(input->GetComponents(inSide));
    const std::shared_ptr<LPdfColorSpace>& source = data->GetSourceColorSpace();
    // A colour without components, such as a pattern that carries only its name, has nothing to
    // convert. The empty colour is stored so that the values of an earlier colour do not linger in
    // the row.
    if (color.empty()) {
        SetBlackOnlyFlag(ioState, row, false);
        SetConvertedColour(ioState, row, color, pattern);
        output->SetColor(inSide, {}, pattern);
        return;
    }
    PdfDoubles converted;
    // The colour is first taken to the source's base space, and PostConvertColor makes the result
    // from that. The black rules are left out on this path, and clearing the flag also keeps the
    // reuse branch from switching to black later.
    if (WantProcessConversionOnly(source, context)) {
        PdfDoubles base;
        source->ConvertToBaseColor(color, base);
        PostConvertColor(data, color, base, converted);
        SetConvertedColour(ioState, row, converted, pattern);
        output->SetColor(inSide, InkLimited(converted, limited), pattern);
        SetBlackOnlyFlag(ioState, row, false);
        return;
    }
    double tint = 1.0;
    // The tint found here is passed to MakeBlackColor further down, so the rebuilt black follows
    // the strength of the source black. It is 1.0 unless IsBlackOnly changes it.
    const bool blackOnly = source->IsBlackOnly(color, &tint);
    SetBlackOnlyFlag(ioState, row, blackOnly);
    // This applies only from DeviceCMYK to DeviceCMYK. The black-only converter is used if the row
    // has one; otherwise the colour goes to PostConvertColor as both source and result, without
    // passing through ConvertColor.
    if (mKeepPureCMYColors && source->GetCSType() == kColorSpace_DeviceCMYK &&
        data->GetOutputColorSpace() &&
        data->GetOutputColorSpace()->GetCSType() == kColorSpace_DeviceCMYK &&
        IsPureVectorColor(color)) {
        if (rowState.mBlackOnlyConvData)
            ConvertColor(rowState.mBlackOnlyConvData, color, converted);
        else
            PostConvertColor(data, color, color, converted);
        SetConvertedColour(ioState, row, converted, std::string());
        output->SetColor(inSide, InkLimited(converted, limited), pattern);
        return;
    }
    ConvertColor(data, color, converted);
    // The converted colour is stored even when black is going to be written, because a later
    // object in the same colour may be too large for the small text rule and need it.
    SetConvertedColour(ioState, row, converted, pattern);
    if (blackOnly && keepBlackRule) {
        PdfDoubles black;
        // With a black converter, black is made in the source space and then converted. Without
        // one it is made in the output space and only passed through PostConvertColor. If there is
        // no output space either, the stored black is empty, and the test below then picks the
        // converted colour.
        if (rowState.mBlackOnlyConvData) {
            PdfDoubles sourceBlack;
            source->MakeBlackColor(tint, sourceBlack);
            ConvertColor(rowState.mBlackOnlyConvData, sourceBlack, black);
        } else if (data->GetOutputColorSpace()) {
            PdfDoubles outputBlack;
            data->GetOutputColorSpace()->MakeBlackColor(tint, outputBlack);
            PostConvertColor(data, color, outputBlack, black);
        }
        SetBlackOnlyColour(ioState, row, black);
    }
    const bool writeBlack = blackOnly && keepBlackRule && WantKeepBlackForObject(ioAccessor) &&
                            !rowState.mBlackOnlyColor.empty();
    // The ink limit rounding is applied only to what goes into the output state. The row keeps the
    // unrounded values, and the reuse branch rounds them again in the same way.
    output->SetColor(inSide, InkLimited(writeBlack ? rowState.mBlackOnlyColor : converted, limited),
                     pattern);
}

void LPdfColorConverter::ConvertGfxObject(LPdfGfxAccessor& ioAccessor,
                                          SPdfColorConvLevel& ioState) {
    // Only an inline image has its data in the content itself. Images, shadings and forms that the
    // content names are handled through ConvertResources.
    if (ioAccessor.mCurrentOperator == kGfxOpInlineImage_Begin)
        ColorConvertInlineImage(ioAccessor, ioState);
}

void LPdfColorConverter::ColorConvertInlineImage(LPdfGfxAccessor& ioAccessor, SPdfColorConvLevel&) {
    TPdfElement<LPdfDict> dict = ioAccessor.InstantiateInlineImage();
    if (dict.IsEmpty() || dict->GetStreamData() == nullptr)
        return;
    SPdfContext* context = ioAccessor.GetGfxContext();
    // The image may name a colour space instead of describing it, so the resources of the content
    // it sits in go along for the lookup.
    PdfResourceStack stack;
    if (std::shared_ptr<LPdfResources> resources = context->GetResources())
        stack.push_back(resources);
    std::shared_ptr<LPdfImage> image = LPdfImage::NewImage(dict, stack);
    if (!image)
        return;
    // An inline image is no numbered object, hence -1 for the object number. The accessor is told
    // of the change only after the conversion returns, so an exception skips that notice.
    ColorConvertImage(*image, context, -1);
    ioAccessor.InlineImageChanged();
}

bool LPdfColorConverter::WantImageConvertToJPEG(const LPdfImage& inImage,
                                                const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                                int32_t inBitsPerComponent) {
    TPdfElement<LPdfDict> dict = inImage.GetElement();
    std::shared_ptr<LPdfPDFStream> stream;
    if (!PDF_ASSERT_NOT_NULL(!dict.IsEmpty() && dict->GetStreamPtr(stream) ? stream.get() : nullptr,
                             "( theStream.get() ) == NULL") ||
        !inColorSpace)
        return false;
    const bool eligible = IsJPEGEligible(inColorSpace->GetCSType(),
                                         inColorSpace->GetNumComponents(), inBitsPerComponent);
    // For JPEG 2000 images under this option, modes 0 and 1 both allow JPEG if the image
    // qualifies, and mode 2 forbids it. With the option off, these images fall through to the
    // general rule below.
    if (mConvertJPXToJPEG && inImage.IsJPX()) {
        // JPEG holds 8-bit grey, RGB and CMYK only; other JPEG 2000 images
        // are re-encoded losslessly instead.
        PdfColorFamily family = inColorSpace->GetBaseCSType();
        const bool jpegFamily = family == kColorSpace_DeviceGray ||
                                family == kColorSpace_DeviceRGB || family == kColorSpace_DeviceCMYK;
        return mImageJPEGMode != 2 && eligible && jpegFamily;
    }
    // Mode 1 turns every eligible image into JPEG, while mode 0 does so only for images that are
    // DCT already. In mode 0 a Flate-coded RGB image therefore keeps out of JPEG even if it is
    // eligible.
    if (mImageJPEGMode == 1 || (mImageJPEGMode == 0 && inImage.IsDCT()))
        return eligible;
    return false;
}

bool LPdfColorConverter::WantKeepBlackForObject(LPdfGfxAccessor& inAccessor) {
    if (!mLimitBlackToSmallText)
        return true;
    // When black is limited to small text, only the four text-showing operators can qualify. Paths
    // and other objects get the converted colour whatever their size.
    const uint32_t op = inAccessor.mCurrentOperator;
    if (op != PdfGfxOperatorCode("Tj") && op != PdfGfxOperatorCode("TJ") &&
        op != PdfGfxOperatorCode("'") && op != PdfGfxOperatorCode("\""))
        return false;
    const LPdfGfxTextEditState* text = inAccessor.mInputState->GetTextEditState();
    if (text == nullptr)
        return false;
    // This maps one unit of the font to text space: scaling is a percentage and acts on the width
    // only, and rise shifts the baseline. The text matrix and then the context's matrix are
    // applied after it, in that order, so that the scale taken out below is the size on the page.
    tsu::Matrix2D textSpace(text->GetFontSize() * text->GetScaling() / 100.0, 0, 0,
                            text->GetFontSize(), 0, text->GetRise());
    if (const LPdfGfxTextLineEditState* line = inAccessor.mInputState->GetTextLineEditState())
        textSpace = textSpace.multiply(line->GetTextMatrix());
    tsu::Matrix2D ctm;
    inAccessor.GetGfxContext()->GetFullMatrix(ctm);
    textSpace = textSpace.multiply(ctm);
    Point2D translation;
    double scaleX = 0, scaleY = 0, rotation = 0, skew = 0;
    UPdfMatrixUtils::Decompose(textSpace, translation, scaleX, scaleY, rotation, skew);
    if (std::isnan(scaleY))
        return false;
    // The limit itself counts as small. A 12 point font under a matrix that halves everything
    // gives a scaleY of 6 and passes a limit of 8; unscaled it gives 12 and fails.
    return mSmallTextSize >= scaleY;
}

void LPdfColorConverter::ConvertResources(const LPdfResourceInfo& inInfo) {
    // The resources are converted kind by kind in this order, with forms last. The numbers 1 and 2
    // are the PDF pattern types, tiling and shading.
    static const std::pair<uint32_t, uint32_t> kOrder[] = {
        {kPdfResXObject, kPdfXObjectImage},
        {kPdfResShading, 0},
        {kPdfResPattern, 1},
        {kPdfResPattern, 2},
        {kPdfResXObject, kPdfXObjectForm},
    };
    for (const auto& kind : kOrder) {
        const LPdfResourceInfo::RefMap& map = inInfo.GetConstMapByType(kind.first, kind.second);
        for (const auto& entry : map) {
            const SPdfResourceInfo& info = *entry.second;
            StPdfElement element;
            if (!PDF_ASSERT(_doc->FetchElement(info.mObjectRef, element),
                            "!( _doc->FetchElement( resIter->second->mObjectRef, theElem ) )"))
                continue;
            std::unique_ptr<SPdfResourceContext> context = ContextOf(_doc, info);
            try {
                if (kind.first == kPdfResXObject && kind.second == kPdfXObjectImage) {
                    const auto* imageInfo = dynamic_cast<const SPdfImageInfo*>(&info);
                    // An image mask has no colours of its own; it is painted with the current fill
                    // colour, which is converted in the content. The recorded flag is tested first
                    // to save building the image, and the image itself is asked again below.
                    if ((imageInfo != nullptr && imageInfo->mIsImageMask) || !element.isStream())
                        continue;
                    PdfResourceStack stack;
                    // An empty set of resources stands in when there is no context, so the image
                    // always gets a stack with one entry.
                    stack.push_back(context && context->GetResources()
                                        ? context->GetResources()
                                        : LPdfResources::NewResources(_doc, TPdfElement<LPdfDict>(),
                                                                      TPdfElement<LPdfDict>()));
                    std::shared_ptr<LPdfImage> image =
                        LPdfImage::NewImage(element.getStream(), stack);
                    if (!image || image->IsImageMask())
                        continue;
                    ColorConvertImage(*image, context.get(), info.mObjectRef.mObjNum);
                } else if (kind.first == kPdfResShading) {
                    std::shared_ptr<LPdfShading> shading = LPdfShading::NewShading(element);
                    if (!shading)
                        continue;
                    shading->ColorConvert(this, context.get());
                } else if (kind.first == kPdfResPattern) {
                    std::shared_ptr<LPdfPattern> pattern = LPdfPattern::NewPattern(element);
                    if (!pattern)
                        continue;
                    pattern->ColorConvert(this, context.get());
                } else {
                    if (!element.isStream())
                        continue;
                    auto xobject = LPdfXObject::NewXObject(element.getStream(), PdfResourceStack());
                    auto form = std::dynamic_pointer_cast<LPdfForm>(xobject);
                    if (!form)
                        continue;
                    ColorConvertForm(*form, context.get());
                }
            } catch (const PdfDecodeCutError& e) {
                // A resource with cut data is noted and passed over, and the rest go on. Both this
                // continue and the ones inside the try skip NoteConverted, so resources that were
                // passed over are not reported as converted.
                NoteCut(e.what());
                continue;
            }
            // Object 12 of generation 0, for example, is noted as "12 0 R".
            NoteConverted(DescribeRef(info.mObjectRef));
        }
    }
    // These shadings are written directly where they are used and have no object number, so they
    // are found again by their recorded description, which also serves as their name in the
    // report.
    for (const auto& entry : inInfo.mInlineShadingMap) {
        const SPdfInlineResourceInfo& info = *entry.second;
        StPdfElement element;
        if (!PDF_ASSERT(_doc->FetchDescribedElement(ustring(info.mDescription), element),
                        "!( _doc->FetchDescribedElement( theShadingIter->second->mObjectDesc, "
                        "theShadingElem ) )"))
            continue;
        std::shared_ptr<LPdfShading> shading = LPdfShading::NewShading(element);
        if (!shading)
            continue;
        std::unique_ptr<SPdfResourceContext> context = ContextOf(_doc, info);
        try {
            shading->ColorConvert(this, context.get());
        } catch (const PdfDecodeCutError& e) {
            NoteCut(e.what());
            continue;
        }
        NoteConverted(info.mDescription);
    }
}

void LPdfColorConverter::ColorConvertForm(LPdfForm& ioForm, SPdfContext* inContext) {
    TPdfElement<LPdfDict> dict = ioForm.GetElement();
    TPdfElement<LPdfDict> group;
    std::string kind;
    if (!dict.IsEmpty() && dict->FetchDictWithKey("Group", group) &&
        group->FetchNameWithKey("S", kind) && kind == "Transparency")
        TS_LOG_INFO("LPdfColorConverter::ColorConvertForm") << "Contains Transparency";
    // A transparency group is only logged and does not change how the form is converted. The form
    // is converted by its own method, with -1 in place of an object number.
    ioForm.ColorConvert(this, inContext, -1);
}

void LPdfColorConverter::ColorConvertImage(LPdfImage& ioImage, SPdfContext* inContext,
                                           int32_t inObjectNumber) {
    TPdfElement<LPdfDict> dict = ioImage.GetElement();
    if (!dict.IsEmpty() && HasSoftMask(dict))
        TS_LOG_INFO("LPdfColorConverter::ColorConvertImage") << "Contains Transparency";
    std::shared_ptr<LPdfPDFStream> stream;
    if (!PDF_ASSERT_NOT_NULL(!dict.IsEmpty() && dict->GetStreamPtr(stream) ? stream.get() : nullptr,
                             "( theImageStream.get() ) == NULL"))
        return;
    // The error is raised before the two calls below, so a JBIG2 image is refused while it is
    // still unchanged.
    if (ioImage.IsJBIG2())
        PDF_USER_ERROR("TSPDFErrJBIG2NotSupported", kPdfErrError);
    // This must come before the conversion, which would otherwise start from the colour space as
    // it was before the adjustment.
    ioImage.FixJPXColorSpace();
    ioImage.ColorConvert(this, inContext, inObjectNumber);
}
