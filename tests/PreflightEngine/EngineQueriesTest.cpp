// The engine's setting queries and its document facts without a check.
#include "../Folmarin/document_fixture.h"
#include "RunTestSupport.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

namespace {

// For this resolution check lower is worse, so the limits fall from note 300 through warn 200 to
// fault 150. Setting_Font carries a text parameter and no limits.
const char* kProfile = R"({"mvs":{"checks":{
    "ResTooLowContone":{"sev":"warn","fix":1,"note":300,"warn":200,"fault":150},
    "Setting_Font":{"sev":"parameter","P":["Helvetica"]}}}})";

} // namespace

// Index 0 reads the note limit, 1 the warn limit and 2 the fault limit. An index outside that
// range, or a key the profile gives no limits, must return false.
TEST(EngineQueries, LimitsByIndex) {
    testsupport::LogSinkGuard quiet(nullptr);
    runtest::Engine engine;
    const WTicketT profile = runtest::Profile(kProfile);
    struct Case {
        const char* key;
        int index;
        bool answered;
        double value; // the value afterwards; 7 is the untouched start
    } cases[] = {
        {"ResTooLowContone", 0, true, 300}, {"ResTooLowContone", 1, true, 200},
        {"ResTooLowContone", 2, true, 150}, {"ResTooLowContone", 3, false, 7},
        {"ResTooLowContone", 4, false, 7},  {"ResTooLowContone", -1, false, 7},
        {"Transparency", 2, false, 7},      {"NoSuchKey", 2, false, 7},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, so that a refused query that still writes its output shows up
        // as something other than 7.
        double value = 7;
        EXPECT_EQ(engine->getParameterAt(profile, c.key, c.index, value), c.answered)
            << c.key << " " << c.index;
        EXPECT_EQ(value, c.value) << c.key << " " << c.index;
        // The query takes the profile as an argument, and the settings list must not stay bound to
        // it afterwards, whether or not it answered.
        EXPECT_FALSE(engine->settings().isBound()) << c.key << " " << c.index;
    }
}

TEST(EngineQueries, SeverityParameterAndClassification) {
    testsupport::LogSinkGuard quiet(nullptr);
    runtest::Engine engine;
    const WTicketT profile = runtest::Profile(kProfile);
    EXPECT_EQ(engine->getSeverity(profile, "ResTooLowContone"), 3);
    EXPECT_EQ(engine->getSeverity(profile, "NoSuchKey"), 0);
    EXPECT_EQ(engine->getParameter(profile, "Setting_Font"), "Helvetica");
    // A key that exists but has no text parameter gives the same empty string as an unknown key.
    EXPECT_EQ(engine->getParameter(profile, "ResTooLowContone"), "");
    EXPECT_EQ(engine->getParameter(profile, "NoSuchKey"), "");

    int fix = -1, level = -1;
    double limit = -1;
    // 120 lies below all three limits, even the fault limit of 150, so the level is 4. The limit
    // handed back is still the warn limit, 200.
    EXPECT_TRUE(engine->classifyValue(profile, "ResTooLowContone", fix, level, 120, limit));
    EXPECT_EQ(fix, 1);
    EXPECT_EQ(level, 4);
    EXPECT_EQ(limit, 200); // the limit a setting to be fixed reports
    // Back to -1, so that the next call, which returns false, can be seen to leave all three
    // outputs alone.
    fix = level = -1;
    limit = -1;
    EXPECT_FALSE(engine->classifyValue(profile, "NoSuchKey", fix, level, 120, limit));
    EXPECT_EQ(fix, -1);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(limit, -1);
    EXPECT_FALSE(engine->settings().isBound());
}

TEST(EngineQueries, ExtractMetadata) {
    testsupport::LogSinkGuard quiet(nullptr);
    doctest::TempFolder folder;
    const std::string plain = folder.Write("ad.pdf", runtest::SimplePdf(2));
    const std::string encrypted = enginetest::SourcePath("tests/data/encrypted/rc4-128.pdf");
    // The name ends in .pdf but the content is plain text, so the failure has to come from reading
    // the file.
    const std::string text = folder.Write("notes.pdf", "no PDF\n");
    struct Case {
        const char* what;
        std::string file, context;
        bool extracted, locked;
        int64_t pages;
    } cases[] = {
        {"plain", plain, "{}", true, false, 2},
        {"encrypted with its password", encrypted, R"({"password":"user"})", true, false, 1},
        {"encrypted without", encrypted, "{}", false, true, 0},
        {"not a PDF", text, "{}", false, false, 0},
    };
    for (const Case& c : cases) {
        // The password travels in the engine's context, so each case needs an engine of its own.
        runtest::Engine engine(c.context);
        // The report starts with a field of its own, which must be gone afterwards even when
        // extraction fails.
        umessage report = enginetest::Record(R"({"stale":1})");
        EXPECT_EQ(engine->extractMetadata(UFileSpecCore(c.file.c_str()), report), c.extracted)
            << c.what;
        EXPECT_FALSE(report.has_field("stale")) << c.what;
        // Every failure leaves an exception field, but only the encrypted file opened without its
        // password is also marked locked.
        EXPECT_EQ(report.has_field("exception"), !c.extracted) << c.what;
        EXPECT_EQ(report.has_field("locked"), c.locked) << c.what;
        if (!c.extracted)
            continue;
        int64_t pages = 0;
        EXPECT_TRUE(report.get_int64("numPages", 0, pages)) << c.what;
        EXPECT_EQ(pages, c.pages) << c.what;
        // The page count is given twice, as the number numPages and as the number of pages
        // entries, and the two must agree.
        uint64_t boxes = 0;
        EXPECT_TRUE(report.value_count("pages", boxes)) << c.what;
        EXPECT_EQ(int64_t(boxes), c.pages) << c.what;
    }
}
