// Pages drawn from documents whose page tree was mended as it was read (a
// kid that is no page left out): the renderer and the flattener read the
// mended document, so page i is the page the checks call page i, wherever
// the stray kid stands.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/APdfLibrary.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "render_fixtures.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace APDFLAPI;
using adaptertest::Mean;
using adaptertest::Scratch;

namespace {

// The ink of each page, and its width (so that a rewrite's page order can
// be read without drawing).
struct InkPage {
    const char* plate;
    const char* fill;
    int width;
};
const InkPage kInkPages[] = {
    {"Cyan", "0.5 0 0 0 k", 200},
    {"Black", "0 0 0 1 k", 210},
    {"Magenta", "0 1 0 0 k", 220},
};

// Three pages, each filled with one ink, listed with inStray (a Kids item;
// none when empty) inserted before Kids item inPosition; inPageEntry is written into the
// dictionary of page inEntryOn.
std::string PagesWithStrayKid(const std::string& inStray, size_t inPosition,
                              const std::string& inPageEntry = "", size_t inEntryOn = 0) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::vector<std::string> kids;
    for (const InkPage& page : kInkPages) {
        const std::string number = std::to_string(objects.size() + 1);
        kids.push_back(number + " 0 R");
        const std::string fill =
            std::string(page.fill) + " 0 0 " + std::to_string(page.width) + " 100 re f";
        const std::string entry = kids.size() == inEntryOn + 1 ? inPageEntry : "";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                          std::to_string(page.width) + " 100] /Contents " +
                          std::to_string(objects.size() + 2) + " 0 R " + entry + ">>");
        objects.push_back(adaptertest::Stream("", fill));
    }
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"); // object 9
    if (!inStray.empty())
        kids.insert(kids.begin() + std::ptrdiff_t(inPosition), inStray);
    std::string list;
    for (const std::string& kid : kids)
        list += kid + " ";
    objects[1] = "<< /Type /Pages /Kids [" + list + "] /Count 3 >>";
    return testpdf::BuildPdf(objects);
}

const char* const kStrays[] = {"9 0 R", "null", "99 0 R", "7"};

} // namespace

TEST(AdapterMendedTree, EachPageIsDrawnUnderItsOwnIndex) {
    Scratch scratch;
    for (size_t kind = 0; kind < std::size(kStrays); ++kind) {
        const char* const stray = kStrays[kind];
        for (size_t position = 0; position <= 3; ++position) {
            SCOPED_TRACE(std::string(stray) + " before Kids item " + std::to_string(position));
            const std::string name =
                "stray" + std::to_string(kind) + "-" + std::to_string(position) + ".pdf";
            scratch.write(name, PagesWithStrayKid(stray, position));
            const std::string pdf = scratch.file(name);
            ASSERT_EQ(apdfl::document(pdf.c_str(), "").pageCount(), 3);
            for (int page = 0; page < 3; ++page) {
                PageBoxRecord box;
                Separations plates;
                const RenderStatus status = APDFLENGINE::instance()->renderSeparations(
                    pdf.c_str(), "", page, RenderSize{36, -1.0}, {}, {}, {}, box, plates, {});
                ASSERT_TRUE(status.drawn()) << status.reason;
                EXPECT_EQ(box.width, kInkPages[page].width);
                ASSERT_EQ(plates.size(), 1u) << "page " << page;
                ASSERT_TRUE(plates.count(kInkPages[page].plate)) << "page " << page;
                EXPECT_NEAR(Mean(*plates[kInkPages[page].plate]), page == 0 ? 0.5 : 1.0, 0.01);
            }
            // A single page drawn in colour is the page of that index too:
            // the black one is dark all over.
            PageBoxRecord box;
            RGBImagePtr image;
            APDFLENGINE::instance()->renderPageRGB(pdf.c_str(), "", 1, RenderSize{36, -1.0}, {}, {},
                                                   {}, {}, RenderPlain, box, image, {});
            ASSERT_TRUE(image);
            double sum = 0;
            for (int32_t y = 0; y < image->height; ++y)
                for (int32_t x = 0; x < image->width * image->channels; ++x)
                    sum += image->row(y)[x];
            EXPECT_LT(sum / (255.0 * image->channels * image->width * image->height), 0.35);
        }
    }
}

TEST(AdapterMendedTree, TheFlattenerWritesThePagesOfTheDocument) {
    Scratch scratch;
    for (const char* stray : kStrays) {
        SCOPED_TRACE(stray);
        scratch.write("stray.pdf", PagesWithStrayKid(stray, 1));
        const std::string output = scratch.file("flat.pdf");
        ASSERT_TRUE(APDFLENGINE::instance()->flattenTransparency(
            scratch.file("stray.pdf").c_str(), "", output.c_str(), {}, {}, {}, 1200, 300));
        apdfl::document flat(output.c_str(), "");
        ASSERT_EQ(flat.pageCount(), 3);
        for (int32_t page = 0; page < 3; ++page)
            EXPECT_EQ(flat.get()->GetCatalog()->GetPageAt(page)->GetMediaBox().width,
                      kInkPages[page].width);
    }

    // A document whose tree needs no mending goes to the renderer as it is,
    // byte for byte.
    scratch.write("clean.pdf", adaptertest::Pages({"0 0 0 1 k 0 0 10 10 re f"}));
    apdfl::document clean(scratch.file("clean.pdf").c_str(), "");
    EXPECT_FALSE(clean.pageTreeMended());
    ASSERT_TRUE(
        clean.writeForReader(scratch.file("clean.pdf").c_str(), scratch.file("copy.pdf").c_str()));
    std::string original, copy;
    ASSERT_TRUE(ReadWholeFile(scratch.file("clean.pdf").c_str(), original));
    ASSERT_TRUE(ReadWholeFile(scratch.file("copy.pdf").c_str(), copy));
    EXPECT_EQ(copy, original);
}

TEST(AdapterMendedTree, APageMendedAsItWasReadIsDrawnAsRead) {
    // A hex string with bytes that are no hex digits in a page's dictionary:
    // the library skips them, and Ghostscript drops the page that holds it.
    // The renderer reads a save of the document, so each page, that one
    // too, is drawn under its own index.
    Scratch scratch;
    for (size_t on = 0; on < 3; ++on) {
        SCOPED_TRACE("on page " + std::to_string(on));
        // No stray kid: the tree needs no mending of its own.
        scratch.write("hex.pdf", PagesWithStrayKid("", 0, "/H <41zz42> ", on));
        const std::string pdf = scratch.file("hex.pdf");
        apdfl::document document(pdf.c_str(), "");
        ASSERT_EQ(document.pageCount(), 3);
        EXPECT_FALSE(document.pageTreeMended());
        EXPECT_TRUE(document.mendedInMemory());
        for (int page = 0; page < 3; ++page) {
            PageBoxRecord box;
            Separations plates;
            const RenderStatus status = APDFLENGINE::instance()->renderSeparations(
                pdf.c_str(), "", page, RenderSize{36, -1.0}, {}, {}, {}, box, plates, {});
            ASSERT_TRUE(status.drawn()) << "page " << page << ": " << status.reason;
            EXPECT_EQ(box.width, kInkPages[page].width);
            ASSERT_EQ(plates.size(), 1u) << "page " << page;
            EXPECT_TRUE(plates.count(kInkPages[page].plate)) << "page " << page;
        }
    }
}
