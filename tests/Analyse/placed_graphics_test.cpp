// The reader of a layout plug-in's report of placed graphics, on reports
// written by tests/data/plugin-reports/make_reports.py (with the placed
// files they name) and on small reports written in the test: the exact list
// of problems each raises, the items and fonts it adds, and how it deals
// with paths and pages it must not trust. Also the reading of the report
// file itself.
#include "../Folmarin/document_fixture.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/PlacedGraphicsReader.h"
#include "Analyse/PlacedGraphicsReport.h"
#include "log_sink_guard.h"
#include "placed_checks_fake.h"
#include "run_program.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace placed_graphics_test {

namespace {

using placedtest::FakeChecks;

constexpr int32_t kPages = 4;
constexpr int kHostileEntries = 100000;

// The script's output in a temporary folder: once per test binary with the
// hostile report's fixed entries only, or for one test with its bulk too.
class Reports {
  public:
    static const Reports& Get() {
        static const Reports reports(0);
        return reports;
    }
    explicit Reports(int inHostileEntries) {
        if (mFolder.Root().empty())
            return;
        const pdfroundtrip::ProgramResult made = pdfroundtrip::RunProgram(
            {pdfroundtrip::kPython3, std::string(TS_TEST_DATA_DIR) + "/plugin-reports/make_reports.py",
             mFolder.Root(), std::to_string(inHostileEntries)});
        mOutput = made.output;
        mReady = made.exitCode == 0;
    }
    bool Ready() const { return mReady; }
    const std::string& Output() const { return mOutput; }
    std::string Path(const std::string& inName) const { return mFolder.Path(inName); }

  private:
    doctest::TempFolder mFolder;
    std::string mOutput;
    bool mReady = false;
};

umessage LoadReport(const std::string& inName, const Reports& inReports = Reports::Get()) {
    umessage report;
    ustring error;
    EXPECT_TRUE(ReadPlacedGraphicsReportFile(ustring(inReports.Path(inName)), report, error))
        << error.str();
    return report;
}

umessage ParseReport(const std::string& inJson) {
    umessage report;
    ustring error;
    EXPECT_TRUE(ParsePlacedGraphicsReport(inJson, report, error)) << error.str();
    return report;
}

std::string Joined(const std::vector<std::string>& inLines) {
    std::string text;
    for (const std::string& line : inLines)
        text += line + "\n";
    return text;
}

// Reads the report with the fake's settings into the fake's structure.
void ReadInto(FakeChecks& ioChecks, const umessage& inReport) {
    ioChecks.structure.pageCount = kPages;
    PlacedGraphicsReader reader(ioChecks, inReport);
    reader.Read();
}

TEST(PlacedGraphicsReader, AuthoredReportsRaiseExactlyTheirProblems) {
    const Reports& reports = Reports::Get();
    ASSERT_TRUE(reports.Ready()) << reports.Output();

    FakeChecks checks;
    checks.process = ICCProfileIdentity::FromFile(
        UFileSpecCore::from_absolute(ustring(reports.Path("profiles/default_cmyk.icc"))));
    ASSERT_TRUE(checks.process.HasID());
    ReadInto(checks, LoadReport("layout.json"));

    const std::vector<std::string> expected = {
        "simple LightVectorOverprint #0",
        "simple WhiteTextOverprint #1",
        // CMYK TIFF whose profile is the process profile
        "simple PlacedGraphicIsTIFFFormat #3",
        "simple PlacedCMYKGraphicProfileMatchesCustom #3",
        "simple PlacedGraphicIsCMYK #3",
        "resolution PlacedImageResTooLowContone #3 PlacedImageResTooHighContone 300 cmyk.tif",
        // JPEG-compressed RGB without a profile; the smaller resolution counts
        "simple PlacedGraphicIsJPEGFormat #4",
        "simple PlacedGraphicIsJPEGCompressed #4",
        "simple PlacedRGBGraphicDoesNotHaveAProfile #4",
        "simple PlacedGraphicIsRGB #4",
        "resolution PlacedImageResTooLowContone #4 PlacedImageResTooHighContone 72 photo.jpg",
        // image-editor DCS 2 EPS with spots and PostScript colour management,
        // whose plug-in cannot tell its resolution
        "simple PlacedGraphicIsDCS2MultiFormat #5",
        "simple PlacedGraphicIsPhotoshopEPSFormat #5",
        "detail PlacedGraphicContainsSpots #5 editor.eps",
        "simple PlacedGraphicFormatIsUnsupported #5",
        "simple PlacedCMYKGraphicDoesNotHaveAProfile #5",
        "simple PlacedGraphicIsCMYK #5",
        "simple PlacedCMYKPhotoshopEPSHasPSCM #5",
        // PSD with another CMYK profile; its spots are only told for EPS, and
        // a missing vertical resolution makes the resolution 0
        "simple PlacedGraphicIsPhotoshopNativeFormat #6",
        "simple PlacedCMYKGraphicProfileDoesNotMatchCustom #6",
        "simple PlacedGraphicIsCMYK #6",
        "resolution PlacedImageResTooLowContone #6 PlacedImageResTooHighContone 0 spots.psd",
        // PDF knowing only its format
        "simple OPIDetected #7",
        "simple PlacedGraphicIsGenericPDFFormat #7",
        "simple PlacedGraphicFormatIsUnsupported #7",
        // fonts: every file type, every status
        "font Type1FontUsedInLayout font 0 MinionPro-Regular variant 0",
        "font TrueTypeFontUsedInLayout font 1 ArialMT variant 0",
        "font FontStatusNotAvailable font 1 ArialMT variant 0",
        "font CIDFontUsedInLayout font 2 Ryumin-Light variant 0",
        "font FontStatusFauxed font 2 Ryumin-Light variant 0",
        "font BitmapFontUsedInLayout font 3 Chicago variant 0",
        "font FontStatusSubstituted font 3 Chicago variant 0",
        "font OpenTypeCFFFontUsedInLayout font 5 MyriadPro-Bold variant 0",
        "font OpenTypeCIDFontUsedInLayout font 6 KozGoPr6N-Medium variant 0",
        "font FontStatusNotAvailable font 6 KozGoPr6N-Medium variant 0",
        "font OpenTypeTrueTypeFontUsedInLayout font 7 SegoeUI variant 0",
        "font UnknownFontTypeUsedInLayout font 8 Unnamed font #1 variant 0",
        "font FontStatusSubstituted font 8 Unnamed font #1 variant 0",
    };
    EXPECT_EQ(Joined(checks.Lines()), Joined(expected));

    // The items as the structure report will see them.
    const BDocumentStructure& s = checks.structure;
    ASSERT_EQ(s.pageItems.size(), 8u);
    const uint32_t kinds[] = {20, 10, 20, 210, 210, 210, 210, 210};
    const int32_t pages[] = {0, 1, 2, 0, 1, 2, 3, 3};
    const uint32_t families[] = {
        0, 0, 0, BFamily::DeviceCMYK, BFamily::DeviceRGB, BFamily::DeviceCMYK, BFamily::DeviceCMYK,
        0};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.pageItems[i]->kind, kinds[i]);
        EXPECT_EQ(s.pageItems[i]->pageIndex, pages[i]);
        ASSERT_EQ(s.pageItems[i]->placements.size(), 1u);
        EXPECT_EQ(s.pageItems[i]->width, 1.0);
        if (auto* placed = dynamic_cast<const BPlacedGraphic*>(s.pageItems[i].get())) {
            EXPECT_EQ(placed->colourSpace ? placed->colourSpace->family : 0u, families[i]);
            EXPECT_FALSE(placed->entry.empty());
        }
    }
    const tsu::Matrix2D& m = s.pageItems[3]->placements[0];
    EXPECT_EQ(std::vector<double>({m.a, m.b, m.c, m.d, m.tx, m.ty}),
              std::vector<double>({0.5, 0, 0, 0.5, 100, 200}));
    EXPECT_TRUE(s.pageItems[2]->placements[0].is_identity());
    // One record per colour family, shared by the graphics.
    EXPECT_EQ(s.colourSpaces.Size(), 2u);
    ASSERT_EQ(s.fonts.size(), 9u);
    EXPECT_EQ(s.fonts[4]->fileType, ustring("OCF"));
    EXPECT_EQ(s.fonts[7]->status, ustring("Borrowed"));

    FakeChecks mismatch;
    ReadInto(mismatch, LoadReport("mismatch.json"));
    EXPECT_EQ(Joined(mismatch.Lines()),
              "simple LightVectorOverprint #0\ndocument WrongPluginVersion\n");
}

// Which fact groups a run knows comes from its settings; an entry that cannot
// answer one of them is unsupported.
TEST(PlacedGraphicsReader, KnownFactsFollowTheSettings) {
    struct Case {
        const char* name;
        bool everyEnabled;
        std::map<std::string, int32_t, std::less<>> severities;
        int knowables;
        int32_t known;
        bool unsupported;
    };
    const Case cases[] = {
        {"every check", true, {}, 63, 63, false},
        {"every check, no resolution", true, {}, 31, 63, true},
        {"every check ignored",
         true,
         {{"PlacedGraphicIsDCS1Format", 1},
          {"PlacedGraphicIsDCS2SingleFormat", 1},
          {"PlacedGraphicIsDCS2MultiFormat", 1},
          {"PlacedGraphicIsGenericEPSFormat", 1},
          {"PlacedGraphicIsGenericPDFFormat", 1},
          {"PlacedGraphicIsPhotoshopEPSFormat", 1},
          {"PlacedGraphicIsTIFFFormat", 1},
          {"PlacedGraphicIsPhotoshopNativeFormat", 1},
          {"PlacedGraphicIsJPEGFormat", 1},
          {"PlacedGraphicIsBMPFormat", 1},
          {"PlacedRGBGraphicDoesNotHaveAProfile", 1},
          {"PlacedGrayscaleGraphicDoesNotHaveAProfile", 1},
          {"PlacedCMYKGraphicDoesNotHaveAProfile", 1},
          {"PlacedCMYKGraphicProfileMatchesCustom", 1},
          {"PlacedCMYKGraphicProfileDoesNotMatchCustom", 1},
          {"PlacedGraphicIsGrayscale", 1},
          {"PlacedGraphicIsRGB", 1},
          {"PlacedGraphicIsCMYK", 1},
          {"PlacedGraphicIsLab", 1},
          {"PlacedGraphicIsJPEGCompressed", 1},
          {"PlacedGraphicContainsSpots", 1},
          {"PlacedImageResTooHighContone", 1},
          {"PlacedImageResTooLowContone", 1},
          {"PlacedImageResTooHighBitmap", 1},
          {"PlacedImageResTooLowBitmap", 1}},
         0,
         0,
         false},
        {"no settings at all", false, {}, 0, 0, false},
        {"only a missing CMYK profile",
         false,
         {{"PlacedCMYKGraphicDoesNotHaveAProfile", 3}},
         2,
         6,
         true},
        {"only a missing CMYK profile, knows colour",
         false,
         {{"PlacedCMYKGraphicDoesNotHaveAProfile", 3}},
         6,
         6,
         false},
        {"only spots and bitmap resolution",
         false,
         {{"PlacedGraphicContainsSpots", 2}, {"PlacedImageResTooLowBitmap", 4}},
         48,
         48,
         false},
        {"NoWorries ends the list", false, {{"NoWorries", 3}}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChecks checks;
        checks.everyEnabled = c.everyEnabled;
        checks.severities = c.severities;
        checks.structure.pageCount = kPages;
        const umessage report = ParseReport(
            R"({"structure":{"pageItems":[{"type":"placed","file":"/nonexistent/a.tif",)"
            R"("knowables":)" +
            std::to_string(c.knowables) + "}]}}");
        PlacedGraphicsReader reader(checks, report);
        reader.Read();
        EXPECT_EQ(reader.KnownFacts(), c.known);
        EXPECT_EQ(checks.Count("PlacedGraphicFormatIsUnsupported"), c.unsupported ? 1u : 0u);
    }
}

// Fields missing, of another type or partly given take their defaults.
TEST(PlacedGraphicsReader, EntryFieldsTakeTheirDefaults) {
    FakeChecks checks;
    ReadInto(checks, ParseReport(R"({"structure":{"pageItems":[
        {"type":"img"},
        {"type":"vec","m":{"v":[2,0,0,2]},"problems":["","LightVectorOverprint"]},
        {"type":"vec","m":{"v":"text"},"page":"two","problems":[1,2]},
        {"type":"placed","page":1,"file":"/nonexistent/x.eps","gformat":"EPS","CS":"DeviceRGB",
         "knowables":34,"originalRes":[300],"mask":true,"creator":"pHoToShOp"},
        {"type":"placed","page":2,"file":"/","gformat":"TIFF","knowables":"63"},
        {"type":"placed","page":3,"knowables":32,"mask":1,"originalRes":[600,1200]}
    ]},"fonts":[{"printerFontName":"","fontFileType":7},{"fontStatus":["Fauxed"]}],
    "protocolMismatch":"yes"})"));

    const auto& items = checks.structure.pageItems;
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0]->kind, 20u);
    EXPECT_EQ(items[0]->pageIndex, 0);
    EXPECT_TRUE(items[0]->placements.at(0).is_identity());
    const tsu::Matrix2D& m = items[1]->placements.at(0);
    EXPECT_EQ(std::vector<double>({m.a, m.b, m.c, m.d, m.tx, m.ty}),
              std::vector<double>({2, 0, 0, 2, 0, 0}));
    EXPECT_TRUE(items[2]->placements.at(0).is_identity());
    EXPECT_EQ(items[2]->pageIndex, 0);
    // A missing file: no colour-space record, so no colour facts; the
    // profile and resolution facts still follow the knowables.
    EXPECT_EQ(static_cast<const BPlacedGraphic&>(*items[3]).colourSpace, nullptr);
    EXPECT_TRUE(static_cast<const BPlacedGraphic&>(*items[3]).IsPhotoshop());

    const std::vector<std::string> expected = {
        "simple LightVectorOverprint #1",
        "detail PlacedGraphicMissing #3 /nonexistent/x.eps",
        "simple PlacedGraphicFormatIsUnsupported #3",
        "simple PlacedRGBGraphicDoesNotHaveAProfile #3",
        "resolution PlacedImageResTooLowBitmap #3 PlacedImageResTooHighBitmap 0 "
        "/nonexistent/x.eps",
        "detail PlacedGraphicMissing #4 /",
        "simple PlacedGraphicFormatIsUnsupported #4",
        "detail PlacedGraphicMissing #5 ",
        "simple PlacedGraphicFormatIsUnsupported #5",
        "resolution PlacedImageResTooLowContone #5 PlacedImageResTooHighContone 600 ",
        "font FontStatusFauxed font 1 Unnamed font #2 variant 0",
    };
    EXPECT_EQ(Joined(checks.Lines()), Joined(expected));
    ASSERT_EQ(checks.structure.fonts.size(), 2u);
    EXPECT_EQ(checks.structure.fonts[0]->name, ustring("Unnamed font #1"));
    EXPECT_EQ(checks.structure.fonts[1]->name, ustring("Unnamed font #2"));
}

// A profile is compared with the process profile only when the graphic's
// kind agrees with the run's colour style; grey and RGB graphics with a
// profile raise nothing of the profile group.
TEST(PlacedGraphicsReader, ProfileFactsFollowStyleAndProfile) {
    const Reports& reports = Reports::Get();
    ASSERT_TRUE(reports.Ready()) << reports.Output();
    const std::string process = reports.Path("profiles/default_cmyk.icc");
    const std::string other = reports.Path("profiles/ps_cmyk.icc");
    struct Case {
        const char* style;
        const char* space;
        std::string icc;
        bool processSet;
        const char* expected; // the profile-group problem, or ""
    };
    const Case cases[] = {
        {"cmyk", "DeviceCMYK", process, true, "PlacedCMYKGraphicProfileMatchesCustom"},
        {"cmyk", "DeviceCMYK", other, true, "PlacedCMYKGraphicProfileDoesNotMatchCustom"},
        {"cmyk", "DeviceCMYK", other, false, "PlacedCMYKGraphicProfileMatchesCustom"},
        {"mono", "DeviceCMYK", other, true, ""},
        {"cmyk", "DeviceCMYK", "", true, "PlacedCMYKGraphicDoesNotHaveAProfile"},
        {"mono", "DeviceGray", "", true, "PlacedGrayscaleGraphicDoesNotHaveAProfile"},
        {"cmyk", "DeviceRGB", other, true, ""},
        {"cmyk", "Lab", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " " + c.space + " " + c.icc);
        FakeChecks checks;
        checks.style = ustring(c.style);
        if (c.processSet)
            checks.process =
                ICCProfileIdentity::FromFile(UFileSpecCore::from_absolute(ustring(process)));
        ReadInto(checks, ParseReport(R"({"structure":{"pageItems":[{"type":"placed",)"
                                     R"("knowables":2,"file":"/nonexistent","CS":")" +
                                     std::string(c.space) + R"(","iccPath":")" + c.icc + "\"}]}}"));
        std::string raised;
        for (const std::string& line : checks.Lines())
            if (line.find("Profile") != std::string::npos)
                raised += line.substr(7, line.find(' ', 7) - 7);
        EXPECT_EQ(raised, c.expected);
    }
}

// An unknown font type gets the override details when the known types and
// statuses are checked but the unknown type is ignored.
TEST(PlacedGraphicsReader, UnknownFontTypeOverride) {
    struct Case {
        std::map<std::string, int32_t, std::less<>> severities;
        int32_t variant;
    };
    const Case cases[] = {
        {{{"FontStatusFauxed", 3}, {"UnknownFontTypeUsedInLayout", 1}}, 3},
        {{{"OpenTypeTrueTypeFontUsedInLayout", 2}, {"UnknownFontTypeUsedInLayout", 1}}, 3},
        {{{"FontStatusFauxed", 3}, {"UnknownFontTypeUsedInLayout", 3}}, 0},
        {{{"FontStatusFauxed", 3}}, 0},
        {{{"FontStatusFauxed", 1}, {"UnknownFontTypeUsedInLayout", 1}}, 0},
    };
    for (const Case& c : cases) {
        FakeChecks checks;
        checks.everyEnabled = false;
        checks.severities = c.severities;
        ReadInto(checks, ParseReport(R"({"fonts":[{"printerFontName":"X",)"
                                     R"("fontFileType":"Undefined"}]})"));
        ASSERT_EQ(checks.calls.size(), 1u);
        EXPECT_EQ(checks.calls[0].variant, c.variant);
    }
}

// Paths from the report are only looked at when they are absolute paths of
// regular files: a FIFO would block a reader, a device never ends, and a
// relative path depends on the folder the program runs in.
TEST(PlacedGraphicsReader, OnlyAbsolutePathsOfRegularFilesAreFound) {
    const Reports& reports = Reports::Get();
    ASSERT_TRUE(reports.Ready()) << reports.Output();
    const std::string tif = reports.Path("placed/cmyk.tif");
    const std::string link = reports.Path("link.tif");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(tif, link);
    std::string relative;
    for (int i = 0; i < 64; ++i)
        relative += "../";
    relative += tif.substr(1); // reaches the file from any working folder
    struct Case {
        std::string file;
        bool found;
        bool warned;
    };
    const Case cases[] = {
        {tif, true, false},
        {link, true, false},
        {relative, false, true},
        {reports.Path("fifo"), false, true},
        {"/dev/zero", false, true},
        {reports.Path("placed"), false, true},
        {reports.Path("absent.tif"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FakeChecks checks;
        checks.structure.pageCount = kPages;
        const umessage report = ParseReport(
            R"({"structure":{"pageItems":[{"type":"placed","knowables":34,"gformat":"TIFF",)"
            R"("CS":"DeviceCMYK","originalRes":[300,300],"file":")" +
            c.file + R"(","iccPath":")" + c.file + "\"}]}}");
        std::ostringstream log;
        testsupport::LogSinkGuard quiet(&log);
        PlacedGraphicsReader reader(checks, report);
        reader.Read();
        quiet.restore();
        EXPECT_EQ(checks.Count("PlacedGraphicMissing"), c.found ? 0u : 1u);
        EXPECT_EQ(checks.Count("PlacedGraphicIsTIFFFormat"), c.found ? 1u : 0u);
        // A file that is not a profile is still the graphic's profile file.
        EXPECT_EQ(checks.Count("PlacedCMYKGraphicDoesNotHaveAProfile"), c.found ? 0u : 1u);
        const std::string name =
            c.found ? std::filesystem::path(c.file).filename().string() : c.file;
        EXPECT_EQ(checks.calls.back().detail, name);
        EXPECT_EQ(reader.WarningCount(), c.warned ? 2u : 0u);
    }
}

// The hostile report: refused paths, pages outside the document and 10^5
// entries. Every entry is handled once; skipped entries add nothing, and the
// warnings kept are bounded.
TEST(PlacedGraphicsReader, HostileReportIsReadWithWarnings) {
    const Reports reports(kHostileEntries);
    ASSERT_TRUE(reports.Ready()) << reports.Output();
    FakeChecks checks;
    checks.structure.pageCount = kPages;
    const umessage report = LoadReport("hostile.json", reports);
    std::ostringstream log;
    testsupport::LogSinkGuard quiet(&log);
    PlacedGraphicsReader reader(checks, report);
    reader.Read();
    quiet.restore();

    const size_t placedOnPages = kHostileEntries / 2;
    EXPECT_EQ(checks.structure.pageItems.size(), 4 + placedOnPages);
    EXPECT_EQ(checks.Count("PlacedGraphicMissing"), 4 + placedOnPages);
    EXPECT_EQ(checks.Count("PlacedGraphicFormatIsUnsupported"), placedOnPages);
    EXPECT_EQ(checks.Count("WhiteTextOverprint"), 0u);
    EXPECT_EQ(checks.Count("LightVectorOverprint"), 0u);
    EXPECT_EQ(checks.Count("OPIDetected"), 0u);
    for (const char* key : {"PlacedGraphicIsTIFFFormat", "PlacedGraphicIsJPEGFormat",
                            "PlacedGraphicIsPhotoshopNativeFormat",
                            "PlacedGraphicIsGenericEPSFormat", "PlacedGraphicIsCMYK"})
        EXPECT_EQ(checks.Count(key), 0u) << key;
    for (const auto& item : checks.structure.pageItems)
        ASSERT_TRUE(item->pageIndex >= 0 && item->pageIndex < kPages);

    // Four entries with a refused file and profile path, two pages outside,
    // half the bulk past the last page and the other half naming the FIFO.
    EXPECT_EQ(reader.WarningCount(), uint64_t(8 + 2 + kHostileEntries));
    EXPECT_EQ(reader.Warnings().size(), PlacedGraphicsReader::kMaxKeptWarnings);
    EXPECT_NE(reader.Warnings()[0].find("not an absolute path"), ustring::npos);
    EXPECT_NE(reader.Warnings()[2].find("not a regular file"), ustring::npos);
    EXPECT_NE(reader.Warnings()[8].find("page -1"), ustring::npos);
    // The log has the kept warnings and one line saying the rest are counted.
    size_t logged = 0;
    for (size_t at = log.str().find("page item"); at != std::string::npos;
         at = log.str().find("page item", at + 1))
        ++logged;
    EXPECT_EQ(logged, PlacedGraphicsReader::kMaxKeptWarnings);
}

// The report file comes from outside: only a regular file at an absolute path
// is opened, and a damaged one says what is wrong.
TEST(PlacedGraphicsReport, FileIsReadOnlyWhenRegular) {
    const Reports& reports = Reports::Get();
    ASSERT_TRUE(reports.Ready()) << reports.Output();
    const std::string damaged = reports.Path("damaged.json");
    std::ofstream(damaged) << "{\"structure\":\n{\"pageItems\":[{\"type\":\"vec\"},\n 17]}}";
    const std::string empty = reports.Path("empty.json");
    std::ofstream(empty) << "";
    struct Case {
        std::string path;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {reports.Path("layout.json"), true, ""},
        {damaged, false, "at line 3"},
        {empty, false, "not a JSON record"},
        {"layout.json", false, "not an absolute path"},
        {reports.Path("placed"), false, "not a regular file"},
        {"/dev/zero", false, "not a regular file"},
        {reports.Path("absent.json"), false, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        umessage report(ustring("stale"));
        ustring error;
        EXPECT_EQ(ReadPlacedGraphicsReportFile(ustring(c.path), report, error), c.ok);
        EXPECT_NE(error.find(c.error), ustring::npos) << error.str();
        EXPECT_EQ(report.empty(), !c.ok);
    }
}

// A FIFO as report file: refused before it is opened. The test keeps a writer
// open so that a reader which opened it would wait for data; after a generous
// guard the writer is closed, which ends such a wait, so the suite never hangs.
TEST(PlacedGraphicsReport, FifoIsRefusedWithoutWaiting) {
    const Reports& reports = Reports::Get();
    ASSERT_TRUE(reports.Ready()) << reports.Output();
    const std::string fifo = reports.Path("report-fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "{}", 2), 2);

    auto reading = std::async(std::launch::async, [&] {
        umessage report;
        ustring error;
        const bool ok = ReadPlacedGraphicsReportFile(ustring(fifo), report, error);
        return std::make_pair(ok, error.str());
    });
    const bool returned = reading.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    ::close(writer);
    const auto [ok, error] = reading.get();
    EXPECT_TRUE(returned) << "the reader waited on the FIFO";
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

} // namespace

} // namespace placed_graphics_test
