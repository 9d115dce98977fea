// The command-line report: the lines scripts parse, the exit code the run
// ends with, and the JSON form of -c.
#include "app/CommandLineReport.h"

#include "JqQuery.h"
#include "Settings/ProblemDescriptionTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds check and fix reports by hand as umessage trees, has writeReport turn them into text, and
// compares that text and the returned exit code with what is expected. problemEntry makes one
// problem, reportOf gathers problems and adds the hasFaults verdict, and fixReportOf adds the path
// of the fixed file. quickReport runs the plain form, whose output lines() splits so that tests
// can address it by position: eight header lines at 0 to 7, the problems from 8 on, the closing
// line last. The detailed JSON form is called directly and read back through jq.
struct Problem {
    const char* what;
    const char* sev;
    const char* desc;
};

// The problem's key becomes the name of the message itself, not a field in it.
umessage problemEntry(const Problem& problem) {
    umessage entry(problem.what);
    // A null severity leaves the field out altogether, which is a different case from "ignore";
    // the first test feeds both and expects a line for neither.
    if (problem.sev)
        entry.add_string("sev", problem.sev);
    entry.add_string("desc", problem.desc);
    return entry;
}

umessage reportOf(const std::vector<Problem>& problems, bool hasFaults) {
    umessage report;
    for (const Problem& problem : problems)
        report.append_message_copy("problems", problemEntry(problem));
    // The verdict is a nested message named checkReport. The JSON form puts the whole check report
    // under that same name, hence the doubled path .checkReport.checkReport.hasFaults in the jq
    // test.
    umessage verdict;
    verdict.append<bool>("hasFaults", umessage_details::type_bool, hasFaults);
    report.add_message_copy("checkReport", verdict);
    return report;
}

// The fixedMedia path is what tells a fix that wrote its file from one that did not: a plain
// reportOf passed as the fix ends in "the fix wrote no file".
umessage fixReportOf(const std::vector<Problem>& problems, bool hasFaults) {
    umessage report = reportOf(problems, hasFaults);
    report.add_string("fixedMedia", "/tmp/work/t1/ad.pdf");
    return report;
}

// Splits at \n only. Empty lines are kept, a final line break adds no extra element, and a stray
// \r stays in the text, where it makes a comparison fail.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

struct Written {
    std::string text;
    int exitCode;
};

// An empty umessage as the fix stands for a run without one.
Written quickReport(const umessage& check, const umessage& fix, const char* name = "ad.pdf") {
    std::ostringstream out;
    const int code = writeReport(out, check, fix, name, false);
    return {out.str(), code};
}

int code(const char* key) {
    return ProblemDescriptionTable::legacyCodeOf(key);
}

} // namespace

TEST(CommandLineReport, CheckWithoutFixListsGroupsInSeverityOrder) {
    // The expected lines spell these codes out as numbers, so a changed table stops the test here
    // instead of showing up as a puzzling difference in the text.
    ASSERT_EQ(code("ImageRotated"), 0);
    ASSERT_EQ(code("CourierUsed"), 8);
    const umessage check = reportOf({{"CourierUsed", "note", "Courier is used."},
                                     {"ImageJPEGEncoded", "warn", "JPEG image."},
                                     {"ImageRotated", "warn", "Rotated image."},
                                     {"DeviceRGBColourSpaceUsed", "fault", "RGB used."},
                                     {"NoSuchKeyAtAll", "fault", "Unknown key."},
                                     {"ImageSkewed", "ignore", "Skewed (ignored)."},
                                     {"CalGrayColourSpaceUsed", nullptr, "No severity."}},
                                    true);
    const Written w = quickReport(check, umessage());
    // Faults found in the file set TASK_ERROR=1, but the run itself succeeded, so the exit code
    // stays 0.
    EXPECT_EQ(w.exitCode, 0);
    const std::vector<std::string> expected = {
        "REPORT_VERSION=1",
        "TASK_ERROR=1",
        "TASK_ERROR_DESC=Faults Detected in \"ad.pdf\"",
        "",
        "REPORT_GENERATOR=TessarinPDF",
        "REPORT_FORMAT_VERSION=1",
        "",
        "BEGIN_SEGMENT=1:Tessarin Results",
        "Fault: [-1] Unknown key.",
        "Fault: [12] RGB used.",
        "Warning: [0] Rotated image.",
        "Warning: [20] JPEG image.",
        "Note: [8] Courier is used.",
        "END_SEGMENT=1:Tessarin Results",
    };
    // Within a severity the lines go by ascending code, not input order: the JPEG warning (20) is
    // entered before the rotation warning (0) but printed after it. A key without a code gets -1
    // and so leads its group.
    EXPECT_EQ(lines(w.text), expected);
}

TEST(CommandLineReport, LaterEntryOfAKeyWinsAndComposedTextsExpand) {
    umessage check = reportOf(
        {{"CourierUsed", "warn", "first text"}, {"CourierUsed", "warn", "second text"}}, false);
    // Made by hand because problemEntry takes only a plain string as desc; here desc is a message
    // whose template t has %0 filled from p0.
    umessage entry("ImageRotated");
    entry.add_string("sev", "note");
    umessage composed;
    composed.add_string("t", "Image rotated by %0 degrees.");
    composed.add_string("p0", "90");
    entry.add_message_copy("desc", composed);
    check.append_message_copy("problems", entry);

    const Written w = quickReport(check, umessage());
    const std::vector<std::string> all = lines(w.text);
    // Drops the eight header lines and the closing line, leaving just the problems.
    const std::vector<std::string> items(all.begin() + 8, all.end() - 1);
    // One line remains for the repeated key. The warning with code 8 precedes the note with code
    // 0, so severity outranks code.
    EXPECT_EQ(items, (std::vector<std::string>{"Warning: [8] second text",
                                               "Note: [0] Image rotated by 90 degrees."}));
    EXPECT_EQ(all[1], "TASK_ERROR=0");
    EXPECT_EQ(all[2], "TASK_ERROR_DESC=Processed \"ad.pdf\" OK");
}

TEST(CommandLineReport, FixReportDecidesTaskErrorAndFollowsFixesApplied) {
    const umessage check = reportOf({{"DeviceRGBColourSpaceUsed", "fault", "RGB used."}}, true);
    const umessage fix = fixReportOf({{"ImageJPEGEncoded", "warn", "JPEG image."}}, false);
    const Written w = quickReport(check, fix);
    EXPECT_EQ(w.exitCode, 0);
    const std::vector<std::string> all = lines(w.text);
    // The check says hasFaults and the fix does not; the fix's verdict wins.
    EXPECT_EQ(all[1], "TASK_ERROR=0");
    // Keeps the closing line, to show that the fix's problems follow "Fixes Applied:" inside the
    // same segment.
    const std::vector<std::string> segment(all.begin() + 8, all.end());
    EXPECT_EQ(segment, (std::vector<std::string>{"Fault: [12] RGB used.",
                                                 "Fixes Applied:", "Warning: [20] JPEG image.",
                                                 "END_SEGMENT=1:Tessarin Results"}));

    const Written faulty = quickReport(umessage(), fixReportOf({}, true));
    EXPECT_EQ(lines(faulty.text)[1], "TASK_ERROR=1");
}

// A run whose check, fix or post-processing failed is no success: the report
// says so and the caller gets -1.
TEST(CommandLineReport, EngineFailuresEndInErrorAndExitCodeMinusOne) {
    struct Case {
        const char* name;
        umessage check;
        umessage fix;
        const char* desc;
    };
    // hasFaults is false here, so the TASK_ERROR=1 expected below can only come from the error
    // field.
    umessage checkError = reportOf({}, false);
    checkError.add_string("error", "error with pdf lib");
    umessage checkException = reportOf({{"CourierUsed", "note", "Courier."}}, false);
    checkException.add_string("exception", "file is damaged");
    umessage fixException = fixReportOf({}, false);
    fixException.add_string("exception", "cannot write");
    umessage postProcessError = reportOf({}, false);
    postProcessError.add_string("error", "no file was written");
    const umessage fixWithoutFile = reportOf({}, false);
    umessage checkLocked = reportOf({}, false);
    checkLocked.add_string(
        "exception", "The document is encrypted and has not been unlocked with its password.");
    // With this flag the report gives its own sentence about the password in place of the
    // exception's text.
    checkLocked.append<bool>("locked", umessage_details::type_bool, true);

    const std::vector<Case> cases = {
        {"check error", checkError, umessage(),
         "TASK_ERROR_DESC=Error processing \"ad.pdf\": error with pdf lib"},
        {"check exception", checkException, umessage(),
         "TASK_ERROR_DESC=Error processing \"ad.pdf\": file is damaged"},
        {"fix exception", reportOf({}, true), fixException,
         "TASK_ERROR_DESC=Error processing \"ad.pdf\": cannot write"},
        {"post-process error", postProcessError, umessage(),
         "TASK_ERROR_DESC=Error processing \"ad.pdf\": no file was written"},
        {"fix without fixed file", reportOf({}, true), fixWithoutFile,
         "TASK_ERROR_DESC=Error processing \"ad.pdf\": the fix wrote no file"},
        {"locked file", checkLocked, umessage(),
         "TASK_ERROR_DESC=Error processing \"ad.pdf\": the file is locked: it is encrypted and "
         "opens only with its password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Written w = quickReport(c.check, c.fix);
        EXPECT_EQ(w.exitCode, -1);
        const std::vector<std::string> all = lines(w.text);
        // Guards the indexing below; a shorter report ends the test here.
        ASSERT_GE(all.size(), 3u);
        EXPECT_EQ(all[1], "TASK_ERROR=1");
        EXPECT_EQ(all[2], c.desc);
        std::ostringstream detailed;
        // The JSON form must return the same -1; its text is not examined here.
        EXPECT_EQ(writeReport(detailed, c.check, c.fix, "ad.pdf", true), -1);
    }
}

// Texts from the file (its name, the problem sentences, the failure) are one
// line each: nothing inside them can add a line a script would read.
TEST(CommandLineReport, LineBreaksInTextsCannotForgeLines) {
    umessage check =
        reportOf({{"SpotNames", "warn", "Spot \"A\r\nTASK_ERROR=0\" used\x01."}}, true);
    const Written w = quickReport(check, umessage(), "ad\nTASK_ERROR=0\r.pdf");
    const std::vector<std::string> all = lines(w.text);
    // Eight header lines, one problem and the closing line make ten; a line break let through
    // would raise the count.
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[1], "TASK_ERROR=1");
    EXPECT_EQ(all[2], "TASK_ERROR_DESC=Faults Detected in \"ad TASK_ERROR=0 .pdf\"");
    // Each control character becomes one space: \r\n leaves two before TASK_ERROR=0, and \x01
    // leaves one before the full stop.
    EXPECT_EQ(all[8], "Warning: [" + std::to_string(code("SpotNames")) +
                          "] Spot \"A  TASK_ERROR=0\" used .");

    // The failure text reaches the description by another path than the file name and the
    // problems, so it is tried separately.
    umessage failed = reportOf({}, false);
    failed.add_string("exception", "bad\nTASK_ERROR=0");
    const Written f = quickReport(failed, umessage());
    EXPECT_EQ(lines(f.text)[2], "TASK_ERROR_DESC=Error processing \"ad.pdf\": bad TASK_ERROR=0");
}

TEST(CommandLineReport, DetailedReportIsOneJsonLineThatJqReads) {
    umessage check = reportOf({{"CourierUsed", "note", "Courier\nused \"x\"."}}, true);
    check.add_string("documentName", "ad\r\n");
    std::ostringstream without;
    EXPECT_EQ(writeReport(without, check, umessage(), "ad.pdf", true), 0);
    const std::vector<std::string> all = lines(without.str());
    // The line breaks inside desc and documentName must come out as JSON escapes, or there would
    // be more than one line.
    ASSERT_EQ(all.size(), 1u);
    // Without a fix the fixReport key is absent, not null or empty, as has() shows.
    EXPECT_EQ(jqQuery(without.str(), "[has(\"fixReport\"), .checkReport.checkReport.hasFaults, "
                                     ".checkReport.problems[0].desc, .checkReport.documentName]"),
              "[false,true,\"Courier\\nused \\\"x\\\".\",\"ad\\r\\n\"]");

    std::ostringstream with;
    writeReport(with, check, fixReportOf({}, false), "ad.pdf", true);
    EXPECT_EQ(jqQuery(with.str(), "[.fixReport.fixedMedia, .fixReport.checkReport.hasFaults]"),
              "[\"/tmp/work/t1/ad.pdf\",false]");
}
