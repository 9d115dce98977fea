// Content walks and document-wide failures: colours of q/Q levels, an
// unbalanced Q, ink limits on content colours; and a failure part-way
// through a document, which leaves what follows as it was and reports what
// was converted.
#include "../content_render_helpers.h"
#include "../page_tree_fixture.h"
#include "Document/LPdfPDFDoc.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileManager.h"
#include "convert_fixture.h"
#include "log_sink_guard.h"
#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace document_failure_test {

namespace {

using contentrender::Stream;

std::vector<double> Numbers(const std::string& inContent, const std::string& inOperator) {
    std::vector<double> found;
    std::istringstream in(inContent);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;)
        tokens.push_back(t);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] != inOperator)
            continue;
        for (size_t k = i >= 4 ? i - 4 : 0; k < i; ++k)
            found.push_back(tsu::read_double(tokens[k].c_str()));
    }
    return found;
}

// A one-page PDF: the page (object 3) with inResources draws content 4;
// inMore are objects 5 on.
std::string OnePagePdf(const std::string& inResources, const std::string& inContent,
                       const std::vector<std::string>& inMore = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R" +
            (inResources.empty() ? "" : " /Resources " + inResources) + " >>",
        Stream("", inContent),
    };
    objects.insert(objects.end(), inMore.begin(), inMore.end());
    return pagetest::MakePdf(objects);
}

} // namespace

TEST(DocumentConvert, ContentColoursUnderQAndInkLimit) {
    testsupport::LogSinkGuard logSink(nullptr);
    doctest::TempFolder folder;
    const std::string pdf =
        OnePagePdf("", "Q 1 1 1 1 k q 0.9 0.9 0.9 0.9 k 0 0 10 10 re f Q 10 10 10 10 re f Q Q"
                       " 20 20 10 10 re f 0 0 0 rg 30 30 5 5 re f");
    std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(folder.Write("in.pdf", pdf));
    auto converter = converttest::CMYKConverter(*doc);
    converter->SetInkWeightLimit(true, true, 240);
    converter->ConvertDocument();
    StPdfElement contents;
    doc->GetCatalog()->GetPageAt(0)->GetPageDict()->FetchElementWithKey("Contents", contents, true);
    const std::string content = PdfReadContentBytes({contents.getStream()});
    const std::vector<double> values = Numbers(content, "k");
    // The two CMYK colours and the RGB black, which the profile makes 298 %.
    ASSERT_EQ(values.size(), 12u) << content;
    for (size_t i = 0; i < values.size(); i += 4)
        EXPECT_LE(values[i] + values[i + 1] + values[i + 2] + values[i + 3], 2.4 + 1e-12)
            << content;
}

// Image 5 converts, image 6 is damaged: the run stops there with an error;
// the page and image 5 are reported converted; image 6 and the form (whose
// turn comes after the images) are as they were.
TEST(DocumentConvert, FailurePartWayLeavesTheRestAsItWas) {
    testsupport::LogSinkGuard logSink(nullptr);
    doctest::TempFolder folder;
    const std::string form = "1 0 0 rg 0 0 5 5 re f";
    const std::string pdf = pagetest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        " /Resources << /XObject << /Im1 5 0 R /Im2 6 0 R /Fm1 7 0 R >> >> >>",
        Stream("", "0 1 0 rg 0 0 9 9 re f /Im1 Do /Im2 Do /Fm1 Do"),
        Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
               " /ColorSpace /DeviceRGB",
               "abc"),
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8"
               " /ColorSpace /DeviceRGB",
               "abcdef"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", form),
    });
    std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(folder.Write("in.pdf", pdf));
    auto converter = converttest::CMYKConverter(*doc);
    EXPECT_THROW(converter->ConvertDocument(), std::exception);
    const std::vector<std::string> expected = {"page 1", "5 0 R"};
    EXPECT_EQ(converter->GetConvertedObjects(), expected);
    EXPECT_EQ(PdfReadContentBytes({doctest::Fetch(*doc, 6).getStream()}), "abcdef");
    EXPECT_EQ(PdfReadContentBytes({doctest::Fetch(*doc, 7).getStream()}), form);
    EXPECT_EQ(PdfReadContentBytes({doctest::Fetch(*doc, 5).getStream()}).size(), 4u);
}

// A spot colour space converted as a space (its alternate and tint
// transform) is shared by every content that names it: it is converted only
// when a walk that met it succeeded. A walk that fails later on leaves its
// content, and the space, as they were.
TEST(DocumentConvert, SharedSpacesChangeOnlyWithTheirContent) {
    testsupport::LogSinkGuard logSink(nullptr);
    struct Case {
        const char* name;
        std::string content;
        bool fails;
    } cases[] = {
        {"walk succeeds", "/CS0 cs 1 scn 0 0 10 10 re f", false},
        {"walk fails after the space", "/CS0 cs 1 scn 0 0 10 10 re f /Missing cs 1 1 9 9 re f",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doctest::TempFolder folder;
        const std::string pdf =
            OnePagePdf("<< /ColorSpace << /CS0 5 0 R >> >>", c.content,
                       {"[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1"
                        " /C0 [1 1 1] /C1 [1 0 0] >>]"});
        std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(folder.Write("in.pdf", pdf));
        auto converter = converttest::CMYKConverter(*doc);
        converter->mConvertFamily = [](PdfColorFamily inFamily) {
            return inFamily != kColorSpace_Separation;
        };
        bool failed = false;
        try {
            converter->ConvertDocument();
        } catch (const std::exception&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        SPdfObjRef contents;
        ASSERT_TRUE(
            doc->GetCatalog()->GetPageAt(0)->GetPageDict()->FetchRefWithKey("Contents", contents));
        EXPECT_EQ(contents == SPdfObjRef(4, 0), c.fails);
        std::string alternate;
        EXPECT_TRUE(doctest::Fetch(*doc, 5).getArray()->FetchNameAt(2, alternate));
        EXPECT_EQ(alternate, c.fails ? "DeviceRGB" : "DeviceCMYK");
    }
}

// Closing a document tells the profile registry, so that entries holding
// something of that document let it go.
TEST(DocumentConvert, ClosingADocumentNotifiesTheProfileRegistry) {
    struct Entry : UPdfICCProfileEntry {
        explicit Entry(std::vector<LPdfPDFDoc*>& ioClosed) : closed(ioClosed) {}
        void DocumentClosed(LPdfPDFDoc* inDoc) override { closed.push_back(inDoc); }
        std::vector<LPdfPDFDoc*>& closed;
    };
    std::vector<LPdfPDFDoc*> closed;
    auto& registry = UPdfICCProfileManager::GetInstance();
    registry.AddEntry(ustring("document close test"), std::make_unique<Entry>(closed));
    doctest::TempFolder folder;
    std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(
        folder.Write("in.pdf", pagetest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                  "<< /Type /Pages /Kids [] /Count 0 >>"})));
    LPdfPDFDoc* const pointer = doc.get();
    closed.clear();
    doc.reset();
    registry.AddEntry(ustring("document close test"), nullptr);
    EXPECT_EQ(closed, std::vector<LPdfPDFDoc*>{pointer});
}

namespace {

// The fill colour in force at each text shown (Tj), following q and Q.
std::vector<std::vector<double>> ShownFillColours(const std::string& inContent) {
    std::vector<std::vector<double>> shown;
    std::vector<std::vector<double>> saved;
    std::vector<double> current;
    std::istringstream in(inContent);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) {
        if (t == "k" && tokens.size() >= 4) {
            current.clear();
            for (size_t k = tokens.size() - 4; k < tokens.size(); ++k)
                current.push_back(tsu::read_double(tokens[k].c_str()));
        } else if (t == "q") {
            saved.push_back(current);
        } else if (t == "Q" && !saved.empty()) {
            current = saved.back();
            saved.pop_back();
        } else if (t == "Tj") {
            shown.push_back(current);
        }
        tokens.push_back(t);
    }
    return shown;
}

} // namespace

// Black kept for small text only (10 points and less): black in force at
// small text, the converted rich black at large text. The size is the one
// on the page: the black-only state survives q, and a form's Matrix scales
// the text inside it.
TEST(DocumentConvert, BlackKeptForSmallTextOnly) {
    testsupport::LogSinkGuard logSink(nullptr);
    const std::vector<double> black = {0, 0, 0, 1};
    struct Case {
        const char* name;
        std::string page;
        std::string formMatrix;
        std::string form;
        std::string expected; // per text shown: b black, r rich black (with cyan)
    } cases[] = {
        {"set once, shown at 6, 20 and 6",
         "0 g BT /F1 6 Tf 10 10 Td (a) Tj /F1 20 Tf (b) Tj /F1 6 Tf (c) Tj ET", "", "", "brb"},
        {"set outside q", "0 g q BT /F1 6 Tf 10 10 Td (a) Tj ET Q BT /F1 20 Tf (b) Tj ET", "", "",
         "br"},
        {"form scaled up", "/Fm1 Do", "[2 0 0 2 0 0]", "0 g BT /F1 6 Tf (a) Tj ET", "r"},
        {"form scaled down", "/Fm1 Do", "[0.5 0 0 0.5 0 0]", "0 g BT /F1 16 Tf (a) Tj ET", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doctest::TempFolder folder;
        const std::string pdf =
            OnePagePdf("<< /Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R >> >>", c.page,
                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                        Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]" +
                                   (c.formMatrix.empty() ? "" : " /Matrix " + c.formMatrix) +
                                   " /Resources << /Font << /F1 5 0 R >> >>",
                               c.form)});
        std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(folder.Write("in.pdf", pdf));
        auto converter = converttest::CMYKConverter(*doc);
        converter->SetLimitBlackToSmallText(true);
        converter->SetKeepBlackText(true);
        converter->SetSmallTextSize(10);
        converter->ConvertDocument();
        StPdfElement contents;
        doc->GetCatalog()->GetPageAt(0)->GetPageDict()->FetchElementWithKey("Contents", contents,
                                                                            true);
        const std::string content = PdfReadContentBytes(
            {c.form.empty() ? contents.getStream() : doctest::Fetch(*doc, 6).getStream()});
        const std::vector<std::vector<double>> shown = ShownFillColours(content);
        ASSERT_EQ(shown.size(), c.expected.size()) << content;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (c.expected[i] == 'b') {
                EXPECT_EQ(shown[i], black) << i << "\n" << content;
            } else {
                ASSERT_EQ(shown[i].size(), 4u) << i << "\n" << content;
                EXPECT_GT(shown[i][0], 0.0) << i << "\n" << content;
            }
        }
    }
}

} // namespace document_failure_test
