// The analysis model's records and page-item collection at scale.
//
//   analysis_records_bench [--runs N] [--pages N] [--file FILE.pdf ...]
//
// With --file only the records layer and `mutool info` run, on each file
// named (crafted files at n and 4n, for instance).
// 1. A generated file of 1000 pages (--pages): per page 100 spot colour
//    spaces (50 Separation spaces on small images, 50 two-colourant DeviceN
//    spaces on axial shadings, every colourant named for its page), 10
//    ICCBased spaces over five shared profiles (on small images), and 20
//    fonts (font objects of their own, standard-14 names). The records layer
//    of pdf-walk (open, every page's colour spaces and fonts through the
//    registries, output intents, pending merges) against `mutool info` on the
//    same file in the same run, best of --runs; prints both and the ratio
//    (target at most 1.5). The layer also runs on a quarter of the pages:
//    the 4n/n ratio of its time shows that it grows with the file.
// 2. Page-item collection of 10^4 and 10^6 synthetic items, 100 per page
//    (text runs drawn twice, images, vector items, a run of 12 stripes that
//    makes a blend on every page): time per item of each, and the ratio of
//    the larger to the smaller (target at most 2).
#include "best_time.h"
#include "pdf_roundtrip_lib.h"
#include "pdf_walk_records.h"
#include "run_program.h"

#include "Analyse/BColour.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Analyse/BPageItem.h"
#include "Document/LPdfPDFDoc.h"
#include "Resource/Font/Common/PdfFontFolders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string and no error, and MakeFile takes that as the
// sign of a missing profile.
std::string ReadBytes(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the generated file -----------------------------------------------------------

class PdfWriter {
  public:
    // The number returned is the position plus one, so the first object is 1. Number 0 stays free
    // for the head entry that Write puts into the cross-reference table.
    int Add(const std::string& inBody) {
        mObjects.push_back(inBody);
        return int(mObjects.size());
    }
    // inNumber must have come from Add or Reserve. Replacing a body leaves all numbers as they
    // are, so references already written into other objects stay valid.
    void Set(int inNumber, const std::string& inBody) { mObjects[size_t(inNumber - 1)] = inBody; }
    // Gives out a number before the body is known, for objects that others must refer to first.
    // The body is empty until Set fills it, which has to happen before Write.
    int Reserve() { return Add(""); }
    // /Length counts the bytes of inData alone. The line break put before endstream is not part of
    // the data and must not be added to it.
    static std::string Stream(const std::string& inDict, const std::string& inData) {
        return "<< " + inDict + " /Length " + std::to_string(inData.size()) + " >>\nstream\n" +
               inData + "\nendstream";
    }
    // Writes the objects in number order and notes where each one starts, then the cross-reference
    // table and the trailer. Binary mode matters: a translated line end would shift every later
    // object away from its noted offset.
    void Write(const std::string& inPath, int inRoot) const {
        std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
        std::string head = "%PDF-1.6\n%\xe2\xe3\xcf\xd3\n";
        out << head;
        // Counted by hand from the length of each string written, so anything new sent to the
        // stream ahead of the table has to be added here too.
        size_t offset = head.size();
        std::vector<size_t> offsets;
        for (size_t i = 0; i < mObjects.size(); ++i) {
            offsets.push_back(offset);
            const std::string obj = std::to_string(i + 1) + " 0 obj\n" + mObjects[i] + "\nendobj\n";
            out << obj;
            offset += obj.size();
        }
        // The count is one more than the objects because entry 0, the head of the free list, is
        // included. /Size in the trailer counts the same way.
        out << "xref\n0 " << mObjects.size() + 1 << "\n0000000000 65535 f \n";
        // PDF readers expect entries of exactly 20 bytes: ten digits, a space, five digits, a
        // space, the letter n, a space and the line end. The buffer of 32 has room for that and
        // the closing null.
        char line[32];
        for (size_t o : offsets) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
            out << line;
        }
        // After the loop offset stands just behind the last object, which is where the word xref
        // was written, so it serves as the startxref value.
        out << "trailer\n<< /Size " << mObjects.size() + 1 << " /Root " << inRoot
            << " 0 R >>\nstartxref\n"
            << offset << "\n%%EOF\n";
    }

  private:
    // Object n is at index n - 1. The whole file is held here until Write.
    std::vector<std::string> mObjects;
};

// One entry for each of the 20 fonts of a page, since MakeFile indexes it from 0 to 19. The last
// six repeat earlier names and still become font objects of their own.
const char* const kStandardFonts[] = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats",   "Helvetica",         "Times-Roman",
    "Courier",     "Helvetica-Bold", "Times-Bold",        "Courier-Bold"};

// components must match the profile in the file: it is written as /N and also sets how many sample
// bytes an image in that space gets.
struct Profile {
    const char* path;
    int components;
};
const Profile kProfiles[] = {
    {"/usr/share/color/icc/ghostscript/default_gray.icc", 1},
    {"/usr/share/color/icc/ghostscript/default_rgb.icc", 3},
    {"/usr/share/color/icc/ghostscript/a98.icc", 3},
    {"/usr/share/color/icc/ghostscript/esrgb.icc", 3},
    {"/usr/share/color/icc/ghostscript/default_cmyk.icc", 4},
};

// Builds all objects in memory and writes them at the end, so a missing profile returns false with
// no file written. Ten objects are shared, and each page adds 132: 60 images, 50 shadings, 20
// fonts, the contents and the page itself. 1000 pages thus make 132010 objects.
bool MakeFile(const std::string& inPath, int inPages) {
    PdfWriter pdf;
    // Both are reserved first because the pages name their parent by number, while the parent's
    // list of kids is complete only after the last page.
    const int catalog = pdf.Reserve();
    const int pagesObj = pdf.Reserve();
    std::vector<int> profiles;
    for (const Profile& p : kProfiles) {
        const std::string bytes = ReadBytes(p.path);
        if (bytes.empty()) {
            std::fprintf(stderr, "analysis_records_bench: %s is missing\n", p.path);
            return false;
        }
        // Each profile is stored once and referred to by number from every page, so the file has
        // many ICCBased spaces over five profile streams.
        profiles.push_back(pdf.Add(PdfWriter::Stream("/N " + std::to_string(p.components), bytes)));
    }
    // With exponent 1 the tint runs in a straight line from no ink to the full mix: tint 0.5 gives
    // 0, 0.455, 0.38, 0.
    const int tint = pdf.Add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.91 0.76 0] "
                             "/N 1 >>");
    // The two input tints stay on the stack and two zeros are pushed after them, so 0.3 and 0.7
    // come out as 0.3, 0.7, 0, 0.
    const int tint2 = pdf.Add(
        PdfWriter::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ 0 0 }"));
    // One input, the place along the shading's axis, and two outputs, because the shadings that
    // use it are in a space of two colourants.
    const int shadingFn = pdf.Add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>");
    std::string kids;
    for (int page = 0; page < inPages; ++page) {
        std::string xobjects, shadings, fonts, content;
        for (int i = 0; i < 50; ++i) {
            // #20 is a space inside a PDF name. The dash keeps names apart that would otherwise
            // run together: page 1, space 12 is "Spot 1-12" and page 11, space 2 is "Spot 11-2".
            const std::string space = "[/Separation /Spot#20" + std::to_string(page) + "-" +
                                      std::to_string(i) + " /DeviceCMYK " + std::to_string(tint) +
                                      " 0 R]";
            // The space is written into the image dictionary itself, not shared as an object. One
            // pixel of one 8-bit component needs exactly one byte of data.
            const int image = pdf.Add(PdfWriter::Stream(
                "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                "/ColorSpace " +
                    space,
                std::string(1, '\x80')));
            xobjects += "/S" + std::to_string(i) + " " + std::to_string(image) + " 0 R ";
            // q and Q keep each cm to its own image; without them the scales and shifts would
            // multiply up from one image to the next.
            content += "q 10 0 0 10 " + std::to_string(i * 10) + " 10 cm /S" + std::to_string(i) +
                       " Do Q\n";
            const std::string deviceN = "[/DeviceN [/Ink#20" + std::to_string(page) + "-" +
                                        std::to_string(i) + "a /Ink#20" + std::to_string(page) +
                                        "-" + std::to_string(i) + "b] /DeviceCMYK " +
                                        std::to_string(tint2) + " 0 R]";
            const int shading =
                pdf.Add("<< /ShadingType 2 /ColorSpace " + deviceN +
                        " /Coords [0 0 100 0] /Function " + std::to_string(shadingFn) + " 0 R >>");
            shadings += "/D" + std::to_string(i) + " " + std::to_string(shading) + " 0 R ";
            // sh paints the whole clip area, so the clip to a small square comes first, and Q
            // lifts it again before the next item is drawn.
            content += "q 0 0 10 10 re W n /D" + std::to_string(i) + " sh Q\n";
        }
        for (int i = 0; i < 10; ++i) {
            // Starts one profile further on each page: page 3 takes 3, 4, 0, 1, 2 and then the
            // same again. Ten images over five profiles use each one twice per page.
            const size_t p = size_t((page + i) % std::size(kProfiles));
            const int image = pdf.Add(PdfWriter::Stream(
                "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                "/ColorSpace [/ICCBased " +
                    std::to_string(profiles[p]) + " 0 R]",
                std::string(size_t(kProfiles[p].components), '\x40')));
            xobjects += "/I" + std::to_string(i) + " " + std::to_string(image) + " 0 R ";
            content += "q 10 0 0 10 " + std::to_string(i * 10) + " 30 cm /I" + std::to_string(i) +
                       " Do Q\n";
        }
        for (int i = 0; i < 20; ++i) {
            // A new object for every font of every page, even where the name is the same, so the
            // number of font objects grows with the pages.
            const int font = pdf.Add(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") +
                                     kStandardFonts[i] + " >>");
            fonts += "/F" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
            content += "BT /F" + std::to_string(i) + " 9 Tf 20 " + std::to_string(100 + i * 12) +
                       " Td (Page " + std::to_string(page) + ") Tj ET\n";
        }
        const int contents = pdf.Add(PdfWriter::Stream("", content));
        const int pageObj =
            pdf.Add("<< /Type /Page /Parent " + std::to_string(pagesObj) +
                    " 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(contents) +
                    " 0 R /Resources << /XObject << " + xobjects + ">> /Shading << " + shadings +
                    ">> /Font << " + fonts + ">> >> >>");
        kids += std::to_string(pageObj) + " 0 R ";
    }
    // The reserved objects get their bodies now that every page number is known.
    pdf.Set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pagesObj) + " 0 R >>");
    pdf.Set(pagesObj,
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) + " >>");
    pdf.Write(inPath, catalog);
    return true;
}

// The tally is cleared inside the timed function, so after several runs it holds the counts of the
// last one and not their sum. Opening the document is timed as well, since mutool has to open the
// file too.
double RecordsLayerSeconds(const std::string& inPath, int inRuns, pdfwalk::Tally& outTally) {
    return Seconds(
        [&] {
            outTally = pdfwalk::Tally();
            std::shared_ptr<LPdfPDFDoc> doc = pdfroundtrip::OpenDocument(inPath, std::nullopt);
            pdfwalk::WalkRecordsLayer(*doc, outTally);
        },
        inRuns);
}

// Returns the shortest of the runs, or -1 as soon as one does not start or ends with an error.
// Callers must test for a negative value before they form a ratio.
double MutoolInfoSeconds(const std::string& inPath, int inRuns) {
    double best = 1e300;
    for (int i = 0; i < inRuns; ++i) {
        pdfroundtrip::RunOptions quiet;
        quiet.discardStandardOutput = true;
        const pdfroundtrip::ProgramResult run =
            pdfroundtrip::RunProgram({"mutool", "info", inPath}, quiet);
        if (!run.started || run.exitCode != 0)
            return -1;
        best = std::min(best, run.seconds);
    }
    return best;
}

// Prints times only, with no ratio or target; growth is seen by naming files of n and 4n in one
// call and comparing their lines.
void BenchFile(const std::string& inPath, int inRuns) {
    pdfwalk::Tally tally;
    const double records = RecordsLayerSeconds(inPath, inRuns, tally);
    std::printf("%s: records layer %.3f s, mutool info %.3f s\n", inPath.c_str(), records,
                MutoolInfoSeconds(inPath, inRuns));
}

// Makes both files before timing anything. With 1000 pages the smaller one has 250.
void BenchRecords(int inPages, int inRuns) {
    const fs::path folder = fs::temp_directory_path() / "tessarin-records-bench";
    fs::create_directories(folder);
    const std::string file = (folder / "records.pdf").string();
    const std::string quarter = (folder / "records-quarter.pdf").string();
    if (!MakeFile(file, inPages) || !MakeFile(quarter, std::max(1, inPages / 4)))
        return;
    pdfwalk::Tally tally, quarterTally;
    const double records = RecordsLayerSeconds(file, inRuns, tally);
    const double quarterRecords = RecordsLayerSeconds(quarter, inRuns, quarterTally);
    const double mutool = MutoolInfoSeconds(file, inRuns);
    const bool mutoolRan = mutool >= 0;
    std::printf("generated file: %d pages, %.1f MB\n", inPages, double(fs::file_size(file)) / 1e6);
    // rfind at position 0 tests for a beginning, so every kind that starts with the colour space
    // text is printed, while the other kinds must match in full.
    for (const auto& [kind, count] : tally.seen)
        if (kind.rfind("records: colour spaces", 0) == 0 || kind == "records: fonts" ||
            kind == "records: ICC identities" || kind == "records: spots" ||
            kind == "records: colour space uses")
            std::printf("  %s: %lld\n", kind.c_str(), static_cast<long long>(count));
    for (const auto& [kind, count] : tally.failed)
        std::printf("  failed %s: %lld\n", kind.c_str(), static_cast<long long>(count));
    // A time that grows in step with the pages gives about 4 here for 1000 against 250 pages;
    // searches through everything seen so far would push it towards 16.
    std::printf("records layer:  %.3f s (%d pages: %.3f s, 4n/n %.2f)\n", records,
                std::max(1, inPages / 4), quarterRecords, records / quarterRecords);
    if (mutoolRan)
        std::printf("mutool info:    %.3f s\nratio records/mutool: %.2f (target <= 1.5)\n", mutool,
                    records / mutool);
    else
        std::printf("mutool info: not run\n");
    fs::remove_all(folder);
}

// ---- page-item collection ------------------------------------------------------------

// Item i of a page: 12 stripes that make a blend, then text runs drawn
// twice, images and vector items.
std::shared_ptr<BPageItem> SyntheticItem(size_t i, const std::vector<BColour*>& inColours,
                                         BFont& ioFont) {
    // With 100 items to a page this makes 12 stripes, 34 text runs, 18 images and 36 vector items.
    // The stripes are taken out first, so the kind by last digit counts from item 12 on.
    const size_t kind = i % 10;
    if (i < 12) {
        auto v = std::make_shared<BVectorItem>();
        v->fillColour = inColours[i];
        v->width = 5;
        v->height = 100;
        // Each stripe is 5 wide and shifted by 5 times its index, so the twelve touch without gaps
        // and cover 0 to 60.
        const tsu::Matrix2D m(1, 0, 0, 1, double(i) * 5, 0);
        v->SetMatrix(&m);
        return v;
    }
    if (kind < 4) {
        auto t = std::make_shared<BTextRunItem>();
        t->font = &ioFont;
        // Halving i pairs the neighbours: items 20 and 21 both get size 18 and colour 10, and
        // differ only in their place, by one unit each way.
        t->textSize = double(8 + (i / 2) % 20);
        t->fillColour = inColours[(i / 2) % 64];
        const tsu::Matrix2D m(1, 0, 0, 1, double(i), double(i));
        t->SetMatrix(&m);
        return t;
    }
    if (kind < 6) {
        auto image = std::make_shared<BImageItem>(int32_t(i), "img");
        // The width follows i, so no two images of a page have the same pixel size, while the same
        // sizes return on every page.
        image->pixelWidth = uint32_t(10 + i);
        image->pixelHeight = 20;
        const tsu::Matrix2D m(50, 0, 0, 50, double(i), 0);
        image->SetMatrix(&m);
        return image;
    }
    auto v = std::make_shared<BVectorItem>();
    v->pointCount = uint32_t(i);
    // inColours must hold at least 64 entries. Stroke and fill are neighbours in it, and the fill
    // wraps round to entry 0 after 63.
    v->strokeColour = inColours[i % 64];
    v->fillColour = inColours[(i + 1) % 64];
    const tsu::Matrix2D m(1, 0, 0, 1, double(i), 0);
    v->SetMatrix(&m);
    return v;
}

// Collects inItems synthetic items, 100 per page; the time per item spent in
// the collection (making the items and releasing the structure not counted).
double CollectSecondsPerItem(size_t inItems, int inRuns, size_t& outKept) {
    constexpr size_t kPerPage = 100;
    double best = 1e300;
    for (int run = 0; run < inRuns; ++run) {
        double collecting = 0;
        // A new structure for each run, so that no run starts with the items left by the one
        // before.
        BDocumentStructure structure;
        auto cmyk = std::make_shared<BColourSpace>();
        cmyk->SetFamily(BFamily::DeviceCMYK);
        std::vector<BColour*> colours;
        for (int i = 0; i < 64; ++i) {
            auto colour = std::make_shared<BColour>();
            // A plain pointer: cmyk has to stay alive for as long as the colours are used.
            colour->colourSpace = cmyk.get();
            // The first value rises by 500 with each colour, which alone makes all 64 different;
            // the second only cycles through seven steps.
            colour->components =
                InkValueVector::FromFour(100000 + InkValue(i) * 500, InkValue(i % 7) * 1000, 0, 0);
            colour->useCount = 1000000;
            structure.colours.push_back(colour);
            // The structure holds the shared ownership; this list only lends the pointers to
            // SyntheticItem.
            colours.push_back(colour.get());
        }
        BFont font(0);
        // inItems should be a multiple of 100: the pages are rounded down, while the result is
        // divided by inItems as given.
        const size_t pages = inItems / kPerPage;
        for (size_t page = 0; page < pages; ++page) {
            for (size_t i = 0; i < kPerPage; ++i)
                structure.pageItems.push_back(SyntheticItem(i, colours, font));
            // The new items are the last 100 of the list. What earlier collections kept stands
            // before them and already has its page.
            for (size_t i = structure.pageItems.size() - kPerPage; i < structure.pageItems.size();
                 ++i)
                structure.pageItems[i]->pageIndex = int32_t(page);
            // Only the collection lies between the two clock readings. It runs after every page on
            // a list that still holds what earlier pages left, so work that goes over the whole
            // list again would show as a higher time per item.
            const auto start = std::chrono::steady_clock::now();
            structure.CollectPageItems();
            collecting +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // Each run makes the same items, so the figure of the last run stands for all.
        outKept = structure.pageItems.size();
        best = std::min(best, collecting);
    }
    return best / double(inItems);
}

void BenchCollection(int inRuns) {
    size_t keptSmall = 0, keptLarge = 0;
    const double small = CollectSecondsPerItem(10000, inRuns, keptSmall);
    // The large case is 10000 pages against 100 and gets half the runs, rounded down: 3 becomes 1.
    // The lower bound of 1 is needed because with no run the best time would stay at its start
    // value of 1e300.
    const double large = CollectSecondsPerItem(1000000, std::max(1, inRuns / 2), keptLarge);
    std::printf("collection of 10^4 items: %.3f us per item (%zu kept)\n", small * 1e6, keptSmall);
    std::printf("collection of 10^6 items: %.3f us per item (%zu kept)\n", large * 1e6, keptLarge);
    // Both times are per item, so a cost that does not depend on the length of the document gives
    // about 1.
    std::printf("ratio per item 10^6 / 10^4: %.2f (target <= 2)\n", large / small);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int pages = 1000;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        // An option that comes last without its value fails this test and falls through to the
        // usage text. Text that is not a number reads as 0 and is raised to the lower bound.
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc)
            pages = std::max(4, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc)
            files.push_back(argv[++i]);
        else {
            std::fprintf(
                stderr,
                "usage: analysis_records_bench [--runs N] [--pages N] [--file F.pdf ...]\n");
            return 2;
        }
    }
    InitPdfLibrary();
    // Named files replace the generated file and the collection part altogether; --pages then has
    // no effect.
    if (!files.empty()) {
        for (const std::string& file : files)
            BenchFile(file, runs);
        return 0;
    }
    BenchRecords(pages, runs);
    BenchCollection(runs);
    return 0;
}
