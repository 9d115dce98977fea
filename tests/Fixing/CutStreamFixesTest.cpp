// Streams whose decoded data passes the decoded-size limit are cut when they
// are decoded. A fix of a page's content, a form, a tiling pattern or a
// stream's encoding made from that first part would lose the rest: each fix
// counts the stream as failed, with the reason, and the saved file keeps the
// stream's bytes as they were.
#include "PassFixSupport.h"
#include "filter_bytes.h"
#include "small_limit_document.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentStreamReader.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStreamServices.h"

#include <functional>

namespace cut_stream_fixes_test {
namespace {

using passfix::FixerRun;

using testsupport::AsciiHex;
using testsupport::Deflate;
using testsupport::SmallLimitDocument;

// Which object of the document is cut, and how it is encoded.
enum class Cut { kPage, kForm, kPattern, kHexPage };

int ObjectOf(Cut inCut) {
    return inCut == Cut::kForm ? 5 : inCut == Cut::kPattern ? 6 : 4;
}

struct CutDocument {
    std::string pdf;
    // The encoded bytes of the cut object.
    std::string encoded;
};

// One page: content 4 paints RGB fills (one outside the bleed box) with a
// rendering intent, form 5 and pattern 6; the cut object holds its content,
// twice the limit of blanks and a red fill, the others their content alone.
CutDocument MakeCutDocument(Cut inCut) {
    const std::string contents[] = {
        "/Perceptual ri 0 0 1 rg 10 10 50 50 re f 0 0 1 rg 150 10 20 20 re f /Fm1 Do"
        " /Pattern cs /P1 scn 60 60 20 20 re f\n",
        "/Perceptual ri 0 1 0 rg 20 20 10 10 re f\n",
        "1 0 1 rg 0 0 5 5 re f\n",
    };
    const std::string dicts[] = {
        "",
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
        "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10]"
        " /XStep 10 /YStep 10 /Resources << >>",
    };
    const int cutIndex = ObjectOf(inCut) - 4;
    CutDocument made;
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /BleedBox [0 0 100 100]"
        " /TrimBox [0 0 100 100] /Contents 4 0 R"
        " /Resources << /XObject << /Fm1 5 0 R >> /Pattern << /P1 6 0 R >> >> >>",
    };
    for (int i = 0; i < 3; ++i) {
        if (i != cutIndex) {
            objects.push_back(testpdf::StreamObject(dicts[i], contents[i]));
            continue;
        }
        made.encoded =
            Deflate(contents[i] + std::string(size_t(2 * SmallLimitDocument::kLimit), ' ') +
                    "\n1 0 0 rg 100 10 50 50 re f\n");
        std::string filter = "/Filter /FlateDecode";
        if (inCut == Cut::kHexPage) {
            made.encoded = AsciiHex(made.encoded);
            filter = "/Filter [/ASCIIHexDecode /FlateDecode]";
        }
        objects.push_back(testpdf::StreamObject(dicts[i] + " " + filter, made.encoded));
    }
    made.pdf = testpdf::BuildPdf(objects);
    return made;
}

struct Case {
    const char* name;
    Cut cut;
    const char* fix;
    // Plans and runs the fix.
    std::function<void(FixerRun&)> run;
};

// The fix runs over the document with the small limit; its tally names the
// cut object, and in the saved file the page still reaches that object with
// its bytes as they were.
void ExpectCutStreamKept(const Case& inCase, const doctest::TempFolder& inFolder) {
    SCOPED_TRACE(inCase.name);
    const CutDocument made = MakeCutDocument(inCase.cut);
    FixerRun run(inFolder.Write("in.pdf", made.pdf));
    run.document = std::make_shared<SmallLimitDocument>();
    ASSERT_TRUE(run.document->OpenDoc(UFileSpecCore(inFolder.Path("in.pdf").c_str())));
    inCase.run(run);
    const std::string tally = run.fixer->tally().Format();
    const auto& entries = run.fixer->tally().entries();
    const auto found = entries.find(inCase.fix);
    ASSERT_NE(found, entries.end()) << tally;
    EXPECT_EQ(found->second.failed, 1) << tally;
    const std::string reason = "object " + std::to_string(ObjectOf(inCase.cut)) +
                               " left as it is: its decoded data passes the size limit of " +
                               std::to_string(SmallLimitDocument::kLimit) + " bytes";
    EXPECT_EQ(found->second.messages, std::vector<std::string>{reason}) << tally;

    std::shared_ptr<LPdfPDFDoc> saved = doctest::Open(run.Save(inFolder, "out.pdf"));
    ASSERT_TRUE(saved);
    const TPdfElement<LPdfDict> page = saved->GetCatalog()->GetPageAt(0)->GetPageDict();
    StPdfElement named;
    if (inCase.cut == Cut::kPage || inCase.cut == Cut::kHexPage) {
        page->FetchElementWithKey("Contents", named, true);
    } else {
        TPdfElement<LPdfDict> resources, category;
        ASSERT_TRUE(page->FetchDictWithKey("Resources", resources));
        ASSERT_TRUE(resources->FetchDictWithKey(inCase.cut == Cut::kForm ? "XObject" : "Pattern",
                                                category));
        category->FetchElementWithKey(inCase.cut == Cut::kForm ? "Fm1" : "P1", named, true);
    }
    const std::vector<TPdfElement<LPdfDict>> streams = FM::ContentStreamsOf(named);
    ASSERT_EQ(streams.size(), 1u);
    std::shared_ptr<LPdfPDFStream> data;
    ASSERT_TRUE(streams[0]->GetStreamPtr(data));
    EXPECT_TRUE(data->GetEncodedBytes() == made.encoded)
        << data->GetEncodedSize() << " bytes written of " << made.encoded.size();
}

// Each fix that rewrites a stream meets a cut one: the fix fails for it with
// the reason, and the stream keeps its bytes.
TEST(CutStreamFixes, AStreamCutAtTheSizeLimitFailsItsFixAndKeepsItsBytes) {
    const auto colour = [](FixerRun& ioRun) {
        ioRun.Report({"DeviceRGBColourSpaceUsed"});
        ioRun.settings.add({"DeviceRGBColourSpaceUsed", 1});
        ioRun.settings.workingSpaces.rgb =
            UFileSpecCore(fixtest::GhostscriptProfilePath("default_rgb.icc").c_str());
        ioRun.Plan().ConvertColours();
    };
    const auto cleaning = [](FixerRun& ioRun) {
        ioRun.settings.add({"RenderingIntentPresent", 1});
        ioRun.Plan().FixPages();
    };
    const auto printArea = [](FixerRun& ioRun) {
        ioRun.Report({"OutOfPrintArea"});
        ioRun.settings.add({"OutOfPrintArea", 1});
        ioRun.Plan().RemoveOutsidePrintArea(false);
    };
    const auto reencode = [](FixerRun& ioRun) {
        ioRun.settings.add({"ContainsASCIICompression", 1});
        ioRun.Plan().FixDocument();
    };
    const Case cases[] = {
        {"colours of the page's content", Cut::kPage, "ColourConversion", colour},
        {"colours of a form", Cut::kForm, "ColourConversion", colour},
        {"colours of a tiling pattern", Cut::kPattern, "ColourConversion", colour},
        {"rendering intents of the page's content", Cut::kPage, "ContentCleaning", cleaning},
        {"rendering intents of a form", Cut::kForm, "ContentCleaning", cleaning},
        {"print area of the page", Cut::kPage, "PrintArea", printArea},
        {"ASCII layer of the page's content", Cut::kHexPage, "ReencodeStream", reencode},
    };
    doctest::TempFolder folder;
    for (const Case& c : cases)
        ExpectCutStreamKept(c, folder);
}

// Spots become process colours, and the spot spaces no content names leave
// the resources: a space named only after the cut stays with the content
// that still names it.
TEST(CutStreamFixes, ASpaceNamedOnlyAfterTheCutStaysInTheResources) {
    const std::string content = Deflate("0 0 1 rg 10 10 50 50 re f\n" +
                                        std::string(size_t(2 * SmallLimitDocument::kLimit), ' ') +
                                        "\n/CS1 cs 1 scn 100 10 50 50 re f\n");
    const std::string pdf = testpdf::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
        " /Resources << /ColorSpace << /CS1 [/Separation /Spot /DeviceCMYK << /FunctionType 2"
        " /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>] >> >> >>",
        testpdf::StreamObject("/Filter /FlateDecode", content),
    });
    doctest::TempFolder folder;
    FixerRun run(folder.Write("in.pdf", pdf));
    run.document = std::make_shared<SmallLimitDocument>();
    ASSERT_TRUE(run.document->OpenDoc(UFileSpecCore(folder.Path("in.pdf").c_str())));
    run.Report({"MaxSpotsUsed", "DeviceRGBColourSpaceUsed"});
    run.settings.add({"MaxSpotsUsed", 1});
    run.settings.add({"DeviceRGBColourSpaceUsed", 1});
    run.settings.workingSpaces.rgb =
        UFileSpecCore(fixtest::GhostscriptProfilePath("default_rgb.icc").c_str());
    run.Plan().ConvertColours();
    EXPECT_EQ(run.fixer->tally().entries().at("ColourConversion").failed, 1)
        << run.fixer->tally().Format();

    std::shared_ptr<LPdfPDFDoc> saved = doctest::Open(run.Save(folder, "out.pdf"));
    ASSERT_TRUE(saved);
    TPdfElement<LPdfDict> resources, spaces;
    ASSERT_TRUE(
        saved->GetCatalog()->GetPageAt(0)->GetPageDict()->FetchDictWithKey("Resources", resources));
    ASSERT_TRUE(resources->FetchDictWithKey("ColorSpace", spaces));
    EXPECT_TRUE(spaces->HasKey("CS1"));
}

} // namespace
} // namespace cut_stream_fixes_test
