// Type 1, TrueType and MM Type 1 fonts: their initialisation and their
// embedded programs.
#include "Resource/Font/Simple/LPdfType1Font.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Font/Common/UFreeTypeUtils.h"

namespace {

// Creates the three font kinds and tells whether their embedded programs can be opened. Each New
// constructs the object and then runs its initialisation under PdfReadGuarded with an error text
// of its own; Type 1 and TrueType include the standard-font fallback, MM Type 1 stops at the
// descriptor. The CanOpenFontProgram methods look at the descriptor's references, so they answer
// false before initialisation or without a descriptor.
bool HasProgramRef(const LPdfFontDescriptor* inDescriptor, const char* inKey) {
    return inDescriptor != nullptr && inDescriptor->HasRefWithKey(inKey);
}

} // namespace

std::shared_ptr<LPdfFont> LPdfType1Font::New(const TPdfElement<LPdfDict>& inFontDict) {
    auto font = std::make_shared<LPdfType1Font>(inFontDict);
    PdfReadGuarded("Invalid Type1 Font Dictionary (error: %1)", [&] { font->InitStandardFont(); });
    return font;
}

bool LPdfType1Font::CanOpenFontProgram() {
    const LPdfFontDescriptor* descriptor = GetFontDescriptor();
    // This cheap test comes first, so a font without an embedded program never reaches the stream.
    if (!HasProgramRef(descriptor, "FontFile") && !HasProgramRef(descriptor, "FontFile3"))
        return false;
    try {
        StPdfThrowRefused refuse;
        TPdfElement<LPdfDict> program = GetFontProgramStream();
        std::shared_ptr<LPdfPDFStream> stream;
        if (program.IsEmpty() || !program->GetStreamPtr(stream) || !stream)
            return false;
        // Goes further than the other two kinds: the face must really open. It is a temporary and
        // is gone when the method returns.
        return UFreeTypeUtils::StreamFace(stream).IsOpen();
    } catch (...) {
        return false;
    }
}

std::shared_ptr<LPdfFont> LPdfTrueTypeFont::New(const TPdfElement<LPdfDict>& inFontDict) {
    auto font = std::make_shared<LPdfTrueTypeFont>(inFontDict);
    PdfReadGuarded("Invalid TrueType Font Dictionary (error: %1)",
                   [&] { font->InitStandardFont(); });
    return font;
}

bool LPdfTrueTypeFont::CanOpenFontProgram() {
    // A reference is enough here; its stream is not read.
    return HasProgramRef(GetFontDescriptor(), "FontFile2");
}

std::shared_ptr<LPdfFont> LPdfMMType1Font::New(const TPdfElement<LPdfDict>& inFontDict) {
    auto font = std::make_shared<LPdfMMType1Font>(inFontDict);
    PdfReadGuarded("Invalid Multiple-Master Font Dictionary (error: %1)",
                   [&] { font->InitDescFont(); });
    return font;
}

bool LPdfMMType1Font::CanOpenFontProgram() {
    const LPdfFontDescriptor* descriptor = GetFontDescriptor();
    return HasProgramRef(descriptor, "FontFile") || HasProgramRef(descriptor, "FontFile3");
}
