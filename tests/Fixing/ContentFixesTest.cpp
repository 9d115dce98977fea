// The content pass, the XObject entries and the graphics-state walk: what
// goes, what stays, forms that paint themselves or share their resources,
// hidden optional content, the painting flags and cancellation.
#include "Fixing/FixWalkMemo.h"
#include "Fixing/RemovePieceInfo.h"
#include "PassFixSupport.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"

#include <boost/thread/thread.hpp>

#include <atomic>

namespace {

using passfix::FixerRun;
using passfix::Fixture;
using passfix::PageContent;
using passfix::ShowObject;

bool Has(const std::string& inText, const std::string& inPart) {
    return inText.find(inPart) != std::string::npos;
}

class ContentFixes : public ::testing::Test {
  protected:
    doctest::TempFolder folder;
};

TEST_F(ContentFixes, XObjectKeysAndCommandsGoAsThePlanSays) {
    FixerRun run(Fixture("xobjects.pdf"));
    for (const char* key : {"EmbeddedPostScript", "OPIDetected", "ReferenceXObjects",
                            "RenderingIntentPresent", "PrintingAlternates"})
        run.settings.add({key, 1});
    run.Plan().FixPages();
    const std::string out = run.Save(folder, "out.pdf");
    passfix::ExpectQpdfCheck(out);
    passfix::GsRender(out, folder.Path("render"));

    const std::string page = PageContent(out);
    EXPECT_FALSE(Has(page, " ri")) << page;
    EXPECT_FALSE(Has(page, "/PS1 Do")) << page;
    EXPECT_TRUE(Has(page, "/Im1 Do") && Has(page, "/Fm1 Do")) << page;
    const std::string form = ShowObject(out, "7", true);
    EXPECT_FALSE(Has(form, " ri") || Has(form, "/PS2 Do")) << form;
    EXPECT_TRUE(Has(form, "re")) << form;

    const std::string image = ShowObject(out, "6");
    for (const char* key : {"/OPI", "/Intent", "/Alternates"})
        EXPECT_FALSE(Has(image, key)) << key << " " << image;
    const std::string formDict = ShowObject(out, "7");
    for (const char* key : {"/OPI", "/Ref"})
        EXPECT_FALSE(Has(formDict, key)) << key << " " << formDict;
    // The PostScript XObjects leave the dictionaries that named them.
    EXPECT_FALSE(Has(ShowObject(out, "3"), "/PS1")) << ShowObject(out, "3");
    EXPECT_FALSE(Has(formDict, "/PS2")) << formDict;
}

TEST_F(ContentFixes, OnlyWhatIsSwitchedOnChangesAndDictionaryChangesLeaveContentAlone) {
    // OPI removal alone touches the image and form dictionaries only: the
    // page keeps its content stream, "ri" and the PostScript stay.
    FixerRun run(Fixture("xobjects.pdf"));
    run.settings.add({"OPIDetected", 1});
    run.Plan().FixPages();
    const std::string out = run.Save(folder, "out.pdf");
    EXPECT_EQ(passfix::RefOf(ShowObject(out, "3"), "Contents"), "4");
    const std::string page = PageContent(out);
    EXPECT_TRUE(Has(page, "/Perceptual ri") && Has(page, "/PS1 Do")) << page;
    EXPECT_FALSE(Has(ShowObject(out, "6"), "/OPI"));
    EXPECT_TRUE(Has(ShowObject(out, "6"), "/Intent") && Has(ShowObject(out, "6"), "/Alternates"));
    EXPECT_TRUE(Has(ShowObject(out, "7"), "/Ref"));
}

// The ExtGState walk, switch by switch: the keys each removes from the
// ExtGState the page names, the form names, and the one nothing names.
TEST_F(ContentFixes, ExtGStateKeysFollowTheirSwitches) {
    struct Case {
        std::vector<const char*> settings;
        std::vector<const char*> gone;
        std::vector<const char*> kept;
    };
    const Case cases[] = {
        {{"RenderingIntentPresent"}, {"/RI"}, {"/TR", "/HT", "/HTP", "/UCR", "/BG", "/OPM"}},
        {{"CustomTransfer"}, {"/TR ", "/TR2"}, {"/RI", "/HT", "/UCR"}},
        {{"CustomScreen"}, {"/HT "}, {"/HTP", "/TR"}},
        {{"HalftonePhaseSet"}, {"/HTP"}, {"/HT "}},
        {{"UnderColourRemovalSet"}, {"/UCR ", "/UCR2"}, {"/BG"}},
        {{"BlackGenerationSet"}, {"/BG ", "/BG2"}, {"/UCR"}},
        {{"RenderingIntentPresent", "CustomTransfer", "CustomScreen", "HalftonePhaseSet",
          "UnderColourRemovalSet", "BlackGenerationSet"},
         {"/RI", "/TR", "/HT", "/UCR", "/BG"},
         {"/OP true"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.front());
        FixerRun run(Fixture("extgstates.pdf"));
        for (const char* key : c.settings)
            run.settings.add({key, 1});
        run.Plan().FixPageExtGStates(*run.document->GetCatalog()->GetPageAt(0));
        const std::string out = run.Save(folder, "out.pdf");
        passfix::ExpectQpdfCheck(out);
        if (c.settings.size() > 1)
            passfix::GsRender(out, folder.Path("render"));
        const std::string named = ShowObject(out, "5");
        for (const char* key : c.gone)
            EXPECT_FALSE(Has(named, key)) << key << " " << named;
        for (const char* key : c.kept)
            EXPECT_TRUE(Has(named, key) || std::string(key) == "/OPM") << key << " " << named;
        // The ExtGState no "gs" names is not visited.
        EXPECT_TRUE(Has(ShowObject(out, "8"), "/RI /Perceptual"));
        if (c.settings.size() == 1 && std::string(c.settings[0]) == "RenderingIntentPresent")
            EXPECT_FALSE(Has(ShowObject(out, "7"), "/RI")) << "named inside the form";
    }
}

TEST_F(ContentFixes, OverprintModeIsWrittenWhereOverprintIsOnOrTheModeIsPresent) {
    FixerRun run(Fixture("extgstates.pdf"));
    run.settings.add({"OverprintModeSetToOne", 1});
    PDFFixer& fixer = run.Plan();
    fixer.FixPageExtGStates(*run.document->GetCatalog()->GetPageAt(0));
    // A second walk changes nothing more.
    fixer.FixPageExtGStates(*run.document->GetCatalog()->GetPageAt(0));
    EXPECT_EQ(run.Outcomes("ExtGState"), 4);
    const std::string out = run.Save(folder, "out.pdf");
    passfix::ExpectQpdfCheck(out);
    EXPECT_TRUE(Has(ShowObject(out, "5"), "/OPM 0")) << ShowObject(out, "5");
    EXPECT_FALSE(Has(ShowObject(out, "6"), "/OPM")) << ShowObject(out, "6");
    EXPECT_TRUE(Has(ShowObject(out, "7"), "/OPM 0")) << ShowObject(out, "7");
    EXPECT_FALSE(Has(ShowObject(out, "8"), "/OPM"));
    EXPECT_TRUE(Has(ShowObject(out, "11"), "/OPM 0")) << ShowObject(out, "11");
}

// Forms that paint themselves end both walks; every form is fixed once
// however often it is listed; a broken entry of a form's XObjects is
// counted as a failure and the other entries go on.
TEST_F(ContentFixes, FormsThatPaintThemselvesAreFixedOnce) {
    FixerRun run(Fixture("form_cycles.pdf"));
    run.settings.add({"RenderingIntentPresent", 1});
    PDFFixer& fixer = run.Plan();
    fixer.FixPages();
    fixer.FixPageExtGStates(*run.document->GetCatalog()->GetPageAt(0));
    EXPECT_GT(fixer.walkMemo().cyclesSkipped, 0);
    EXPECT_EQ(run.Outcomes("ContentCleaning"), 3) << fixer.tally().Format();
    EXPECT_EQ(fixer.tally().entries().at("FormXObjectEntry").failed, 1) << fixer.tally().Format();
    EXPECT_EQ(fixer.tally().entries().at("FormXObjectEntry").messages,
              std::vector<std::string>{"missing dictionary"});
    EXPECT_EQ(run.Outcomes("ExtGState"), 1);

    const std::string out = run.Save(folder, "out.pdf");
    passfix::ExpectQpdfCheck(out);
    for (const char* form : {"5", "6"}) {
        const std::string content = ShowObject(out, form, true);
        EXPECT_FALSE(Has(content, " ri")) << form << ": " << content;
        EXPECT_TRUE(Has(content, "/A Do")) << form << ": " << content;
    }
    EXPECT_FALSE(Has(ShowObject(out, "7"), "/RI"));
}

// n forms share one resource dictionary that lists them all (and is the
// page's); each paints the next twice. Each walk handles every form once.
std::string SharedResourceForms(int inForms) {
    std::string names;
    for (int i = 0; i < inForms; ++i)
        names += "/X" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 5 0 R"
        " /Contents 4 0 R >>",
        testpdf::StreamObject("", "/G gs q /X0 Do Q"),
        "<< /XObject << " + names + ">> /ExtGState << /G " + std::to_string(6 + inForms) +
            " 0 R >> >>",
    };
    for (int i = 0; i < inForms; ++i) {
        const std::string next =
            i + 1 < inForms ? "/X" + std::to_string(i + 1) + " Do" : "0 0 1 1 re f";
        objects.push_back(testpdf::StreamObject(
            "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources 5 0 R",
            "/G gs /Perceptual ri q " + next + " Q q " + next + " Q"));
    }
    objects.push_back("<< /Type /ExtGState /RI /Perceptual >>");
    return testpdf::BuildPdf(objects);
}

TEST_F(ContentFixes, ASharedResourceDictionaryIsWalkedOncePerRun) {
    constexpr int kForms = 16;
    FixerRun run(folder.Write("shared.pdf", SharedResourceForms(kForms)));
    run.settings.add({"RenderingIntentPresent", 1});
    PDFFixer& fixer = run.Plan();
    fixer.FixPages();
    fixer.FixPageExtGStates(*run.document->GetCatalog()->GetPageAt(0));
    EXPECT_EQ(run.Outcomes("ContentCleaning"), kForms + 1);
    EXPECT_EQ(fixer.walkMemo().formsWalked.size(), size_t(kForms));
    EXPECT_EQ(fixer.walkMemo().xobjectEntriesHandled, kForms);
    EXPECT_EQ(run.Outcomes("ExtGState"), 1);
    const std::string out = run.Save(folder, "out.pdf");
    passfix::ExpectQpdfCheck(out);
    EXPECT_FALSE(Has(ShowObject(out, std::to_string(6 + kForms / 2), true), " ri"));
}

// A form's content drops a PostScript XObject from the dictionary that is
// being walked (the page's, shared by the forms): no later entry is missed.
TEST_F(ContentFixes, AnEntryDroppedDuringTheWalkSkipsNoOther) {
    FixerRun run(folder.Write(
        "ps.pdf", testpdf::BuildPdf({
                      "<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 5 0 R"
                      " /Contents 4 0 R >>",
                      testpdf::StreamObject("", "/F Do /G Do"),
                      "<< /XObject << /PS 6 0 R /F 7 0 R /G 8 0 R >> >>",
                      testpdf::StreamObject("/Subtype /PS", "%!PS"),
                      testpdf::StreamObject("/Subtype /Form /BBox [0 0 1 1] /Resources 5 0 R",
                                            "/PS Do 0 0 1 1 re f"),
                      testpdf::StreamObject("/Subtype /Form /BBox [0 0 1 1] /Resources 5 0 R",
                                            "/Perceptual ri 0 0 1 1 re f"),
                  })));
    run.settings.add({"EmbeddedPostScript", 1});
    run.settings.add({"RenderingIntentPresent", 1});
    run.Plan().FixPages();
    const std::string out = run.Save(folder, "out.pdf");
    passfix::ExpectQpdfCheck(out);
    EXPECT_FALSE(Has(ShowObject(out, "7", true), "/PS Do"));
    EXPECT_FALSE(Has(ShowObject(out, "8", true), " ri")) << ShowObject(out, "8", true);
    EXPECT_FALSE(Has(ShowObject(out, "5"), "/PS"));
}

// A PostScript XObject painted twice in a content, shared by two pages
// through their resources, named again under other names by a third page
// and by a form, and a form marked PostScript painted twice: every
// painting goes, then every entry that named them, so Ghostscript and
// mutool find no painting of a missing resource.
TEST_F(ContentFixes, EveryPaintingOfAPostScriptXObjectGoesBeforeItsEntries) {
    const std::string ps = testpdf::StreamObject("/Type /XObject /Subtype /PS", "%!PS");
    const std::string source = folder.Write(
        "ps.pdf",
        testpdf::BuildPdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] >>",
            "<< /Type /Page /Parent 2 0 R /Resources 6 0 R /Contents 7 0 R >>",
            "<< /Type /Page /Parent 2 0 R /Resources 6 0 R /Contents 8 0 R >>",
            "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Other 9 0 R /Fm 11 0 R "
            "/F2 12 0 R >> >> /Contents 10 0 R >>",
            "<< /XObject << /PS 9 0 R >> >>",
            testpdf::StreamObject("", "/PS Do 0 0 1 rg 10 10 20 20 re f /PS Do"),
            testpdf::StreamObject("", "/PS Do 1 0 0 rg 10 10 20 20 re f"),
            ps,
            testpdf::StreamObject("", "/Other Do /Fm Do /F2 Do /F2 Do"),
            testpdf::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                  "/Resources << /XObject << /P 9 0 R >> >>",
                                  "/P Do 0 1 0 rg 40 40 10 10 re f /P Do"),
            testpdf::StreamObject("/Type /XObject /Subtype /Form /Subtype2 /PS /BBox [0 0 100 100]",
                                  "0 0 0 rg 0 0 5 5 re f"),
        }));
    FixerRun run(source);
    run.settings.add({"EmbeddedPostScript", 1});
    run.Plan().FixPages();
    const std::string out = run.Save(folder, "out.pdf");
    passfix::ExpectQpdfCheck(out);
    EXPECT_EQ(passfix::DrawingComplaints(out), "");

    for (int page = 1; page <= 3; ++page) {
        const std::string content = PageContent(out, page);
        for (const char* name : {"/PS ", "/Other ", "/F2 "})
            EXPECT_FALSE(Has(content, name)) << "page " << page << ": " << content;
        EXPECT_TRUE(Has(content, page == 3 ? "/Fm Do" : " re")) << content;
    }
    const std::string form = ShowObject(out, "11", true);
    EXPECT_FALSE(Has(form, "/P Do")) << form;
    EXPECT_TRUE(Has(form, " re")) << form;
    for (const char* object : {"6", "11", "5"}) {
        const std::string text = ShowObject(out, object);
        for (const char* name : {"/PS ", "/Other ", "/P ", "/F2 "})
            EXPECT_FALSE(Has(text, name)) << object << ": " << text;
    }
    EXPECT_TRUE(Has(ShowObject(out, "5"), "/Fm "));
}

// Hidden optional content goes, visible content keeps its marked content
// without the property list, and with the catalog's OCProperties gone the
// page renders as before.
TEST_F(ContentFixes, HiddenLayersGoAndThePageLooksTheSame) {
    for (const char* name : {"layers.pdf", "layers_baseoff.pdf"}) {
        SCOPED_TRACE(name);
        const std::string before = passfix::MutoolRender(Fixture(name), folder.Path("before.ppm"));
        FixerRun run(Fixture(name));
        run.settings.add({"LayersInPDF", 1});
        run.Plan().FixPages();
        // What the document pass does with the catalog's entry.
        run.document->GetCatalog()->GetCatalogDict()->RemoveKey("OCProperties");
        const std::string out = run.Save(folder, "out.pdf");
        passfix::ExpectQpdfCheck(out);
        passfix::GsRender(out, folder.Path("gs"));
        EXPECT_EQ(passfix::MutoolRender(out, folder.Path("after.ppm")), before);

        const std::string page = PageContent(out);
        EXPECT_FALSE(Has(page, "BDC\n") && Has(page, "/OC /")) << page;
        EXPECT_TRUE(Has(page, "/OC BMC")) << page;
        EXPECT_TRUE(Has(page, "/Span <<")) << page;
        for (const char* object : {"12", "13", "14", "16", "17"})
            EXPECT_FALSE(Has(ShowObject(out, object), "/OC")) << object;
        // The annotation of a hidden layer stays out of print and view.
        EXPECT_TRUE(Has(ShowObject(out, "16"), "/F 6")) << ShowObject(out, "16");
        EXPECT_TRUE(Has(ShowObject(out, "17"), "/F 4")) << ShowObject(out, "17");
    }
}

TEST_F(ContentFixes, HiddenSequencesGoWholeOrPaintNothing) {
    FixerRun run(Fixture("layers.pdf"));
    run.settings.add({"LayersInPDF", 1});
    run.Plan().FixPages();
    const std::string out = run.Save(folder, "out.pdf");
    const std::string page = "\n" + PageContent(out);
    // L1 (OFF) and M1, M4 go; L2, L3, M2, M3 stay.
    for (const char* gone : {"\n0 0 20 20 re", "60 0 20 20 re", "120 0 20 20 re", "140 0 20 20 re",
                             "/FH Do", "/IH Do"})
        EXPECT_FALSE(Has(page, gone)) << gone << "\n" << page;
    for (const char* kept :
         {"20 0 20 20 re", "40 0 20 20 re", "80 0 20 20 re", "100 0 20 20 re", "/FV Do"})
        EXPECT_TRUE(Has(page, kept)) << kept << "\n" << page;
    // The sequence whose colour, width, font and clip outlive it keeps them
    // and paints nothing: its text is invisible, its paths end with "n".
    EXPECT_TRUE(Has(page, "0 0 1 rg") && Has(page, "3 w") && Has(page, "/F1 12 Tf")) << page;
    EXPECT_TRUE(Has(page, "3 Tr") && Has(page, "0 Tr")) << page;
    EXPECT_TRUE(Has(page, "0 0 200 60 re\nW\nn")) << page;
}

TEST_F(ContentFixes, MembershipPoliciesAndExpressionsDecideVisibility) {
    // Rectangle i belongs to membership i of the fixture's list.
    const bool hidden[] = {true, true, true, true, false, false, true, true, false, false};
    FixerRun run(Fixture("layer_memberships.pdf"));
    run.settings.add({"LayersInPDF", 1});
    run.Plan().FixPages();
    const std::string page = "\n" + PageContent(run.Save(folder, "out.pdf"));
    // Each membership's "0 g" outlives it: a hidden rectangle stays as a
    // path that paints nothing.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Has(page, "\n" + std::to_string(20 * i) + " 0 20 20 re\nf"), !hidden[i])
            << "membership " << i << "\n"
            << page;
}

// The painting flags, operator by operator and image by image.
TEST_F(ContentFixes, PaintingFlagsFollowWhatIsPainted) {
    struct Case {
        const char* content;
        bool gray, cmyk, cmykImage;
    };
    const Case cases[] = {
        {"0.5 g 0 0 10 10 re f", true, false, false},
        {"0 0 0 1 k 0 0 10 10 re f", false, true, false},
        {"0 0 0 1 K 0 0 m 10 10 l S", false, true, false},
        {"0 0 0 1 k 0 0 m 10 10 l S", true, false, false},
        {"0.5 g BT /F1 12 Tf 3 Tr (x) Tj ET", false, false, false},
        {"0.5 G 0 0 0 1 k BT /F1 12 Tf 2 Tr (x) Tj ET", true, true, false},
        {"0.5 G 0 0 0 1 k BT /F1 12 Tf 1 Tr (x) Tj ET", true, false, false},
        {"/ImC Do", false, false, true},
        {"/ImG Do", false, false, false},
        {"0 0 0 1 k /Mask Do", false, false, true},
        {"0.5 g /Mask Do", false, false, false},
        {"BI /W 1 /H 1 /CS /CMYK /BPC 8 ID \x01\x02\x03\x04 EI", false, false, true},
        {"BI /W 1 /H 1 /CS /DeviceCMYK /BPC 8 ID \x01\x02\x03\x04 EI", false, false, true},
        {"BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI", false, false, false},
        {"0 0 0 1 k 0 0 10 10 re n /ImC Do", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        FixerRun run(folder.Write(
            "paint.pdf",
            testpdf::BuildPdf({
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
                " /Resources << /Font << /F1 5 0 R >> /XObject << /ImC 6 0 R /ImG 7 0 R"
                " /Mask 8 0 R >> >> >>",
                testpdf::StreamObject("", c.content),
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                testpdf::StreamObject("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceCMYK"
                                      " /BitsPerComponent 8",
                                      std::string("\x01\x02\x03\x04", 4)),
                testpdf::StreamObject("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8",
                                      "\x01"),
                testpdf::StreamObject("/Subtype /Image /Width 1 /Height 1 /ImageMask true"
                                      " /BitsPerComponent 1",
                                      "\x80"),
            })));
        PDFFixer& fixer = run.Plan();
        fixer.FixPages();
        EXPECT_EQ(fixer.paintedDeviceGray(), c.gray);
        EXPECT_EQ(fixer.paintedDeviceCMYK(), c.cmyk);
        EXPECT_EQ(fixer.paintedDeviceCMYKImage(), c.cmykImage);
    }
}

// One application's private data goes from the catalog, the pages and the
// XObjects of the pages' own resources (nested forms keep theirs); other
// applications' entries stay.
TEST_F(ContentFixes, PieceInfoOfOneApplicationGoes) {
    const std::string piece = " /PieceInfo << /Illustrator << /LastModified (D:2020) >>"
                              " /Other << /LastModified (D:2021) >> >>";
    const std::string in = folder.Write(
        "piece.pdf",
        testpdf::BuildPdf({
            "<< /Type /Catalog /Pages 2 0 R" + piece + " >>",
            "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R"
            " /Resources << /XObject << /Fm 5 0 R >> >>" +
                piece + " >>",
            testpdf::StreamObject("", "/Fm Do"),
            testpdf::StreamObject(
                "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /In 6 0 R"
                " >> >>" +
                    piece,
                "/In Do"),
            testpdf::StreamObject("/Subtype /Form /BBox [0 0 1 1]" + piece, "0 0 1 1 re f"),
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R"
            " /Resources << /XObject << /Fm 5 0 R >> >> >>",
        }));
    auto document = doctest::Open(in);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(RemovePieceInfo("Illustrator", *document), 3);
    const std::string out = folder.Path("out.pdf");
    ASSERT_TRUE(document->SavePDFDocAs(UFileSpecCore(out.c_str())));
    for (const char* object : {"1", "3", "5"}) {
        EXPECT_FALSE(Has(ShowObject(out, object), "/Illustrator")) << object;
        EXPECT_TRUE(Has(ShowObject(out, object), "/Other")) << object;
    }
    EXPECT_TRUE(Has(ShowObject(out, "6"), "/Illustrator"));
}

// n pages whose content uses "ri" and names an ExtGState that has RI.
std::string PagesWithIntents(int inPages) {
    std::string kids;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    for (int i = 0; i < inPages; ++i) {
        const int page = 3 + 2 * i;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " +
                          std::to_string(page + 1) + " 0 R /Resources << /ExtGState << /G " +
                          std::to_string(3 + 2 * inPages) + " 0 R >> >> >>");
        objects.push_back(testpdf::StreamObject("", "/G gs /Perceptual ri 0 0 10 10 re f"));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) + " >>";
    objects.push_back("<< /Type /ExtGState /RI /Perceptual >>");
    return testpdf::BuildPdf(objects);
}

// A cancel from another thread ends a pass at its next interruption point.
TEST_F(ContentFixes, ACancelEndsThePassAtTheNextInterruptionPoint) {
    for (bool extGStates : {false, true}) {
        SCOPED_TRACE(extGStates ? "graphics-state walk" : "page pass");
        FixerRun run(folder.Write("pages.pdf", PagesWithIntents(20)));
        run.settings.add({"RenderingIntentPresent", 1});
        PDFFixer& fixer = run.Plan();
        std::atomic<bool> go{false};
        std::atomic<bool> interrupted{false};
        std::atomic<int> pagesDone{0};
        boost::thread worker([&] {
            while (!go.load())
                std::this_thread::yield();
            try {
                LPdfCatalog* catalog = run.document->GetCatalog();
                for (int32_t i = 0; i < catalog->GetPageCount(); ++i) {
                    if (extGStates)
                        fixer.FixPageExtGStates(*catalog->GetPageAt(i));
                    else if (i == 0)
                        fixer.FixPages();
                    ++pagesDone;
                }
            } catch (const boost::thread_interrupted&) {
                interrupted = true;
            }
        });
        worker.interrupt();
        go = true;
        worker.join();
        EXPECT_TRUE(interrupted.load());
        EXPECT_EQ(pagesDone.load(), 0);
        // Nothing was cleaned: the page pass stops after the first content
        // was read, the walk before the first painting operator.
        EXPECT_EQ(run.Outcomes("ContentCleaning"), 0);
        EXPECT_EQ(run.Outcomes("ExtGState"), extGStates ? 1 : 0);
    }
}

} // namespace
