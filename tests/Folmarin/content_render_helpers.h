// Helpers of the render comparisons of rewritten content: a generated page
// of every kind of content, the collection of every content stream a page
// draws, and a Ghostscript render.
#pragma once

#include "Element/PdfElements.h"
#include "page_tree_fixture.h"
#include "pdf_roundtrip_lib.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace contentrender {

using namespace std::string_literals;

// The length is counted from the data itself, zero bytes included, so binary data needs a
// std::string that holds all of it. The line break before endstream is outside that count: data of
// 10 bytes gives /Length 10, and the reader of the file finds the keyword after the break.
inline std::string Stream(const std::string& inDict, const std::string& inData) {
    return "<< " + inDict + " /Length " + std::to_string(inData.size()) + " >>\nstream\n" + inData +
           "\nendstream";
}

// A page of every kind of content named above.
inline std::string GeneratedPdf() {
    // The s suffix keeps the zero bytes of the inline image data; a plain char pointer would end
    // the page at the first one. The data has to match the dictionaries: 4 x 2 RGB pixels of 8
    // bits take 24 bytes, and 2 x 2 indices take 4.
    const std::string page =
        "q 0.9 0.2 0.1 rg 20 20 100 60 re f Q\n"
        "q 0 0 1 RG 3 w 1 J [4 2] 0 d 20 100 m 150 180 l 180 120 190 150 200 100 c S Q\n"
        "q 30 30 200 200 re W n 0.1 0.6 0.3 0.2 k 0 0 300 300 re f* Q\n"
        "/Span <</MCID 0 /Alt (a)>> BDC BT /F1 24 Tf 1 0 0 1 30 250 Tm 26 TL"
        " [(Hel) -300 (lo) 120 (!)] TJ 150 Tz 4 Ts (Wide) Tj T* 0 Ts 100 Tz (next line) '"
        " 2 Tr (outline) Tj ET EMC\n"
        "q 60 0 0 40 200 20 cm BI /W 4 /H 2 /BPC 8 /CS /RGB ID "
        "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00\x80\x80\x80\x10\x20\x30\x40\x50\x60"
        "\x70\x80\x90 EI Q\n"s +
        "q 40 0 0 40 260 80 cm BI /W 2 /H 2 /BPC 8 /CS [/I /RGB 1 <FF000000FF00>] ID "
        "\x00\x01\x01\x00"
        " EI Q\n"s +
        "q /Fm0 Do Q q /Pattern cs /P0 scn 200 200 80 80 re f Q\n"
        "BT /T3 30 Tf 200 150 Td (ab) Tj ET\n"s;
    // References go by place in this list: the page names 4 0 R for its contents, the fourth
    // string, and the Type 3 font names 9 0 R and 10 0 R, the last two. Inserting an object in the
    // middle means renumbering. The form has no Resources of its own and draws with the page's
    // /F1.
    return pagetest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R /T3 8 0 R >> /XObject << /Fm0 6 0 R >>"
        " /Pattern << /P0 7 0 R >> >> >>",
        Stream("", page),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 150 20]",
               "0 0.5 0 rg 0 0 50 50 re f BT /F1 10 Tf 5 60 Td (form) Tj ET"),
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20"
               " /Resources << >>",
               "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f"),
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100]"
        " /FirstChar 97 /LastChar 98 /Widths [100 100] /Encoding << /Differences [97 /a /b] >>"
        " /CharProcs << /a 9 0 R /b 10 0 R >> /Resources << >> >>",
        Stream("", "100 0 d0 0 0 80 80 re f"),
        Stream("", "100 0 d0 40 40 m 80 40 l 40 80 l h f"),
    });
}

// Every content stream a page draws: forms, tiling patterns and glyph
// procedures of its resources (and theirs), each once.
inline void CollectStreams(const TPdfElement<LPdfDict>& inOwner, std::set<LPdfElement*>& ioSeen,
                           std::vector<TPdfElement<LPdfDict>>& ioStreams, int inDepth = 0) {
    TPdfElement<LPdfDict> resources;
    // ioSeen already ends cycles between resources; the depth limit bounds long chains of distinct
    // ones. An owner without Resources adds nothing.
    if (inDepth > 16 || inOwner.IsEmpty() || !inOwner->FetchDictWithKey("Resources", resources))
        return;
    for (const char* category : {"XObject", "Pattern", "Font"}) {
        TPdfElement<LPdfDict> dict;
        if (!resources->FetchDictWithKey(category, dict))
            continue;
        for (int64_t i = 0; i < dict->GetCount(); ++i) {
            StPdfElement item;
            // The insertion stands last so that just streams and dictionaries are marked. An
            // element met before is skipped with its resources, also when an earlier call with the
            // same set met it, as for a font shared by two pages.
            if (!dict->FetchElementAt(i, item, true) || !(item.isStream() || item.isDict()) ||
                !ioSeen.insert(item.get()).second)
                continue;
            TPdfElement<LPdfDict> entry = item.StaticCast<LPdfDict>();
            // The results of these two fetches are not checked: the start values, empty and 0,
            // match none of the tests below.
            std::string subtype;
            entry->FetchNameWithKey("Subtype", subtype);
            int32_t patternType = 0;
            entry->FetchIntWithKey("PatternType", patternType);
            // Image XObjects and patterns of another type fail this test and are not collected,
            // but the walk still goes into their resources below.
            if (item.isStream() && (subtype == "Form" || patternType == 1))
                ioStreams.push_back(entry);
            TPdfElement<LPdfDict> procs;
            if (subtype == "Type3" && entry->FetchDictWithKey("CharProcs", procs)) {
                for (int64_t k = 0; k < procs->GetCount(); ++k) {
                    StPdfElement proc;
                    if (procs->FetchElementAt(k, proc, true) && proc.isStream() &&
                        ioSeen.insert(proc.get()).second)
                        ioStreams.push_back(proc.getStream());
                }
            }
            // Fonts are walked too, since the glyph procedures of a Type 3 font draw with the
            // font's resources. A form is listed before the streams it uses.
            CollectStreams(entry, ioSeen, ioStreams, inDepth + 1);
        }
    }
}

// Returns the bytes of the image file, for comparison as a whole. At 36 dpi a page of 300 points
// is 150 pixels wide, which keeps the files small.
inline std::string Render(const std::string& inPath, const std::string& inOut) {
    const auto result =
        pdfroundtrip::RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw",
                                  "-r36", "-sOutputFile=" + inOut, inPath});
    // A failed run is recorded with the program's output, and the function still goes on to read
    // the file.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return doctest::ReadFile(inOut);
}

} // namespace contentrender
