// Type 1 font embedding and printer-mark sections.
#include "Resource/Font/Common/LPdfFontEmbedding.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/FMPDFObject.h"
#include "IO/LPdfPDFStream.h"
#include "IO/PdfDecodeCut.h"
#include "Resource/Font/Common/UFreeTypeUtils.h"
#include "Resource/Font/Encoding/UPdfPredefinedEncodings.h"
#include "Resource/Resources/LPdfResources.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TYPE1_TABLES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Font units to 1000 units per em, truncated toward zero.
int32_t Scaled(int64_t inValue, int64_t inUnitsPerEm) {
    if (inUnitsPerEm <= 0)
        return int32_t(std::clamp<int64_t>(inValue, INT32_MIN, INT32_MAX));
    // The product is formed in 64 bits and clamped afterwards. At 2048 units per em a descender of
    // -217 gives -105, not -106.
    return int32_t(std::clamp<int64_t>(inValue * 1000 / inUnitsPerEm, INT32_MIN, INT32_MAX));
}

// The face's own cap height (OS/2 of OpenType and TrueType programs, else the
// top of its "H"), in font units; false when it has none.
bool FontCapHeight(FT_Face inFace, int64_t& outValue) {
    // The table pointer is null for programs that are not in the OpenType container, and the cap
    // height field exists only from version 2 of the table on.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(inFace, FT_SFNT_OS2)))
        if (os2->version >= 2 && os2->sCapHeight > 0) {
            outValue = os2->sCapHeight;
            return true;
        }
    // The glyph name is tried first, since it does not depend on which charmap is selected. Glyph
    // 0 is the missing glyph and so means "not found" in both lookups.
    FT_UInt glyph = FT_HAS_GLYPH_NAMES(inFace) ? FT_Get_Name_Index(inFace, "H") : 0;
    if (glyph == 0)
        glyph = FT_Get_Char_Index(inFace, 'H');
    if (glyph == 0 || FT_Load_Glyph(inFace, glyph, FT_LOAD_NO_SCALE) != 0)
        return false;
    outValue = inFace->glyph->metrics.horiBearingY;
    return outValue > 0;
}

// The face's dominant vertical stem (StdVW of a Type 1 or CFF program).
bool FontStemV(FT_Face inFace, int64_t& outValue) {
    PS_PrivateRec priv;
    // The call fails for programs without PostScript private data, and a width of 0 means that the
    // program states none. The output is left untouched in both cases.
    if (FT_Get_PS_Font_Private(inFace, &priv) != 0 || priv.standard_width[0] == 0)
        return false;
    outValue = priv.standard_width[0];
    return true;
}

// The first resource name "<prefix><n>", n from 1, that the dictionary does
// not hold.
std::string NewResourceName(const TPdfElement<LPdfDict>& inDict, const char* inPrefix) {
    // Gaps are filled: with F1 and F3 taken the result is F2. An empty handle gives the first name
    // straight away.
    for (int n = 1;; ++n) {
        std::string name = inPrefix + std::to_string(n);
        if (inDict.IsEmpty() || !inDict->HasKey(name))
            return name;
    }
}

// The page's resource dictionary, made when the page has none; the
// sub-dictionary under the key, made (as an indirect object) when missing.
TPdfElement<LPdfDict> SubDictionary(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& inResources,
                                    const char* inKey) {
    // An existing sub-dictionary is returned itself, so callers that add keys change the page's
    // resources directly. An empty result means that creation failed, which callers must test for.
    TPdfElement<LPdfDict> sub;
    if (inResources->FetchDictWithKey(inKey, sub))
        return sub;
    SPdfObjRef ref;
    if (!PDF_ASSERT(UPdfObjectUtils::CreateNewDict(inDoc, sub, &ref),
                    "!( UPdfObjectUtils::CreateNewDict( inDoc, subDict, &subRef ) )"))
        return {};
    inResources->SetRefWithKey(inKey, ref);
    return sub;
}

bool IsPrinterMarksBegin(FM::PDFCommandStream::iterator& ioCommand) {
    // Only the plain BMC form counts, which is the form AddPrinterMarks writes. The operand count
    // is tested before the operand is read, as broken content may lack it.
    if (ioCommand.GetOperator() != "BMC" || ioCommand.GetOperandCount() == 0)
        return false;
    const FM::PDFObjectPtr& tag = ioCommand.GetOperand(0);
    return tag && tag->AsName() && tag->AsName()->GetText() == kPrinterMarksTag;
}

} // namespace

// ---- embedding the font -----------------------------------------------------------

void LPdfFontEmbedding::CreateType1FontDictionary(const UFileSpecCore& inFontFile,
                                                  TPdfElement<LPdfDict>& outFontDict) {
    // Makes the font and its descriptor as two indirect objects, fills both, then links them. The
    // font has to be an indirect object, because AddPrinterMarks puts a reference to it into the
    // page's resources.
    TPdfElement<LPdfDict> descriptor;
    SPdfObjRef fontRef, descriptorRef;
    if (!PDF_ASSERT(UPdfObjectUtils::CreateNewDict(mDoc, outFontDict, &fontRef),
                    "!( UPdfObjectUtils::CreateNewDict( inDoc, fontDict, &fontRef ) )") ||
        !PDF_ASSERT(UPdfObjectUtils::CreateNewDict(mDoc, descriptor, &descriptorRef),
                    "!( UPdfObjectUtils::CreateNewDict( inDoc, fontDescDict, &fontDescRef ) )"))
        return;
    InitializeType1FontDescriptor(inFontFile, descriptor, outFontDict);
    outFontDict->SetRefWithKey("FontDescriptor", descriptorRef);
    // Comes last, when both dictionaries are filled and linked.
    mDoc->ResetFontManager();
}

void LPdfFontEmbedding::InitializeType1FontDescriptor(const UFileSpecCore& inFontFile,
                                                      const TPdfElement<LPdfDict>& ioDescriptor,
                                                      const TPdfElement<LPdfDict>& ioFontDict) {
    FT_Library library = UFreeTypeUtils::GetFreeTypeLibrary();
    FT_Face face = nullptr;
    // Without a library the error is set to 1, so both failures take the same way out below.
    const FT_Error error =
        library ? FT_New_Face(library, inFontFile.native_path().c_str(), 0, &face) : 1;
    if (error != 0) {
        UPdfDebugging::ThrowFmtMsgWithCode(int32_t(error), ustring());
        return;
    }
    // Closes the face on every return and exception from here on. It stands after the error check
    // because there is no face to close before that.
    struct Done {
        FT_Face face;
        ~Done() { FT_Done_Face(face); }
    } done{face};

    const char* postscriptName = FT_Get_Postscript_Name(face);
    // A program without a PostScript name is treated as bare CFF. The flag decides at the end
    // between a FontFile in three sections and a FontFile3 marked Type1C. Both names belong to the
    // face and are valid only while it is open.
    const bool bareCff = postscriptName == nullptr;
    const char* name = bareCff ? face->family_name : postscriptName;
    if (!PDF_ASSERT_CODE(name != nullptr, kPdfErrNull, "( postscriptName ) == NULL"))
        return;
    const int64_t unitsPerEm = face->units_per_EM;

    ioFontDict->SetNameWithKey("Type", "Font");
    ioFontDict->SetNameWithKey("Subtype", "Type1");
    ioFontDict->SetNameWithKey("BaseFont", std::string("SUBSET+") + name);
    // With the range fixed at 0 to 255, Widths needs exactly 256 items and item i is the width of
    // code i.
    ioFontDict->SetIntWithKey("FirstChar", 0);
    ioFontDict->SetIntWithKey("LastChar", 255);

    TPdfElement<LPdfArray> widths;
    SPdfObjRef widthsRef;
    if (!PDF_ASSERT(UPdfObjectUtils::CreateNewArray(mDoc, widths, &widthsRef),
                    "!( UPdfObjectUtils::CreateNewArray( inDoc, widthsArray, &widthsRef ) )"))
        return;
    // Widths per 1000 units of the em, for the codes of MacRomanEncoding:
    // by glyph name where the program has names, else by its charmap.
    std::vector<int32_t> advances(256, 0);
    // A glyph that does not load leaves the 0 already in the list. An advance of 1229 at 2048
    // units per em becomes 600.
    auto advanceOf = [&](FT_UInt inGlyph, int32_t& outAdvance) {
        if (FT_Load_Glyph(face, inGlyph, FT_LOAD_NO_SCALE) != 0)
            return;
        outAdvance = Scaled(face->glyph->metrics.horiAdvance, unitsPerEm);
    };
    if (FT_HAS_GLYPH_NAMES(face)) {
        for (int code = 0; code < 256; ++code) {
            const char* glyphName =
                UPdfPredefinedEncodings::GlyphName(eEncoding_MacRoman, uint8_t(code));
            // Codes without a glyph name, and names the program lacks, keep the width 0, which
            // CheckFontProgram does not compare.
            const FT_UInt glyph =
                std::strcmp(glyphName, ".notdef") == 0 ? 0 : FT_Get_Name_Index(face, glyphName);
            if (glyph != 0)
                advanceOf(glyph, advances[size_t(code)]);
        }
    } else {
        // FreeType reports the end of the charmap through glyph 0. Codes above 255 have no item in
        // Widths and are passed over; writing them would run past the list.
        FT_UInt glyph = 0;
        for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0;
             code = FT_Get_Next_Char(face, code, &glyph))
            if (code <= 255)
                advanceOf(glyph, advances[code]);
    }
    widths->SetIntArray(advances);
    ioFontDict->SetRefWithKey("Widths", widthsRef);
    // Must name the same encoding as the table that gave the glyph names for the widths above;
    // changing one alone would put widths on the wrong codes.
    ioFontDict->SetNameWithKey("Encoding", "MacRomanEncoding");

    int64_t capHeight = face->height;
    // FontStemV writes its output only on success, so a program without a standard stem width
    // keeps the underline thickness.
    int64_t stemV = face->underline_thickness;
    FontCapHeight(face, capHeight);
    FontStemV(face, stemV);
    ioDescriptor->SetNameWithKey("Type", "FontDescriptor");
    ioDescriptor->SetNameWithKey("FontName", name);
    ioDescriptor->SetIntWithKey("Flags", 70);
    // A direct array of the descriptor.
    TPdfElement<LPdfArray> box(new LPdfArray(ioDescriptor->GetDocServices()));
    box->SetIntArray({Scaled(face->bbox.xMin, unitsPerEm), Scaled(face->bbox.yMin, unitsPerEm),
                      Scaled(face->bbox.xMax, unitsPerEm), Scaled(face->bbox.yMax, unitsPerEm)});
    ioDescriptor->SetArrayWithKey("FontBBox", box);
    ioDescriptor->SetIntWithKey("ItalicAngle", 0);
    ioDescriptor->SetIntWithKey("Ascent", Scaled(face->ascender, unitsPerEm));
    // FreeType gives the descender as a negative number for depth below the baseline, and the sign
    // is kept, as the descriptor wants it.
    ioDescriptor->SetIntWithKey("Descent", Scaled(face->descender, unitsPerEm));
    ioDescriptor->SetIntWithKey("CapHeight", Scaled(capHeight, unitsPerEm));
    ioDescriptor->SetIntWithKey("StemV", Scaled(stemV, unitsPerEm));

    // The file is read a second time as plain bytes, because the embedded program has to be the
    // file's own data and not what FreeType made of it.
    std::ifstream input(inFontFile.native_path(), std::ios::binary);
    if (!PDF_ASSERT(bool(input), "not fontFile"))
        return;
    TPdfElement<LPdfDict> programDict;
    SPdfObjRef programRef;
    if (!PDF_ASSERT(UPdfObjectUtils::CreateNewStreamDict(mDoc, programDict, &programRef),
                    "!( UPdfObjectUtils::CreateNewStreamDict( inDoc, pdfFontFileDataDict, "
                    "&pdfFontFileRef ) )"))
        return;
    std::shared_ptr<LPdfPDFStream> stream;
    programDict->GetStreamPtr(stream);
    if (!PDF_ASSERT_NOT_NULL(stream.get(), "( pdfStream ) == NULL"))
        return;
    // Set before CopyFontFile opens the stream for writing. The section lengths are not affected,
    // since they are counted on the bytes read from the file, before compression.
    stream->MakeFlate();
    int32_t lengths[3] = {0, 0, 0};
    if (!bareCff) {
        // A Type 1 program is stored with the lengths of its clear text, encrypted part and
        // trailer, which a reader uses to find the sections.
        CopyFontFile(input, *stream, true, lengths);
        programDict->SetIntWithKey("Length1", lengths[0]);
        programDict->SetIntWithKey("Length2", lengths[1]);
        programDict->SetIntWithKey("Length3", lengths[2]);
        ioDescriptor->SetRefWithKey("FontFile", programRef);
    } else {
        // Without splitting the lengths stay 0, and they are not written; this kind of program is
        // identified by its Subtype instead.
        CopyFontFile(input, *stream, false, lengths);
        programDict->SetNameWithKey("Subtype", "Type1C");
        ioDescriptor->SetRefWithKey("FontFile3", programRef);
    }
}

// Reads the whole input into memory and writes it to the stream as one piece. With inSplit it also
// works out the three section lengths, which always refer to the unchanged bytes.
bool LPdfFontEmbedding::CopyFontFile(std::istream& ioInput, LPdfPDFStream& ioStream, bool inSplit,
                                     int32_t outLength[3]) {
    // The size is found by seeking, so the input must allow that. A failed tellg gives -1, which
    // the size check turns away together with an empty file.
    ioInput.seekg(0, std::ios::end);
    const int64_t size = int64_t(ioInput.tellg());
    // The lengths are 32-bit numbers of the font dictionary.
    if (!PDF_ASSERT(size > 0 && size <= INT32_MAX, "!( size > 0 )"))
        return false;
    ioInput.seekg(0, std::ios::beg);
    std::string bytes(size_t(size), '\0');
    ioInput.read(bytes.data(), std::streamsize(size));
    if (!PDF_ASSERT(int64_t(ioInput.gcount()) == size, "!( ioBytes == size )"))
        return false;
    ioStream.Open(LPdfPDFStream::kModeWrite);
    // Drops what the stream held before, so that nothing old can remain behind a shorter program.
    ioStream.SetSize(0);
    // Goes in as the number of bytes to write and is compared again after the call, so a short
    // write counts as a failure.
    int64_t written = size;
    if (!PDF_ASSERT(ioStream.Write(bytes.data(), written) == 0 && written == size,
                    "!( ioBytes == size )"))
        return false;
    if (!inSplit)
        return true;

    // The whole file as clear text is the answer for a program in which the eexec keyword is not
    // found.
    outLength[0] = int32_t(size);
    outLength[1] = outLength[2] = 0;
    static constexpr std::string_view kEexec = "currentfile eexec";
    const size_t eexec = size > 16 ? bytes.find(kEexec) : std::string::npos;
    if (eexec == std::string::npos)
        return true;
    size_t start = eexec + kEexec.size();
    while (start < bytes.size() && std::strchr(" \t\n\v\f\r", bytes[start]) != nullptr)
        ++start;
    // The clear text includes the keyword and the white space after it. With the 17 characters of
    // the keyword at offset 1000 and one line feed behind them, the first length is 1018.
    outLength[0] = int32_t(start);
    if (bytes.size() - start >= 5) {
        // The trailer is taken to begin at the first five zero digits after the keyword. For a
        // file of 30000 bytes with start 1018 and zeros at 29400 the lengths are 1018, 28382 and
        // 600.
        const size_t zeros = bytes.find("00000", start);
        if (zeros != std::string::npos) {
            outLength[1] = int32_t(zeros - start);
            outLength[2] = int32_t(bytes.size() - zeros);
        } else {
            // No trailer was found, so the rest is all encrypted part and the third length stays
            // 0.
            outLength[1] = int32_t(bytes.size() - start);
        }
    } else {
        // Fewer than five bytes cannot hold the zeros that are looked for, so they all count as
        // encrypted part.
        outLength[1] = int32_t(bytes.size() - start);
    }
    // The first term is widened so that the sum is formed in 64 bits.
    return PDF_ASSERT(int64_t(outLength[0]) + outLength[1] + outLength[2] == size,
                      "!( outLength[0] + outLength[1] + outLength[2] == size )");
}

// Builds the colour space that AddPrinterMarks takes as its last argument. The array is an
// indirect object because the page's resources refer to it by reference.
void LPdfFontEmbedding::CreateRegistrationSpaceDictionary(TPdfElement<LPdfArray>& outSpace) {
    SPdfObjRef spaceRef, functionRef;
    if (!PDF_ASSERT(UPdfObjectUtils::CreateNewArray(mDoc, outSpace, &spaceRef),
                    "!( UPdfObjectUtils::CreateNewArray( inDoc, csArray, &csRef ) )"))
        return;
    StPdfElement function;
    // The function turns one tint into four CMYK values, running straight from C0 to C1 because N
    // is 1. Tint 0.5 gives 0.5 for all four inks, and tint 1 gives full ink on each.
    if (!PDF_ASSERT(UPdfObjectUtils::CreateElementFromText(
                        mDoc,
                        "<</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /Range [0 1 "
                        "0 1 0 1 0 1] /N 1>>",
                        function, &functionRef),
                    "!( UPdfObjectUtils::CreateElementFromText( inDoc, data, fn, &fnRef ) )"))
        return;
    // The positions are fixed by the Separation format: family, colorant, alternate space, tint
    // function. AddPrinterMarks recognises an existing space by the first two.
    outSpace->SetNameAt(0, "Separation");
    outSpace->SetNameAt(1, "All");
    outSpace->SetNameAt(2, "DeviceCMYK");
    outSpace->SetRefAt(3, functionRef);
}

// ---- the marks on a page ----------------------------------------------------------

void LPdfFontEmbedding::AddPrinterMarks(int32_t inPageIndex,
                                        const TPdfElement<LPdfDict>& inFontDict,
                                        FM::PDFCommandStream& inMarks,
                                        const TPdfElement<LPdfArray>& inRegistrationSpace) {
    LPdfPage* page = mDoc->GetCatalog()->GetPageAt(inPageIndex);
    if (!PDF_ASSERT_NOT_NULL(page, "( thePage ) == NULL"))
        return;
    // Content cut at the size limit is not rewritten: the page's resources
    // stay as they are too.
    PdfRequireWholeData(FM::PageContentStreams(*page));
    TPdfElement<LPdfDict> resources;
    if (page->GetResources())
        resources = page->GetResources()->GetPdfElementHandle();
    if (resources.IsEmpty()) {
        SPdfObjRef ref;
        if (!PDF_ASSERT(UPdfObjectUtils::CreateNewDict(mDoc, resources, &ref),
                        "!( UPdfObjectUtils::CreateNewDict( inDoc, resDict, &resRef ) )"))
            return;
        // A page without resources gets its own dictionary, linked at once so that the font and
        // colour space added below belong to the page.
        page->GetPageDict()->SetRefWithKey("Resources", ref);
    }

    // Earlier printer-mark fonts leave the resources.
    TPdfElement<LPdfDict> fonts = SubDictionary(mDoc, resources, "Font");
    if (fonts.IsEmpty())
        return;
    // The names are collected first and removed afterwards, because removing a key during the walk
    // would shift the indexes still to be visited.
    std::vector<std::string> earlier;
    for (int64_t i = 0; i < fonts->GetCount(); ++i) {
        try {
            StPdfElement font;
            // The entry is resolved before the test, as fonts are usually listed by reference.
            // Only a font whose dictionary holds kPrinterMarkFontKey is taken for an earlier one.
            if (fonts->FetchElementAt(i, font, true) && (font.isDict() || font.isStream()) &&
                font.getDict()->HasKey(kPrinterMarkFontKey))
                earlier.push_back(fonts->KeyAt(i).str());
        } catch (const LPdfException&) {
            // A font that cannot be read is passed over.
        }
    }
    for (const std::string& name : earlier)
        fonts->RemoveKey(name);
    // Chosen after the removal, so a name that an earlier mark font held can be used again and
    // repeated runs do not pile up names.
    const std::string fontName = NewResourceName(fonts, "F");
    // Needs a font that is an indirect object, such as CreateType1FontDictionary makes.
    fonts->SetRefWithKey(fontName, inFontDict->GetObjectRef());

    // The registration space: one already there (Separation All) or the
    // given one under a new name.
    std::string spaceName;
    if (!inRegistrationSpace.IsEmpty()) {
        TPdfElement<LPdfDict> spaces = SubDictionary(mDoc, resources, "ColorSpace");
        if (spaces.IsEmpty())
            return;
        // Stops at the first match. Reusing a registration space already on the page keeps
        // repeated runs from adding Cs1, Cs2 and so on.
        for (int64_t i = 0; i < spaces->GetCount() && spaceName.empty(); ++i) {
            StPdfElement space;
            TPdfElement<LPdfArray> array;
            std::string family, colorant;
            if (spaces->FetchElementAt(i, space, true) && space.isArray()) {
                array = space.getArray();
                if (array->FetchNameAt(0, family) && family == "Separation" &&
                    array->FetchNameAt(1, colorant) && colorant == "All")
                    spaceName = spaces->KeyAt(i).str();
            }
        }
        if (spaceName.empty()) {
            spaceName = NewResourceName(spaces, "Cs");
            spaces->SetRefWithKey(spaceName, inRegistrationSpace->GetObjectRef());
        }
    }

    using FM::PDFName;
    using FM::PDFNumber;
    FM::PDFCommandStream content;
    FM::GetPageCommandStream(*page, content);
    FM::PDFCommandStream out;
    const Rect2D bleed = page->GetBleedBox();
    out.AddCommand("q");
    // The old content is clipped to the bleed box. The rectangle becomes the clip through W, and n
    // ends the path without painting it. The q before and the Q after keep the clip from reaching
    // the marks, which may lie outside that box.
    out.AddCommandWithFourNumbers("re", bleed.x, bleed.y, bleed.width, bleed.height);
    out.AddCommand("W");
    out.AddCommand("n");
    CopyWithoutPrinterMarks(content, out);
    out.AddCommand("Q");
    // Counts the saved graphics states that the old content leaves open. With one q too many the Q
    // above closes only that inner one and the clip would still hold for the marks; the count is
    // then 1, and one more Q is added.
    int64_t open = 0;
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (it.GetOperator() == "q")
            ++open;
        else if (it.GetOperator() == "Q")
            --open;
    }
    for (; open > 0; --open)
        out.AddCommand("Q");
    // This tag is what CopyWithoutPrinterMarks looks for, so the marks written now can be taken
    // out again by a later call.
    out.AddCommandWithObject("BMC", PDFName::New(kPrinterMarksTag));
    out.AddCommand("q");
    // Fill and stroke colours are both set, because marks may use either. Tint 1 is full ink in
    // the registration space, while 0 in DeviceGray is black.
    if (!spaceName.empty()) {
        out.AddCommandWithObject("cs", PDFName::New(spaceName));
        out.AddCommandWithNumber("scn", 1);
        out.AddCommandWithObject("CS", PDFName::New(spaceName));
        out.AddCommandWithNumber("SCN", 1);
    } else {
        out.AddCommandWithObject("cs", PDFName::New("DeviceGray"));
        out.AddCommandWithNumber("sc", 0);
        out.AddCommandWithObject("CS", PDFName::New("DeviceGray"));
        out.AddCommandWithNumber("SC", 0);
    }
    for (auto it = inMarks.begin(); it != inMarks.end(); ++it) {
        // The marks carry the font name they were built with, which means nothing on this page, so
        // it is replaced by the new resource name. With F1 chosen, "/X 8 Tf" becomes "/F1 8 Tf";
        // the size is kept.
        if (it.GetOperator() == "Tf" && it.GetOperandCount() >= 2)
            out.AddCommandWithTwoObjects("Tf", PDFName::New(fontName), it.GetOperand(1));
        else if (!it.GetOperator().empty())
            out.AddCommandFrom(it);
    }
    out.AddCommand("Q");
    out.AddCommand("EMC");
    // The page gets its new content in one step, after the whole stream has been built.
    FM::SetPageCommandStream(*page, out);
}

// Copies the commands outside printer-mark sections in their order. AddPrinterMarks uses it to
// replace old marks and RemovePrinterMarksFromPage to drop them.
void LPdfFontEmbedding::CopyWithoutPrinterMarks(FM::PDFCommandStream& inSource,
                                                FM::PDFCommandStream& ioDest) {
    // Inside a section every begin of marked content (BMC, BDC) opens one
    // more level, so an EMC of nested content does not end the section.
    int64_t depth = 0;
    for (auto it = inSource.begin(); it != inSource.end(); ++it) {
        const std::string_view op = it.GetOperator();
        if (op.empty())
            continue;
        if (depth == 0) {
            // The opening command is not copied, and neither is its closing EMC, which is handled
            // below while the depth is still 1. That keeps the marked content in the result
            // balanced.
            if (IsPrinterMarksBegin(it))
                depth = 1;
            else
                ioDest.AddCommandFrom(it);
            continue;
        }
        // For a section with one nested BDC the depth goes 1, 2, 1, 0: the inner EMC only returns
        // to 1, and copying resumes after the outer one.
        if (op == "BMC" || op == "BDC")
            ++depth;
        else if (op == "EMC")
            --depth;
    }
}

// Rewrites the content only. The font and colour space entries stay in the page's resources;
// AddPrinterMarks removes earlier mark fonts when it next runs on the page.
void LPdfFontEmbedding::RemovePrinterMarksFromPage(int32_t inPageIndex) {
    LPdfPage* page = mDoc->GetCatalog()->GetPageAt(inPageIndex);
    if (!PDF_ASSERT_NOT_NULL(page, "( thePage ) == NULL"))
        return;
    FM::PDFCommandStream content, out;
    FM::GetPageCommandStream(*page, content);
    CopyWithoutPrinterMarks(content, out);
    FM::SetPageCommandStream(*page, out);
}
