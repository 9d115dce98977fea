// The engine's commands over an open PDF and the copy with updated
// metadata.
#include "Metadata/XmpNamespaces.h"
#include "PostProcessSupport.h"
#include "log_sink_guard.h"

#include <filesystem>

namespace {

using enginetest::Record;
using posttest::Engine;
using posttest::FilesIn;

// Each test gets its own folder and captured log. The guard is declared after the log, so it is
// destroyed first and never writes to a stream that is gone. SetUp runs once the members exist and
// before the test body makes an engine.
class EngineCommands : public ::testing::Test {
  protected:
    void SetUp() override { EnsureEngineThreadInit(); }

    // Commands come as JSON text. The report is passed in by the caller and may already hold
    // fields, which a successful run keeps and a failed one clears.
    bool Run(Engine& ioEngine, const std::string& inFile, const std::string& inCommands,
             umessage& ioReport) {
        UFileSpecCore file(inFile.c_str());
        return ioEngine.engine.customCommands(file, Record(inCommands), ioReport);
    }

    doctest::TempFolder folder;
    std::ostringstream log;
    testsupport::LogSinkGuard quiet{&log};
};

TEST_F(EngineCommands, CommandsAppendToTheReport) {
    const std::string input = folder.Write("ad.pdf", posttest::PagesPdf(2));
    // The bytes are taken before the first run, so one comparison after the loop covers all cases.
    const std::string before = doctest::ReadFile(input);
    struct Case {
        const char* commands;
        bool result;
        const char* report; // JSON after the run of a report holding {"kept":1}
    };
    // One check gives a plain value, and repeating it turns the field into a list: false becomes
    // [false,false]. An unknown command between the two is logged and skipped without failing the
    // run. A cmds field that is a text instead of a list counts as no commands.
    const Case cases[] = {
        {R"({})", true, R"({"kept":1})"},
        {R"({"cmds":[{"what":"check_secret"}]})", true, R"({"kept":1,"locked":false})"},
        {R"({"cmds":[{"what":"check_secret"},{"what":"nonsense"},{"what":"check_secret"}]})", true,
         R"({"kept":1,"locked":[false,false]})"},
        {R"({"cmds":"text"})", true, R"({"kept":1})"},
    };
    for (const Case& c : cases) {
        // A new engine and a new report for each case keep one case's results out of the next.
        Engine e;
        umessage report = Record(R"({"kept":1})");
        EXPECT_EQ(Run(e, input, c.commands, report), c.result) << c.commands;
        std::ostringstream text;
        report.write(text);
        EXPECT_EQ(text.str(), c.report) << c.commands;
    }
    EXPECT_EQ(doctest::ReadFile(input), before); // no command changed the file
    EXPECT_NE(log.str().find("unknown command: nonsense"), std::string::npos) << log.str();
}

TEST_F(EngineCommands, DownsamplingReplacesTheFileByOneCompleteScreenCopy) {
    const std::string input = folder.Write("ad.pdf", posttest::PagesPdf(2));
    Engine e;
    umessage report;
    // 72.9 is not rounded up: the log line checked below reads 72, not 73. The second command
    // names no dpi and is logged at 36.
    ASSERT_TRUE(Run(e, input, R"({"cmds":[{"what":"downsample","dpi":72.9},
                                           {"what":"downsample"}]})",
                    report));
    uint64_t count = 0;
    ASSERT_TRUE(report.value_count("newMedia", count));
    // Two downsampling commands name one new file, not two, and its path is the input's own.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(report.string_value("newMedia").str(), input);
    // The copy took the file's place; nothing else is left beside it.
    EXPECT_EQ(FilesIn(folder.Root()), std::vector<std::string>{"ad.pdf"});
    EXPECT_EQ(posttest::QpdfProblems(input), "");
    // Opened again from disk, so the page count is that of the file that replaced the input.
    auto doc = doctest::Open(input);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetCatalog()->GetPageCount(), 2);
    EXPECT_NE(log.str().find("downsampling page 1 at 72"), std::string::npos);
    EXPECT_NE(log.str().find("downsampling page 1 at 36"), std::string::npos);
}

TEST_F(EngineCommands, AFailureClearsTheReportAndLeavesTheFile) {
    // The file has a header but no objects, so the command has nothing it can open.
    const std::string damaged = folder.Write("damaged.pdf", "%PDF-1.4\nnothing else");
    Engine e;
    umessage report = Record(R"({"kept":1})");
    EXPECT_FALSE(Run(e, damaged, R"({"cmds":[{"what":"downsample","dpi":72}]})", report));
    // A failure drops what the report held before and leaves the exception text in its place. A
    // caller that needs the old fields must keep its own copy.
    EXPECT_FALSE(report.has_field("kept"));
    EXPECT_FALSE(report.string_value("exception").empty());
    EXPECT_FALSE(report.has_field("newMedia"));
    EXPECT_EQ(doctest::ReadFile(damaged), "%PDF-1.4\nnothing else");
    // The folder listing shows that no half-written copy stays behind.
    EXPECT_EQ(FilesIn(folder.Root()), std::vector<std::string>{"damaged.pdf"});
}

TEST_F(EngineCommands, AnEncryptedFileStaysLockedWithoutItsPassword) {
    // The test fails, and is not skipped, where qpdf is missing, because the encrypted input is
    // made with it.
    ASSERT_TRUE(pdfroundtrip::IsProgramInstalled("qpdf")) << "qpdf is not installed";
    const std::string plain = folder.Write("plain.pdf", posttest::PagesPdf(1));
    const std::string locked = folder.Path("locked.pdf");
    ASSERT_EQ(pdfroundtrip::RunProgram(
                  {"qpdf", "--encrypt", "user", "owner", "128", "--use-aes=y", "--", plain, locked})
                  .exitCode,
              0);
    struct Case {
        const char* context;
        const char* commands;
        bool result;
        const char* report;
    };
    // Asking whether the file is locked succeeds with or without the password; only the answer
    // differs. A command that has to read the pages fails while the file is locked, and the report
    // then gives both the reason and the lock state.
    const Case cases[] = {
        {R"({})", R"({"cmds":[{"what":"check_secret"}]})", true, R"({"locked":true})"},
        {R"({"password":"user"})", R"({"cmds":[{"what":"check_secret"}]})", true,
         R"({"locked":false})"},
        {R"({})", R"({"cmds":[{"what":"downsample","dpi":72}]})", false,
         R"j({"exception":"The document is encrypted and has not been unlocked with its password.","locked":true})j"},
    };
    for (const Case& c : cases) {
        // The password is part of the context an engine is made with, so each case needs its own
        // engine.
        Engine e(c.context);
        umessage report;
        EXPECT_EQ(Run(e, locked, c.commands, report), c.result) << c.context << c.commands;
        std::ostringstream text;
        report.write(text);
        EXPECT_EQ(text.str(), c.report) << c.context << c.commands;
    }
}

TEST_F(EngineCommands, WriteMetadataCopiesAFileWithoutPacketUnchanged) {
    const std::string input = folder.Write("ad.pdf", posttest::PagesPdf(1));
    const std::string out = folder.Path("out");
    // The folder must exist before the older output is written into it.
    std::filesystem::create_directory(out);
    folder.Write("out/ad.pdf", "an older output");
    Engine e;
    // The result is false because there is no packet to update, yet the file is still copied.
    // False alone therefore does not mean that the output is missing.
    EXPECT_FALSE(e.engine.writeMetadata(UFileSpecCore(input.c_str()), UFileSpecCore(out.c_str()),
                                        Record(R"({"destinations":[{"width":100}]})")));
    // The older output under the same name has been replaced, and the copy matches the input byte
    // for byte.
    EXPECT_EQ(doctest::ReadFile(out + "/ad.pdf"), doctest::ReadFile(input));
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"ad.pdf"});
}

TEST_F(EngineCommands, WriteMetadataAddsTheAdTicketToThePacket) {
    const std::string input =
        folder.Write("ad.pdf", posttest::PagesPdf(1, "", posttest::Packet("Spring")));
    const std::string out = folder.Path("out");
    std::filesystem::create_directory(out);
    Engine e;
    // With a packet in the file the call returns true. The style "mono" is what becomes the colour
    // value BW checked below.
    EXPECT_TRUE(
        e.engine.writeMetadata(UFileSpecCore(input.c_str()), UFileSpecCore(out.c_str()),
                               Record(R"({"destinations":[{"style":"mono","width":612}]})")));
    EXPECT_EQ(posttest::QpdfProblems(out + "/ad.pdf"), "");
    auto doc = doctest::Open(out + "/ad.pdf");
    ASSERT_TRUE(doc);
    const posttest::MetadataStream xmp = posttest::ReadMetadata(*doc);
    // The updated packet is stored without a filter, so its bytes can be parsed as they stand.
    EXPECT_FALSE(xmp.filtered);
    EXPECT_EQ(xmp.type, "Metadata");
    EXPECT_EQ(xmp.subtype, "XML");
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    ASSERT_TRUE(collector.SetMetadataFromString(xmp.packet.data(), xmp.packet.size()));
    EXPECT_EQ(collector.packet().get(xmpns::kAdsML, "Color").value_or("<none>"), "BW");
    // The title was in the packet before the ticket was added, so this shows that existing
    // properties survive the update. Items count from 1 here as well.
    EXPECT_EQ(collector.packet().get(xmpns::kDublinCore, "title[1]").value_or("<none>"), "Spring");
    // ExifTool reads the title independently of the engine's own collector, which could otherwise
    // share a mistake with the writer.
    const umessage exif = posttest::ExifToolRecord(out + "/ad.pdf");
    EXPECT_EQ(exif.string_value("Title"), "Spring") << exif.one_line();
}

} // namespace
