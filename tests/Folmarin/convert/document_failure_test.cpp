// Content walks and document-wide failures: colours of q/Q levels, an
// unbalanced Q, ink limits on content colours; a failure part-way through a
// document, which leaves what follows as it was and reports what was
// converted; and streams cut at the decoded-size limit, which nothing
// replaces.
#include "../content_render_helpers.h"
#include "../document_fixture.h"
#include "../page_tree_fixture.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "IO/LPdfPDFStream.h"
#include "IO/PdfDecodeCut.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileManager.h"
#include "convert_fixture.h"
#include "filter_bytes.h"
#include "log_sink_guard.h"
#include "small_limit_document.h"
#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// Streams whose decoded data passes the decoded-size limit are cut when
// they are decoded. Nothing made from the part that was read replaces them:
// the content writers raise PdfDecodeCutError, and a document conversion
// leaves a cut image or mesh as it was, lists it and goes on.

namespace {

using testsupport::SmallLimitDocument;

std::shared_ptr<LPdfPDFDoc> OpenSmallLimit(const std::string& inPath) {
    auto doc = std::make_shared<SmallLimitDocument>();
    EXPECT_TRUE(doc->OpenDoc(UFileSpecCore(inPath.c_str()))) << inPath;
    return doc;
}

using testsupport::Deflate;

std::string Reason(int inObject) {
    return "object " + std::to_string(inObject) +
           " left as it is: its decoded data passes the size limit of " +
           std::to_string(SmallLimitDocument::kLimit) + " bytes";
}

std::string EncodedBytes(const StPdfElement& inStream) {
    std::shared_ptr<LPdfPDFStream> data;
    if (!inStream.isStream() || !inStream.getStream()->GetStreamPtr(data))
        return std::string();
    return data->GetEncodedBytes();
}

// The page (object 3) paints content 4 and form 5; the form's content
// passes the limit when inCutForm, else the page's does.
std::string CutContentPdf(bool inCutForm, std::string& outCut) {
    const std::string blanks(size_t(2 * SmallLimitDocument::kLimit), ' ');
    outCut = Deflate("0 0 1 rg 10 10 20 20 re f\n" + blanks + "\n1 0 0 rg 40 10 20 20 re f\n");
    const std::string cut =
        Stream((inCutForm ? "/Type /XObject /Subtype /Form /BBox [0 0 100 100]" : std::string()) +
                   " /Filter /FlateDecode",
               outCut);
    return pagetest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        " /Resources << /XObject << /Fm1 5 0 R >> >> >>",
        inCutForm ? Stream("", "/Fm1 Do") : cut,
        inCutForm
            ? cut
            : Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 1 0 rg 0 0 5 5 re f"),
    });
}

} // namespace

// Every writer of a content that may have been read cut refuses the cut
// one, before anything changes.
TEST(CutData, ContentWritersRefuseCutContent) {
    testsupport::LogSinkGuard quiet(nullptr);
    struct Case {
        const char* what;
        bool cutForm;
        std::function<void(LPdfPDFDoc&, LPdfPage&, const TPdfElement<LPdfDict>&)> write;
    };
    const Case cases[] = {
        {"page commands set", false,
         [](LPdfPDFDoc&, LPdfPage& ioPage, const TPdfElement<LPdfDict>&) {
             FM::PDFCommandStream commands;
             FM::GetPageCommandStream(ioPage, commands);
             FM::SetPageCommandStream(ioPage, commands);
         }},
        {"form commands set", true,
         [](LPdfPDFDoc&, LPdfPage&, const TPdfElement<LPdfDict>& inForm) {
             FM::PDFCommandStream commands;
             FM::GetFormCommandStream(inForm, commands);
             FM::SetFormCommandStream(inForm, commands);
         }},
        {"page content rewritten", false,
         [](LPdfPDFDoc&, LPdfPage& ioPage, const TPdfElement<LPdfDict>&) {
             PdfRewritePageContent(ioPage);
         }},
        {"form content rewritten", true,
         [](LPdfPDFDoc& ioDoc, LPdfPage&, const TPdfElement<LPdfDict>& inForm) {
             PdfRewriteStreamContent(&ioDoc, inForm, inForm, nullptr);
         }},
        {"page accessor", false,
         [](LPdfPDFDoc&, LPdfPage& ioPage, const TPdfElement<LPdfDict>&) {
             ioPage.NewGfxAccessor(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doctest::TempFolder folder;
        std::string cut;
        std::shared_ptr<LPdfPDFDoc> doc =
            OpenSmallLimit(folder.Write("in.pdf", CutContentPdf(c.cutForm, cut)));
        LPdfPage* page = doc->GetCatalog()->GetPageAt(0);
        ASSERT_NE(page, nullptr);
        const StPdfElement form = doctest::Fetch(*doc, 5);
        ASSERT_TRUE(form.isStream());
        const int object = c.cutForm ? 5 : 4;
        try {
            c.write(*doc, *page, form.getStream());
            ADD_FAILURE() << "the cut content was written";
        } catch (const PdfDecodeCutError& e) {
            EXPECT_EQ(std::string(e.what()), Reason(object));
        }
        StPdfElement contents;
        page->GetPageDict()->FetchElementWithKey("Contents", contents, false);
        EXPECT_TRUE(contents.isRef() && contents->GetRef().mObjNum == 4);
        EXPECT_TRUE(EncodedBytes(doctest::Fetch(*doc, object)) == cut);
    }
}

// A conversion to CMYK meets an image and a mesh whose data passes the
// limit: both stay as they were and are listed with their reason, and the
// form after them is converted.
TEST(CutData, ConversionLeavesCutImagesAndMeshesAndGoesOn) {
    testsupport::LogSinkGuard quiet(nullptr);
    doctest::TempFolder folder;
    // 1024 x 768 RGB samples and 2 MiB of vertices, both past the limit.
    const std::string image = Deflate(std::string(size_t(1024) * 768 * 3, '\x80'));
    std::string vertices;
    for (int i = 0; vertices.size() < size_t(2 * SmallLimitDocument::kLimit); ++i)
        vertices += std::string{'\0', char(i % 250), char(i % 200), '\x10', '\x80', '\xF0'};
    const std::string mesh = Deflate(vertices);
    const std::string pdf = pagetest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        " /Resources << /XObject << /Im1 5 0 R /Fm1 7 0 R >> /Shading << /Sh1 6 0 R >> >> >>",
        Stream("", "q 50 0 0 50 0 0 cm /Im1 Do Q /Sh1 sh /Fm1 Do"),
        Stream("/Type /XObject /Subtype /Image /Width 1024 /Height 768 /BitsPerComponent 8"
               " /ColorSpace /DeviceRGB /Filter /FlateDecode",
               image),
        Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8"
               " /BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1] /Filter /FlateDecode",
               mesh),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 1 0 rg 0 0 5 5 re f"),
    });
    std::shared_ptr<LPdfPDFDoc> doc = OpenSmallLimit(folder.Write("in.pdf", pdf));
    auto converter = converttest::CMYKConverter(*doc);
    EXPECT_NO_THROW(converter->ConvertDocument());
    EXPECT_EQ(converter->GetCutObjects(), (std::vector<std::string>{Reason(5), Reason(6)}));
    const std::vector<std::string>& converted = converter->GetConvertedObjects();
    EXPECT_NE(std::find(converted.begin(), converted.end(), "7 0 R"), converted.end());
    EXPECT_TRUE(EncodedBytes(doctest::Fetch(*doc, 5)) == image);
    EXPECT_TRUE(EncodedBytes(doctest::Fetch(*doc, 6)) == mesh);
    EXPECT_NE(PdfReadContentBytes({doctest::Fetch(*doc, 7).getStream()}).find(" k"),
              std::string::npos);
}

} // namespace document_failure_test
