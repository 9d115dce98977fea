// The sample data of the command-line road: the sample ad and its variants
// are what they claim (boxes, pages, picture resolutions and colour,
// encryption, damage), the sample tickets resolve against the sample
// database to their destination, and the mech specs' settings read back.
#include "ticketHandling/Destination.h"
#include "ticketHandling/TicketFiles.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/ResourceFolders.h"

#include "app_test_support.h"
#include "tsdb/tsdb_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif

namespace sample_data_test {

namespace {

const std::string kSamples = TS_SAMPLES_DIR;
// The tickets are read from the source tree, while the ads and the database come from kSamples.
const std::string kSampleSource = std::string(TS_SOURCE_DIR) + "/samples";

using apptest::tool;

std::string sample(const std::string& name) {
    return kSamples + "/" + name;
}

// "Key: value" of pdfinfo's output.
std::string infoLine(const std::string& output, const std::string& key) {
    // The first line that begins with the key and a colon wins, so "Pages" does not match "Page
    // size:". From "Pages:          1" the part after the colon is taken and its leading spaces
    // dropped, leaving "1". Runs of spaces inside a value stay, which is why the expected boxes
    // below are spelled with pdfinfo's own column gaps.
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key + ":", 0) == 0) {
            std::string value = line.substr(key.size() + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    // A key that is missing thus reads differently from a key with a blank value.
    return "<none>";
}

// "colour ppi" of every picture that pdfimages lists, in order.
std::vector<std::string> pictures(const std::string& file) {
    const auto listed = tool({"pdfimages", "-list", file});
    // Not fatal, as the function returns a value: the caller still gets whatever rows were parsed
    // and compares them.
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    std::vector<std::string> out;
    std::istringstream lines(listed.output);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2)
            continue; // header and rule
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // Counted from 0, column 5 of a row is the colour and column 12 the horizontal resolution,
        // giving for instance "rgb 300". The size check keeps both indexes in range and drops
        // shorter rows.
        if (w.size() >= 14)
            out.push_back(w[5] + " " + w[12]);
    }
    return out;
}

class SampleData : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so a missing tool is reported once by
    // name and not as a series of odd mismatches.
    void SetUp() override {
        ASSERT_FALSE(kSamples.empty()) << "the build defines no sample folder";
        for (const char* program : {"pdfinfo", "pdfimages", "pdffonts", "qpdf"})
            ASSERT_TRUE(pdfroundtrip::IsProgramInstalled(program))
                << program << " is missing (scripts/setup installs it)";
    }
};

TEST_F(SampleData, AdsHaveTheirBoxesPagesAndPictures) {
    // 210 x 148 mm trimmed, 3 mm (8.50 pt) bleed on every side.
    const char* const kTrim = "8.50     8.50   603.78   428.03";
    // Boxes are left, bottom, right, top in points. 210 mm is 595.28 pt, so the trim ends at 8.50
    // + 595.28 = 603.78 and the page, with the bleed on the far side, at 612.28. In height 148 mm
    // is 419.53 pt, which gives 428.03 and 436.54 (the bleed is 8.504 pt before rounding).
    const char* const kMedia = "0.00     0.00   612.28   436.54";
    // Each variant departs from the plain ad in one respect: the faulty one has its colour picture
    // at 60 ppi, the size one is 14.17 pt (5 mm) lower, and the multipage one lists the same two
    // pictures again for its second page.
    struct Case {
        const char* file;
        const char* pages;
        const char* trimBox;
        const char* mediaBox;
        std::vector<std::string> pictures;
    } cases[] = {
        {"sample-ad.pdf", "1", kTrim, kMedia, {"rgb 300", "gray 180"}},
        {"sample-ad-faulty.pdf", "1", kTrim, kMedia, {"rgb 60", "gray 180"}},
        {"sample-ad-size.pdf",
         "1",
         "8.50     8.50   603.78   413.86",
         "0.00     0.00   612.28   422.36",
         {"rgb 300", "gray 180"}},
        {"sample-ad-multipage.pdf",
         "2",
         kTrim,
         kMedia,
         {"rgb 300", "gray 180", "rgb 300", "gray 180"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto info = tool({"pdfinfo", "-box", sample(c.file)});
        ASSERT_EQ(info.exitCode, 0) << info.output;
        EXPECT_EQ(infoLine(info.output, "Pages"), c.pages);
        EXPECT_EQ(infoLine(info.output, "TrimBox"), c.trimBox);
        EXPECT_EQ(infoLine(info.output, "MediaBox"), c.mediaBox);
        // The bleed reaches the edge of the page, so both boxes share one expected value.
        EXPECT_EQ(infoLine(info.output, "BleedBox"), c.mediaBox);
        EXPECT_EQ(pictures(sample(c.file)), c.pictures);
        const auto fonts = tool({"pdffonts", sample(c.file)});
        // A search within the text, since an embedded subset carries a prefix before the font's
        // name.
        EXPECT_NE(fonts.output.find("C059-Bold"), std::string::npos) << fonts.output;
        std::istringstream lines(fonts.output);
        std::string line;
        for (int n = 0; std::getline(lines, line); ++n)
            if (n >= 2) { // every font embedded: the "emb" column says yes
                EXPECT_NE(line.find(" yes "), std::string::npos) << line;
            }
        // The logo's spot colour, in the uncompressed objects.
        const auto plain = tool({"qpdf", "--qdf", "--object-streams=disable", sample(c.file), "-"});
        // In a PDF name #20 is an escaped space, so the search uses the written form of "Kestrel
        // Blue".
        EXPECT_NE(plain.output.find("/Kestrel#20Blue"), std::string::npos);
    }
}

TEST_F(SampleData, EncryptedNeedsItsPasswordAndDamagedFailsTheCheck) {
    const auto locked = tool({"pdfinfo", sample("sample-ad-encrypted.pdf")});
    EXPECT_NE(locked.exitCode, 0) << locked.output;
    const auto opened = tool({"pdfinfo", "-upw", "sample", sample("sample-ad-encrypted.pdf")});
    ASSERT_EQ(opened.exitCode, 0) << opened.output;
    // pdfinfo follows the "yes" with the permissions on the same line, so only the first three
    // characters are compared.
    EXPECT_EQ(infoLine(opened.output, "Encrypted").substr(0, 3), "yes");
    EXPECT_EQ(infoLine(opened.output, "Pages"), "1");

    const auto damaged = tool({"qpdf", "--check", sample("sample-ad-damaged.pdf")});
    EXPECT_EQ(damaged.exitCode, 2) << damaged.output; // 2: errors, not warnings
    // The undamaged ad passes the same check, which shows that the exit code above comes from the
    // damage.
    const auto sound = tool({"qpdf", "--check", sample("sample-ad.pdf")});
    EXPECT_EQ(sound.exitCode, 0) << sound.output;

    // If the file does not open, the strings stay empty and the comparisons fail. The second line
    // is read only to get to the third.
    std::ifstream eps(sample("sample-ad.eps"));
    std::string first, second, third;
    std::getline(eps, first);
    std::getline(eps, second);
    std::getline(eps, third);
    EXPECT_EQ(first, "%!PS-Adobe-3.0 EPSF-3.0");
    // The box holds whole numbers: the page's 612.28 x 436.54 pt rounded up.
    EXPECT_EQ(third, "%%BoundingBox: 0 0 613 437");
}

// The sample database as the program opens it: the shared file, worked on
// through a private working copy.
class SampleDatabase : public ::testing::Test {
  protected:
    // The data folder has to be set before the database is opened. The variable belongs to the
    // whole process and outlives the test; the next SetUp overwrites it with its own scratch
    // folder.
    void SetUp() override {
        ASSERT_FALSE(kSamples.empty()) << "the build defines no sample folder";
        ::setenv("TS_APPDATA_DIR", mScratch.file("appdata").c_str(), 1);
        TSDBSpec spec;
        spec.path = UFileSpecCore(sample("sample.db").c_str());
        spec.copyName = "sample";
        mAccess = TSDBAccess::open(spec);
        ASSERT_TRUE(mAccess) << "sample.db did not open";
        mReader = mAccess->getReader();
        ASSERT_TRUE(mReader);
    }

    // Members are destroyed in reverse order: the reader and the access are released before the
    // scratch folder goes, so keep the folder first.
    tsdbtest::ScratchFolder mScratch;
    std::shared_ptr<TSDBAccess> mAccess;
    std::shared_ptr<TSDBReader> mReader;
};

TEST_F(SampleDatabase, UserAcceptsWithoutTrackingOrPassword) {
    const DBUser user = mReader->getUser();
    EXPECT_EQ(user.version, 4);
    EXPECT_FALSE(user.hasUserTypeFlag1());
    EXPECT_FALSE(user.trackUploads);
    EXPECT_FALSE(user.trackDiscards);
    EXPECT_TRUE(user.password.empty());
    EXPECT_FALSE(mAccess->needsUpdate());
}

TEST_F(SampleDatabase, TicketsResolveToTheirDestination) {
    // Two ticket formats go through the same reader and must give the same destination and boxes.
    for (const char* name : {"sample-ad.tsticket", "sample-ad-gwg.xml"}) {
        SCOPED_TRACE(name);
        std::ifstream input(kSampleSource + "/" + name, std::ios::binary);
        ASSERT_TRUE(input);
        WTicketT ticket;
        ASSERT_TRUE(readTicketFile(input, ticket, false));
        // Fatal, because destination(0) is taken next.
        ASSERT_EQ(ticket.destinationCount(), 1u);
        BDestination destination(mReader, ticket.destination(0));
        ASSERT_TRUE(destination.publisher() && destination.publication() && destination.section() &&
                    destination.mechSpec() && destination.size() && destination.style());
        EXPECT_EQ(destination.publisher()->code, ustring("HRB"));
        EXPECT_EQ(destination.publication()->code, ustring("HLV"));
        EXPECT_EQ(destination.section()->code, ustring("ED"));
        EXPECT_EQ(destination.mechSpec()->mechSpecID, 11);
        EXPECT_EQ(destination.size()->name, ustring("Half page landscape"));
        EXPECT_EQ(destination.style()->style, 3); // process
        EXPECT_EQ(destination.country()->code, ustring("GB"));
        // The ticket's boxes are the sample ad's: 210 x 148 mm, 3 mm bleed.
        const tsu::Rect2D trim = ticket.getTrimBox();
        const tsu::Rect2D bleed = ticket.getBleedBox();
        // 210 mm x 72 / 25.4 = 595.28 pt, and 148 mm gives 419.53 pt.
        EXPECT_NEAR(trim.width, 595.28, 0.01);
        EXPECT_NEAR(trim.height, 419.53, 0.01);
        // The bleed adds 3 mm on both sides: 6 mm x 72 / 25.4 = 17.01 pt.
        EXPECT_NEAR(bleed.width - trim.width, 17.01, 0.01);
        EXPECT_NEAR(bleed.height - trim.height, 17.01, 0.01);
    }
}

TEST_F(SampleDatabase, MechSpecSettingsReadBack) {
    struct Case {
        DBID spec;
        // -1 is the fallback handed to double_or below, so in a row it means that no such limit is
        // read. Ink limits rise from warning to fault (300, 330), while resolution limits fall
        // (225, 150), as there the lower value is the worse one.
        double tacWarn, tacFault, resWarn, resFault;
        const char* pdfx;
        const char* process;
        const char* gray;
    } cases[] = {
        {11, 300, 330, 225, 150, "PDF/X-1a:2001", "FOGRA39L_coated.icc", "Gray.icc"},
        {21, -1, 240, 150, 100, "", "TR002_newsprint.icc", "20 Dot Gain.icc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const tsu::optional<DBMechSpec> spec = mReader->getMechSpec(c.spec);
        // Fatal, since the optional is dereferenced on the next line.
        ASSERT_TRUE(spec);
        const std::shared_ptr<umessage> settings = mReader->getMechSpecSettings(*spec);
        ASSERT_TRUE(settings);
        const umessage tac = settings->get_message("InkWeightTAC");
        EXPECT_EQ(tac.double_or("warn", 0, -1), c.tacWarn);
        EXPECT_EQ(tac.double_or("fault", 0, -1), c.tacFault);
        EXPECT_EQ(tac.string_value("sev"), ustring("fault"));
        const umessage res = settings->get_message("ResTooLowContone");
        EXPECT_EQ(res.double_or("warn", 0, -1), c.resWarn);
        EXPECT_EQ(res.double_or("fault", 0, -1), c.resFault);
        EXPECT_EQ(settings->get_message("Setting_PDFXVersion").string_or("P", 0, ""),
                  ustring(c.pdfx));
        // The setting holds a bare file name; the folder is put in front below, as in
        // "Required/Profiles/CMYK/FOGRA39L_coated.icc".
        EXPECT_EQ(settings->get_message("Setting_ProcessProfile").string_or("P", 0, ""),
                  ustring(c.process));
        EXPECT_EQ(settings->get_message("Setting_GrayscaleProfile").string_or("P", 0, ""),
                  ustring(c.gray));
        // The profiles the mech specs name are among the program's required ones.
        for (const std::string& file :
             {std::string("CMYK/") + c.process, std::string("Gray/") + c.gray})
            EXPECT_TRUE(
                find_localised_resource(ustring(("Required/Profiles/" + file).c_str())).is_file())
                << file;
    }
    // Checked for mech spec 11 alone, the one the sample tickets resolve to.
    std::vector<std::shared_ptr<DBStyle>> styles;
    mReader->stylesOfMechSpec(11, styles);
    EXPECT_EQ(styles.size(), 3u);
}

} // namespace

} // namespace sample_data_test
