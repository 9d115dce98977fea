// What the tests of the content, XObject, graphics-state and pass fixes
// share: the fixtures of tests/data/fixing/content_fixtures.py written once
// per test binary, a fixer over an opened fixture, and the outside programs
// that judge the result (qpdf, pdfinfo, mutool, Ghostscript).
#pragma once

#include "FixTestSupport.h"
#include "Fixing/PDFFixer.h"
#include "log_sink_guard.h"
#include "run_program.h"

#include "Document/LPdfPDFDoc.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace passfix {

// The fixtures' folder; every fixture is written on first use. A script
// that fails leaves the folder empty, so the tests that need a file fail.
inline const doctest::TempFolder& Fixtures() {
    static doctest::TempFolder folder;
    static const bool written = [] {
        const std::string script = std::string(TS_SOURCE_DIR) + "/tests/data/fixing";
        const auto result = pdfroundtrip::RunProgram(
            {pdfroundtrip::kPython3, "-c",
             "import sys; sys.path.insert(0, sys.argv[1]); import content_fixtures; "
             "content_fixtures.write(sys.argv[2])",
             script, folder.Root()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result.exitCode == 0;
    }();
    (void)written;
    return folder;
}

inline std::string Fixture(const std::string& inName) {
    return Fixtures().Path(inName);
}

// A program's output; the test fails when it cannot run or fails.
inline std::string Run(const std::vector<std::string>& inArgv) {
    const auto result = pdfroundtrip::RunProgram(inArgv);
    EXPECT_TRUE(result.started) << inArgv[0] << " is not installed";
    EXPECT_EQ(result.exitCode, 0) << inArgv[0] << ": " << result.output;
    return result.output;
}

// The object's text as qpdf shows it (a stream: its filtered data).
inline std::string ShowObject(const std::string& inPath, const std::string& inObject,
                              bool inData = false) {
    std::vector<std::string> argv = {"qpdf", "--show-object=" + inObject};
    if (inData)
        argv.push_back("--filtered-stream-data");
    argv.push_back(inPath);
    return Run(argv);
}

// The number of the object an entry of an object refers to; empty when none.
inline std::string RefOf(const std::string& inObjectText, const std::string& inKey) {
    std::smatch match;
    const std::regex pattern("/" + inKey + " (\\d+) 0 R");
    return std::regex_search(inObjectText, match, pattern) ? match[1].str() : std::string();
}

// The object number of page inPage (from 1).
inline std::string PageObject(const std::string& inPath, int inPage) {
    const std::string pages = Run({"qpdf", "--show-pages", inPath});
    const std::regex pattern("page " + std::to_string(inPage) + ": (\\d+) 0 R");
    std::smatch match;
    return std::regex_search(pages, match, pattern) ? match[1].str() : std::string();
}

// A box of pdfinfo -box output ("Page    2 TrimBox: ..." with inPage, the
// single-page form without); empty when the output has no such line.
inline std::vector<double> InfoBox(const std::string& inInfo, const std::string& inBox,
                                   int inPage = 0) {
    const std::string number = "(-?[0-9.]+)";
    const std::regex pattern((inPage > 0 ? "Page\\s+" + std::to_string(inPage) + "\\s+" : "\n") +
                             inBox + ":\\s+" + number + "\\s+" + number + "\\s+" + number + "\\s+" +
                             number);
    std::smatch match;
    if (!std::regex_search(inInfo, match, pattern))
        return {};
    return {std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4])};
}

// The page's content as qpdf decodes it.
inline std::string PageContent(const std::string& inPath, int inPage = 1) {
    const std::string contents = RefOf(ShowObject(inPath, PageObject(inPath, inPage)), "Contents");
    EXPECT_FALSE(contents.empty());
    return contents.empty() ? std::string() : ShowObject(inPath, contents, true);
}

inline void ExpectQpdfCheck(const std::string& inPath) {
    const auto result = pdfroundtrip::RunProgram({"qpdf", "--check", inPath});
    EXPECT_TRUE(result.started) << "qpdf is not installed";
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Ghostscript renders every page of the file at 72 dpi into one PPM file
// per page; their paths.
inline std::vector<std::string> GsRender(const std::string& inPath, const std::string& inPrefix) {
    Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r72",
         "-sOutputFile=" + inPrefix + "-%d.ppm", inPath});
    std::vector<std::string> pages;
    for (int i = 1;; ++i) {
        const std::string page = inPrefix + "-" + std::to_string(i) + ".ppm";
        if (doctest::ReadFile(page).empty())
            break;
        pages.push_back(page);
    }
    EXPECT_FALSE(pages.empty()) << "Ghostscript rendered nothing of " << inPath;
    return pages;
}

// What Ghostscript and mutool say while they draw every page of the file,
// each line after the program's name; empty when both read it without a
// complaint. mutool's notice that it was built without ICC support is about
// the program, not the file, and is left out. A program that cannot run or
// fails is a complaint too.
inline std::string DrawingComplaints(const std::string& inPath) {
    std::string complaints;
    const std::vector<std::pair<std::string, std::vector<std::string>>> readers = {
        {"gs",
         {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-o", "/dev/null", "-sDEVICE=nullpage",
          inPath}},
        {"mutool", {"mutool", "draw", "-q", "-o", "/dev/null", inPath}},
    };
    for (const auto& [name, argv] : readers) {
        const auto result = pdfroundtrip::RunProgram(argv);
        if (!result.started || result.exitCode != 0)
            complaints += name + ": exit " + std::to_string(result.exitCode) + "\n";
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line == "warning: ICC support is not available")
                continue;
            complaints += name + ": " + line + "\n";
        }
    }
    return complaints;
}

// mutool's rendering of page 1 at 72 dpi, as PPM bytes.
inline std::string MutoolRender(const std::string& inPath, const std::string& inOutput) {
    Run({"mutool", "draw", "-q", "-r", "72", "-o", inOutput, inPath, "1"});
    const std::string bytes = doctest::ReadFile(inOutput);
    EXPECT_FALSE(bytes.empty()) << "mutool rendered nothing of " << inPath;
    return bytes;
}

// A PPM image: width, height and RGB samples.
struct Raster {
    int width = 0;
    int height = 0;
    std::string samples;

    // The pixel at x, y from the top left.
    std::string At(int inX, int inY) const {
        return samples.substr((size_t(inY) * size_t(width) + size_t(inX)) * 3, 3);
    }
};

inline Raster ReadPpm(const std::string& inPath) {
    const std::string bytes = doctest::ReadFile(inPath);
    Raster raster;
    size_t pos = 0;
    std::vector<std::string> fields;
    while (fields.size() < 4 && pos < bytes.size()) {
        if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
            ++pos;
        } else if (bytes[pos] == '#') {
            pos = bytes.find('\n', pos);
        } else {
            const size_t end = bytes.find_first_of(" \t\r\n", pos);
            fields.push_back(bytes.substr(pos, end - pos));
            pos = end;
        }
    }
    if (fields.size() < 4 || fields[0] != "P6" || pos >= bytes.size())
        return raster;
    raster.width = std::stoi(fields[1]);
    raster.height = std::stoi(fields[2]);
    raster.samples = bytes.substr(pos + 1);
    if (raster.samples.size() < size_t(raster.width) * size_t(raster.height) * 3)
        raster = Raster();
    return raster;
}

// A fixer over an opened document, with the settings and report the test
// gives before it plans.
class FixerRun {
  public:
    explicit FixerRun(const std::string& inPath) : document(doctest::Open(inPath)) {
        EXPECT_NE(document, nullptr) << inPath;
        settings.setTicket("{}");
        // The job's output condition, which colour conversion needs.
        settings.processPath =
            UFileSpecCore(fixtest::GhostscriptProfilePath("default_cmyk.icc").c_str());
    }
    // The previous report lists the problems, each carrying a "fix" field.
    void Report(const std::vector<std::string>& inFixable) {
        std::string problems;
        for (const std::string& key : inFixable)
            problems += (problems.empty() ? "" : ",") + std::string(R"({"what":")") + key +
                        R"(","fix":[1]})";
        settings.setTicket(R"({"previous_report":{"problems":[)" + problems + "]}}");
    }
    PDFFixer& Plan() {
        fixer = std::make_unique<PDFFixer>(*document, settings);
        fixer->PlanFixes(false);
        return *fixer;
    }
    std::string Save(const doctest::TempFolder& inFolder, const std::string& inName) {
        const std::string path = inFolder.Path(inName);
        EXPECT_TRUE(document->SavePDFDocAs(UFileSpecCore(path.c_str())));
        return path;
    }
    // Applied plus unchanged outcomes of a fix.
    int64_t Outcomes(const std::string& inFix) const {
        const auto& entries = fixer->tally().entries();
        const auto found = entries.find(inFix);
        return found == entries.end() ? 0 : found->second.applied + found->second.unchanged;
    }

    testsupport::LogSinkGuard quiet{nullptr};
    std::shared_ptr<LPdfPDFDoc> document;
    fixtest::FakeFixSettings settings;
    std::unique_ptr<PDFFixer> fixer;
};

} // namespace passfix
