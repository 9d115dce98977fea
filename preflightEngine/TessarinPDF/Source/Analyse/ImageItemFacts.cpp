// Image items: every image the walks meet (an image XObject drawn by Do or
// an inline image) becomes one BImageItem with its colour space, size,
// depth, effective resolution, filters, masks, alternates, intent,
// placement against the trim and bleed boxes, transparency, overprint and
// the separation checker's ink figures.
//
// Reading samples is the costly part. Its results are kept for the run by
// the image's reference (ImageAnalysisCache), so an image drawn on every
// page, or named from many resource dictionaries, is scanned once.
#include "Analyse/ImageItemFacts.h"

#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/ImageAnalysisCache.h"
#include "Analyse/PageAnalysisContext.h"
#include "Analyse/PageItemFacts.h"
#include "Analyse/SeparationChecker.h"
#include "Element/PdfElements.h"
#include "Gfx/FMGraphicState.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/XObjects/LPdfImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

namespace {

// A resolution in pixels per inch rounded to an integer, held inside the
// 32-bit range.
int32_t ToPpi(double inValue) {
    if (!(inValue > 0))
        return 0;
    const double rounded = inValue + 0.5;
    return rounded >= double(INT32_MAX) ? INT32_MAX : int32_t(rounded);
}

// A size from the image dictionary as the item stores it: negatives as 0.
uint32_t Unsigned(int32_t inValue) {
    return inValue > 0 ? uint32_t(inValue) : 0;
}

// The image dictionary has an SMask other than /None.
bool HasSoftMask(const LPdfImage& inImage) {
    const TPdfElement<LPdfDict> dict = inImage.GetElement();
    StPdfElement mask;
    if (dict.IsEmpty() || !dict->FetchElementWithKey("SMask", mask, true) || mask.isNull())
        return false;
    return !(mask.isName() && mask.getName() == "None");
}

// What the samples tell: the separation checker's figures and, when it
// declines, whether the samples leave no ink.
ImageSampleFacts SampleFacts(LPdfImage& ioImage, const SeparationChecker& inChecker) {
    ImageSampleFacts facts;
    facts.inks = inChecker.AnalyseImageInks(ioImage);
    if (!facts.inks.Analysed() && !ioImage.IsImageMask()) {
        // Samples the decoder rejects are not known to be blank: they are
        // taken to leave ink, and the walk goes on.
        try {
            facts.noInk = ioImage.HasNoInk();
        } catch (const std::exception&) {
            facts.noInk = false;
        }
    }
    return facts;
}

} // namespace

ImageResolution EffectiveResolution(int64_t inWidth, int64_t inHeight, const tsu::Matrix2D& inCtm) {
    ImageResolution out;
    if (inWidth <= 0 || inHeight <= 0)
        return out;
    // hypot neither overflows nor underflows where a² + b² would.
    const double xScale = std::hypot(inCtm.a, inCtm.b);
    const double yScale = std::hypot(inCtm.c, inCtm.d);
    if (!(xScale > 0) || !(yScale > 0) || !std::isfinite(xScale) || !std::isfinite(yScale))
        return out;
    double x = double(inWidth) * 72 / xScale;
    double y = double(inHeight) * 72 / yScale;
    const double high = std::max(x, y), low = std::min(x, y);
    if (high - low > 1 && low > 0 && std::isfinite(high)) {
        out.difference = (high - low) * 100 / low;
    } else {
        x = y = x / 2 + y / 2; // halves first: no overflow to infinity
    }
    out.horizontal = ToPpi(x);
    out.vertical = ToPpi(y);
    return out;
}

bool IsImagePrinted(const LPdfImage& inImage) {
    const StPdfElement alternates = inImage.GetAlternates();
    if (!alternates.isArray())
        return true;
    const TPdfElement<LPdfArray> array = alternates.getArray();
    for (int64_t i = 0; i < array->GetCount(); ++i) {
        StPdfElement entry;
        bool forPrinting = false;
        if (array->FetchElementAt(i, entry, true) && entry.isDict() &&
            entry.getDict()->FetchBoolWithKey("DefaultForPrinting", forPrinting) && forPrinting)
            return false;
    }
    return true;
}

std::vector<std::string> ImageFilterNames(const LPdfImage& inImage) {
    std::vector<std::string> names;
    const TPdfElement<LPdfDict> dict = inImage.GetElement();
    if (dict.IsEmpty())
        return names;
    const auto stream = std::dynamic_pointer_cast<LPdfPDFStream>(dict->GetStreamData());
    if (!stream)
        return names;
    for (LPdfFilter* filter = stream->GetFilters(); filter != nullptr; filter = filter->GetNext())
        names.push_back(filter->GetFilterName(false));
    return names;
}

void ItemFactsHandlers::AnalyseImageItem(const std::string& inPath,
                                         const std::shared_ptr<LPdfImage>& inImage,
                                         FM::GraphicState& ioTracker) {
    if (!inImage)
        return;
    PageAnalysisContext& context = GetContext();
    BDocumentStructure& structure = GetStructure();
    int32_t& counter = context.ImageCounter();
    if (counter < INT32_MAX)
        ++counter;
    auto item = std::make_shared<BImageItem>(counter, ustring(inPath));
    StPageItemScope scope(context, item.get(), structure.pageItems);
    LPdfImage& image = *inImage;

    // Colour: a stencil mask paints the fill colour (a pattern colour walks
    // its cell here), any other image its own space.
    std::shared_ptr<LPdfColorSpace> fillSpace;
    if (image.IsImageMask()) {
        item->stencilMask = true;
        if ((fillSpace = SpaceOf(ioTracker, true))) {
            item->colourSpace = structure.UseColourSpace(fillSpace, ioTracker);
            UseColours(*item, inPath, ioTracker, item->colourSpace, nullptr);
        }
    } else if (const std::shared_ptr<LPdfColorSpace> own = image.GetColorSpace()) {
        item->colourSpace = structure.UseColourSpace(own, ioTracker);
        item->eightBit = own->GetCSType() != kColorSpace_Indexed &&
                         image.GetBitsPerComponent() == 8 && own->GetCSComponentCount() <= 4;
    }
    // Taken after the colour: a pattern's cell pushes states of its own.
    const FM::GraphicState::State& state = ioTracker.topState();

    item->pageIndex = GetPageIndex();
    item->SetMatrix(&state.ctm);
    const Rect2D unit(0, 0, 1, 1);
    item->overlapsTrim = context.OverlapsTrim(state.ctm, unit);
    item->overlapsBleed = context.OverlapsBleed(state.ctm, unit);
    item->renderingIntent = image.GetIntent();
    const TransparencyFacts transparency = GetTransparencyFacts(ioTracker);
    item->transparency =
        transparency.fillAlphaNotOne || transparency.softMaskOrBlend || HasSoftMask(image);

    item->pixelWidth = Unsigned(image.GetWidth());
    item->pixelHeight = Unsigned(image.GetHeight());
    item->bitsPerComponent = Unsigned(image.GetBitsPerComponent());
    item->printed = IsImagePrinted(image);
    for (const std::string& name : ImageFilterNames(image))
        item->AddFilterName(ustring(name));
    item->hasMask = !image.GetMask().IsEmpty();
    item->interpolate = image.GetInterpolate();

    // Inks, from the run's cache when the image was scanned before.
    ImageAnalysisCache& cache = context.GetImageCache();
    const SPdfObjRef ref =
        image.GetElement().IsEmpty() ? SPdfObjRef() : image.GetElement()->GetObjectRef();
    const std::shared_ptr<LPdfColorSpace> own = image.GetColorSpace();
    std::string key = own ? own->GetCSName() : std::string();
    // An inline image of a form drawn from page content is met again
    // whenever that form is drawn from there: its path names it. Others
    // (page content, pattern cells, whose paths do not name the page) are
    // not kept.
    const bool keep = ref.IsValid() || (inPath.rfind("pages[", 0) == 0 &&
                                        inPath.find("/Resources/XObject/") != std::string::npos);
    if (!ref.IsValid())
        key = keep ? "inline " + inPath + "\n" + key : std::string();
    const ImageSampleFacts* facts = cache.Find(ref, key);
    ImageSampleFacts made;
    if (facts == nullptr) {
        made = SampleFacts(image, *context.GetSeparationChecker());
        if (made.inks.pixelsScanned > 0 || !made.inks.Analysed())
            cache.NoteSampled();
        facts = keep ? &cache.Keep(ref, key, std::move(made)) : &made;
    }
    const ImageInks& inks = facts->inks;
    if (inks.Analysed()) {
        item->inkValue = inks.maxInk;
        item->SetProcessHue(inks.processHue);
        std::vector<double> maxima = inks.plateMaxima;
        // Grey plates are kept as grey values, the way grey colours are.
        if (item->colourSpace != nullptr && (item->colourSpace->family == BFamily::DeviceGray ||
                                             item->colourSpace->family == BFamily::CalGray))
            for (double& value : maxima)
                value = 1 - value;
        item->SetPlateMaxima(maxima);
        item->inkAnalysis = inks.inkFlag;
        item->leavesInk = inks.maxInk > 0;
    } else {
        cache.CountRefusal(inks.refusal);
        if (image.IsImageMask()) {
            // A mask paints the fill colour wherever it is not masked out.
            const std::vector<double> colour = ioTracker.GetFillColor().components.Get();
            item->leavesInk = fillSpace == nullptr ||
                              !fillSpace->IsWhite(PdfDoubles(colour.begin(), colour.end()));
        } else {
            item->leavesInk = !facts->noInk;
        }
    }

    const ImageResolution resolution =
        EffectiveResolution(image.GetWidth(), image.GetHeight(), state.ctm);
    item->horizontalResolution = resolution.horizontal;
    item->verticalResolution = resolution.vertical;
    item->resolutionDifference = resolution.difference;

    item->customHalftone = state.halftoneType != 0;
    item->customTransfer = state.hasTransferFunction;
    if (state.fillOverprint) {
        item->fillOverprint = true;
        item->overprintMode = uint32_t(std::max(state.overprintMode, 0));
    }
    structure.pageItems.push_back(std::move(item));
}
