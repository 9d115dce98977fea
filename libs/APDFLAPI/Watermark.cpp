#include "APDFLAPI/Watermark.h"

#include "APDFLAPI/RasterReader.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/LPdfDict.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/FMPDFObject.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStreamDevices.h"
#include "Resource/Font/Encoding/UPdfPredefinedEncodings.h"
#include "Resource/Font/Simple/LPdfFontMetricsManager.h"
#include "Resource/Font/Simple/LPdfFontMetricsMap.h"
#include "utils/log/Logger.h"
#include "utils/string/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace APDFLAPI {

namespace {

constexpr double kSize = 60;
constexpr double kAngle = std::numbers::pi / 6;
constexpr const char* kFont = "Helvetica-Bold";
// Helvetica-Bold's average advance and cap height, in text space units, for
// when its metrics cannot be read.
constexpr double kAverageAdvance = 0.611;
constexpr double kCapHeight = 0.718;

// The text's advance and cap height in text space units from the font's
// AFM metrics (WinAnsi glyph names), the fallbacks without them.
void MeasureText(const std::string& inWinAnsi, double& outWidth, double& outHeight) {
    outWidth = kAverageAdvance * double(inWinAnsi.size());
    outHeight = kCapHeight;
    // Read per watermark (once per render): small, and a folder set later is
    // still found.
    const std::unique_ptr<LPdfFontMetricsMap> metrics =
        LPdfFontMetricsManager::LoadFontMetricsFile(kFont);
    if (!metrics)
        return;
    const auto& widths = metrics->GetWidthsByName();
    double width = 0;
    for (unsigned char c : inWinAnsi) {
        const auto found = widths.find(UPdfPredefinedEncodings::GlyphName(eEncoding_WinAnsi, c));
        width += found != widths.end() ? double(found->second) / 1000 : kAverageAdvance;
    }
    outWidth = width;
    if (metrics->GetCapHeight() > 0)
        outHeight = metrics->GetCapHeight() / 1000.0;
}

// The text in the font's WinAnsi encoding (Latin-1 range; others as '?').
std::string WinAnsi(const ustring& inText) {
    std::string out;
    for (char32_t c : utf8_to_utf32(inText))
        out.push_back(c >= 32 && c < 256 && !(c >= 127 && c < 160) ? char(c) : '?');
    return out;
}

// A key "<prefix><n>" that inDict does not have yet.
std::string FreeKey(const TPdfElement<LPdfDict>& inDict, const char* inPrefix) {
    for (int n = 1;; ++n) {
        const std::string key = inPrefix + std::to_string(n);
        StPdfElement taken;
        if (!inDict->FetchElementWithKey(key, taken, false))
            return key;
    }
}

// The page's resources' sub-dictionary inKey, made when missing.
bool SubDictionary(LPdfPDFDoc* inDoc, LPdfPage& ioPage, const char* inKey,
                   TPdfElement<LPdfDict>& outDict) {
    StPdfElement found;
    TPdfElement<LPdfDict> resources;
    if (ioPage.FetchInheritedElement("Resources", found) && found.isDict()) {
        resources = found.StaticCast<LPdfDict>();
    } else {
        TPdfElement<LPdfDict> fresh;
        if (!UPdfObjectUtils::CreateNewDict(inDoc, fresh))
            return false;
        ioPage.GetPageDict()->SetDictWithKey("Resources", fresh);
        if (!ioPage.GetPageDict()->FetchDictWithKey("Resources", resources))
            return false;
    }
    if (resources->FetchDictWithKey(inKey, outDict))
        return true;
    TPdfElement<LPdfDict> fresh;
    if (!UPdfObjectUtils::CreateNewDict(inDoc, fresh))
        return false;
    resources->SetDictWithKey(inKey, fresh);
    return resources->FetchDictWithKey(inKey, outDict);
}

// An opacity state for fill and stroke, or an empty reference at full
// opacity.
bool OpacityState(LPdfPDFDoc* ioDoc, double inOpacity, SPdfObjRef& outRef) {
    if (!(inOpacity < 1))
        return true;
    TPdfElement<LPdfDict> state;
    if (!UPdfObjectUtils::CreateNewDict(ioDoc, state, &outRef))
        return false;
    state->SetNameWithKey("Type", "ExtGState");
    const double opacity = std::max(0.0, inOpacity);
    state->SetRealWithKey("ca", opacity);
    state->SetRealWithKey("CA", opacity);
    return true;
}

// Stamps every page: inStamp(page, commands) registers the watermark's
// resources on the page and appends its drawing; the page's own content is
// kept in a q/Q pair before the "Watermark" marked-content sequence. A page
// that fails stops the stamping there; pages already stamped keep their
// watermark, since the render goes on with whatever was stamped. True when at
// least one page was stamped.
template <class Stamp> bool StampEveryPage(LPdfCatalog& ioCatalog, Stamp&& inStamp) {
    int32_t stamped = 0;
    try {
        for (int32_t i = 0; i < ioCatalog.GetPageCount(); ++i) {
            LPdfPage* page = ioCatalog.GetPageAt(i);
            if (!page)
                continue;
            FM::PDFCommandStream commands;
            FM::GetPageCommandStream(*page, commands);
            commands.AppendMissingQ();
            commands.InsertCommand(0, "q");
            commands.AddCommand("Q");
            commands.AddCommandWithObject("BMC", FM::PDFName::New("Watermark"));
            commands.AddCommand("q");
            if (!inStamp(*page, commands))
                continue;
            commands.AddCommand("Q");
            commands.AddCommand("EMC");
            FM::SetPageCommandStream(*page, commands);
            ++stamped;
        }
    } catch (const std::exception& e) {
        TS_LOG_WARN("ApplyWatermark").put_cstr(e.what());
    }
    return stamped > 0;
}

// A new image XObject of 8-bit samples, Flate-compressed.
bool ImageStream(LPdfPDFDoc* ioDoc, int32_t inWidth, int32_t inHeight, const char* inSpace,
                 const std::vector<uint8_t>& inSamples, TPdfElement<LPdfDict>& outDict,
                 SPdfObjRef& outRef) {
    if (!UPdfObjectUtils::CreateNewStreamDict(ioDoc, outDict, &outRef) || outDict.IsEmpty())
        return false;
    outDict->SetNameWithKey("Type", "XObject");
    outDict->SetNameWithKey("Subtype", "Image");
    outDict->SetIntWithKey("Width", inWidth);
    outDict->SetIntWithKey("Height", inHeight);
    outDict->SetNameWithKey("ColorSpace", inSpace);
    outDict->SetIntWithKey("BitsPerComponent", 8);
    outDict->SetBoolWithKey("Interpolate", true);
    std::shared_ptr<LPdfPDFStream> stream;
    if (!outDict->GetStreamPtr(stream) || !stream)
        return false;
    stream->MakeFlate();
    stream->Open(LPdfPDFStream::kModeWrite);
    stream->SetSize(0);
    LPdfStreamOStream out(*stream);
    out.write(reinterpret_cast<const char*>(inSamples.data()), std::streamsize(inSamples.size()));
    out.flush();
    return bool(out);
}

// The image file's PNG as an image XObject with its alpha as soft mask,
// stamped on every page over page 0's crop box (covering it, proportions
// kept, centred). False when the file is missing or no PNG.
bool ApplyImageWatermark(LPdfPDFDoc* ioDoc, const WatermarkSettings& inSettings) {
    std::string bytes;
    if (!ReadWholeFile(inSettings.image, bytes))
        return false;
    std::string error;
    const ImagePtr png = ReadPNG(bytes, &error, true);
    if (!png) {
        TS_LOG_WARN("ApplyWatermark").put_cstr(error.c_str());
        return false;
    }
    LPdfCatalog* catalog = ioDoc->GetCatalog();
    if (!catalog || catalog->GetPageCount() < 1)
        return false;
    const int64_t pixels = int64_t(png->width) * png->height;
    std::vector<uint8_t> rgb(static_cast<std::size_t>(pixels * 3));
    std::vector<uint8_t> alpha(static_cast<std::size_t>(pixels));
    for (int32_t y = 0; y < png->height; ++y) {
        const uint8_t* row = png->row(y);
        for (int32_t x = 0; x < png->width; ++x) {
            const int64_t at = int64_t(y) * png->width + x;
            std::copy(row + 4 * x, row + 4 * x + 3, rgb.begin() + at * 3);
            alpha[std::size_t(at)] = row[4 * x + 3];
        }
    }
    TPdfElement<LPdfDict> image, mask;
    SPdfObjRef imageRef, maskRef, stateRef;
    if (!ImageStream(ioDoc, png->width, png->height, "DeviceRGB", rgb, image, imageRef) ||
        !ImageStream(ioDoc, png->width, png->height, "DeviceGray", alpha, mask, maskRef))
        return false;
    image->SetRefWithKey("SMask", maskRef);
    if (!OpacityState(ioDoc, inSettings.opacity, stateRef))
        return false;

    // Cover page 0's crop box, keeping the image's proportions.
    const tsu::Rect2D box = catalog->GetPageAt(0)->GetCropBox();
    const double w = box.right() - box.left(), h = box.top() - box.bottom();
    const double p = double(png->height) / png->width;
    double q, r;
    if (p > h / w) {
        q = std::trunc(w);
        r = std::trunc(q * p);
    } else {
        r = std::trunc(h);
        q = std::trunc(r / p);
    }
    const double x = box.left() + w / 2 - std::trunc(q / 2);
    const double y = box.bottom() + h / 2 - std::trunc(r / 2);

    return StampEveryPage(*catalog, [&](LPdfPage& ioPage, FM::PDFCommandStream& ioCommands) {
        TPdfElement<LPdfDict> xobjects, states;
        if (!SubDictionary(ioDoc, ioPage, "XObject", xobjects))
            return false;
        const std::string imageKey = FreeKey(xobjects, "Imw");
        xobjects->SetRefWithKey(imageKey, imageRef);
        if (inSettings.opacity < 1 && SubDictionary(ioDoc, ioPage, "ExtGState", states)) {
            const std::string stateKey = FreeKey(states, "GSw");
            states->SetRefWithKey(stateKey, stateRef);
            ioCommands.AddCommandWithObject("gs", FM::PDFName::New(stateKey));
        }
        ioCommands.AddCommandWithSixNumbers("cm", q, 0, 0, r, x, y);
        ioCommands.AddCommandWithObject("Do", FM::PDFName::New(imageKey));
        return true;
    });
}

} // namespace

bool ApplyWatermark(LPdfPDFDoc* ioDoc, const WatermarkSettings& inSettings) {
    if (!ioDoc)
        return false;
    if (inSettings.text.empty()) {
        if (inSettings.image.path().size() <= 2)
            return false;
        try {
            return ApplyImageWatermark(ioDoc, inSettings);
        } catch (const std::exception& e) {
            TS_LOG_WARN("ApplyWatermark").put_cstr(e.what());
            return false;
        }
    }
    try {
        LPdfCatalog* catalog = ioDoc->GetCatalog();
        if (!catalog || catalog->GetPageCount() < 1)
            return false;
        const tsu::Rect2D box = catalog->GetPageAt(0)->GetCropBox();
        const std::string text = WinAnsi(inSettings.text);
        // Written in hexadecimal: any byte is safe inside the string.
        std::string hexText = "<";
        for (unsigned char c : text) {
            hexText.push_back("0123456789ABCDEF"[c >> 4]);
            hexText.push_back("0123456789ABCDEF"[c & 15]);
        }
        hexText.push_back('>');
        // Placement from page 0: the turned text box centred on the crop box.
        double advance = 0, capHeight = 0;
        MeasureText(text, advance, capHeight);
        const double w = advance * kSize;
        const double h = capHeight * kSize;
        const double a = std::atan2(h, w);
        const double half = std::sqrt(w * w + h * h) / 2;
        const int dx = int(std::cos(a + kAngle) * half);
        const int dy = int(std::sin(a + kAngle) * half);
        const double tx = box.left() + (box.right() - box.left()) / 2 - dx;
        const double ty = box.bottom() + (box.top() - box.bottom()) / 2 - dy;

        TPdfElement<LPdfDict> font, state;
        SPdfObjRef fontRef, stateRef;
        if (!UPdfObjectUtils::CreateNewDict(ioDoc, font, &fontRef))
            return false;
        font->SetNameWithKey("Type", "Font");
        font->SetNameWithKey("Subtype", "Type1");
        font->SetNameWithKey("BaseFont", kFont);
        font->SetNameWithKey("Encoding", "WinAnsiEncoding");
        const bool translucent = inSettings.opacity < 1;
        if (translucent) {
            if (!UPdfObjectUtils::CreateNewDict(ioDoc, state, &stateRef))
                return false;
            state->SetNameWithKey("Type", "ExtGState");
            const double opacity = std::max(0.0, inSettings.opacity);
            state->SetRealWithKey("ca", opacity);
            state->SetRealWithKey("CA", opacity);
        }
        // Black in DeviceRGB, as the renderer's colour management takes it
        // to every process plate of a CMYK render (DeviceGray would reach the
        // black plate only).
        return StampEveryPage(*catalog, [&](LPdfPage& ioPage, FM::PDFCommandStream& ioCommands) {
            TPdfElement<LPdfDict> fonts, states;
            if (!SubDictionary(ioDoc, ioPage, "Font", fonts))
                return false;
            const std::string fontKey = FreeKey(fonts, "Fw");
            fonts->SetRefWithKey(fontKey, fontRef);
            if (translucent && SubDictionary(ioDoc, ioPage, "ExtGState", states)) {
                const std::string stateKey = FreeKey(states, "GSw");
                states->SetRefWithKey(stateKey, stateRef);
                ioCommands.AddCommandWithObject("gs", FM::PDFName::New(stateKey));
            }
            const FM::PDFObjectPtr zero = FM::PDFNumber::NewInteger(0);
            ioCommands.AddCommandWithObjects("rg", {zero, zero, zero});
            ioCommands.AddCommand("BT");
            ioCommands.AddCommandWithTwoObjects("Tf", FM::PDFName::New(fontKey),
                                                FM::PDFNumber::NewInteger(1));
            ioCommands.AddCommandWithSixNumbers("Tm", kSize * std::cos(kAngle),
                                                kSize * std::sin(kAngle), -kSize * std::sin(kAngle),
                                                kSize * std::cos(kAngle), tx, ty);
            ioCommands.AddCommandWithObject("Tj", FM::PDFString::New(hexText));
            ioCommands.AddCommand("ET");
            return true;
        });
    } catch (const std::exception& e) {
        // The render goes on with what was stamped.
        TS_LOG_WARN("ApplyWatermark").put_cstr(e.what());
        return false;
    }
}

} // namespace APDFLAPI
