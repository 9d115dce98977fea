/*
 * Drives the engine registry, the context an engine is built from, the per-thread set-up of the
 * XMP toolkit, the loading of start-up data and the recognition of PDF files. Some tests swap
 * process-wide state: a scripted toolkit initialiser is installed before the worker threads start
 * and taken out with nullptr after they are joined. The call counters are not reset, so their
 * exact values hold for one run of each test per process.
 */
#include "EngineTestSupport.h"
#include "PDFPreflight.h"
#include "PreflightEngine.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

using enginetest::Record;
using enginetest::TempFolder;

namespace {

// Expected to be 1 after the creation: registering alone builds no engine, or the count would be
// higher.
int gFirstFactoryCalls = 0;
PEPreflightEngine* firstFactory(const umessage* context) {
    ++gFirstFactoryCalls;
    return new PDFPreflight(context);
}
// Returns null so that a second registration that replaced the first would show up as a null
// engine in the test.
PEPreflightEngine* secondFactory(const umessage*) {
    return nullptr;
}

} // namespace

TEST(EngineRegistry, FirstRegistrationStaysAndTypesCompareExactly) {
    testsupport::LogSinkGuard quiet(nullptr);
    RegisterPreflightEngine("test-engine", &firstFactory, nullptr, nullptr);
    RegisterPreflightEngine("test-engine", &secondFactory, nullptr, nullptr);
    umessage context;
    std::unique_ptr<PEPreflightEngine> engine(CreatePreflightEngine("test-engine", &context));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(gFirstFactoryCalls, 1);
    EXPECT_EQ(engine->engineType(), "pdf");
    // One name differs in case, one is a prefix and one is longer, so a match that ignored case or
    // compared only the start would be caught.
    for (const char* type : {"TEST-ENGINE", "", "test", "test-engine2"}) {
        EXPECT_EQ(CreatePreflightEngine(type, &context), nullptr) << type;
        EXPECT_EQ(GetEngineProblemDescriptions(type), nullptr) << type;
    }
}

TEST(EngineContext, UnitsCustomFolderAndDefaults) {
    testsupport::LogSinkGuard quiet(nullptr);
    // Unit names match with their case: pt gives points, while PT falls back to millimetres, as do
    // an empty name, a number and a missing key.
    struct Case {
        const char* json;
        int32_t unit;
    } cases[] = {{R"({"userUnits":"pt"})", UUnits::kPoints},
                 {R"({"userUnits":"ciceros"})", UUnits::kCiceros},
                 {R"({"userUnits":"Points"})", UUnits::kMillimetres},
                 {R"({"userUnits":"PT"})", UUnits::kMillimetres},
                 {R"({"userUnits":""})", UUnits::kMillimetres},
                 {R"({"userUnits":3})", UUnits::kMillimetres},
                 {R"({})", UUnits::kMillimetres}};
    for (const Case& c : cases) {
        umessage context = Record(c.json);
        PDFPreflight engine(&context);
        EXPECT_EQ(engine.units().unit(), c.unit) << c.json;
        EXPECT_EQ(engine.settings().units().unit(), c.unit) << c.json;
    }
    umessage context = Record(R"({"customICCProfilesFolder":"/tmp/profiles"})");
    PDFPreflight withFolder(&context);
    EXPECT_EQ(withFolder.settings().customICCProfilesFolder().path(), "/tmp/profiles");
}

TEST(EngineContext, NullContextWarnsAndPasswordNeverReachesTheLog) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    PDFPreflight bare(nullptr);
    EXPECT_EQ(bare.units().unit(), UUnits::kMillimetres);
    EXPECT_TRUE(bare.context().empty());
    umessage context = Record(R"({"password":"s3cret","userUnits":"pt"})");
    PDFPreflight engine(&context);
    capture.restore();
    std::string text = log.str();
    EXPECT_NE(text.find("PDFPreflight created without a context"), std::string::npos);
    EXPECT_NE(text.find("PDFPreflight created with context: "), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_NE(text.find("\"password\":\"***\""), std::string::npos) << text;
    // The engine itself keeps the password for opening files.
    EXPECT_EQ(engine.context().string_value("password"), "s3cret");
}

namespace {
int gInitCalls = 0;
bool gInitSucceeds = false;
bool scriptedInit() {
    ++gInitCalls;
    return gInitSucceeds;
}
} // namespace

TEST(EngineThreadInit, ThreadCountsAsInitialisedOnlyOnceTheToolkitIs) {
    SetXMPToolkitInitialiserForTesting(&scriptedInit);
    std::thread worker([] {
        gInitSucceeds = false;
        EXPECT_THROW(EnsureEngineThreadInit(), std::runtime_error);
        // The failed attempt did not mark the thread: the next call tries
        // again instead of letting XMP be used uninitialised.
        gInitSucceeds = true;
        EXPECT_NO_THROW(EnsureEngineThreadInit());
        EXPECT_NO_THROW(EnsureEngineThreadInit());
    });
    worker.join();
    SetXMPToolkitInitialiserForTesting(nullptr);
    // Three calls reach the initialiser twice: the first fails, the second succeeds and marks the
    // thread, the third finds it marked.
    EXPECT_EQ(gInitCalls, 2);
    // The real toolkit initialises on a fresh thread.
    std::thread real([] { EXPECT_NO_THROW(EnsureEngineThreadInit()); });
    real.join();
}

namespace {
std::atomic<int> gInside{0};
std::atomic<int> gMostInside{0};
int gOverlapCalls = 0; // plain on purpose: a sanitizer sees overlapping calls
// Waits a little for a second caller to come in beside it.
bool overlapProbeInit() {
    ++gOverlapCalls;
    const int now = ++gInside;
    gMostInside = std::max(gMostInside.load(), now);
    // Gives up after 100 sleeps of at least a millisecond. When callers are kept apart the full
    // wait is spent in each call, so the four threads need at least 0.4 seconds.
    for (int i = 0; i < 100 && gInside.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gMostInside = std::max(gMostInside.load(), gInside.load());
    --gInside;
    return true;
}
} // namespace

TEST(EngineThreadInit, ThreadsStartingTogetherInitialiseTheToolkitOneAtATime) {
    // The toolkit's initialisation is not safe against itself: a second
    // thread could use the toolkit while the first still builds its tables.
    SetXMPToolkitInitialiserForTesting(&overlapProbeInit);
    // A starting gate: the threads spin until all four have counted themselves in, so that their
    // calls to EnsureEngineThreadInit fall close together.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&ready] {
            ++ready;
            while (ready.load() < 4)
                std::this_thread::yield();
            EXPECT_NO_THROW(EnsureEngineThreadInit());
        });
    for (std::thread& thread : threads)
        thread.join();
    SetXMPToolkitInitialiserForTesting(nullptr);
    // Four calls for four threads: the success of one thread does not spare another its own
    // initialisation, the calls are just kept from overlapping.
    EXPECT_EQ(gOverlapCalls, 4);
    EXPECT_EQ(gMostInside.load(), 1);
}

TEST(EngineStartUp, DataFromAResourcesFolder) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    TempFolder resources;
    resources.file("md/b.json", R"({"elements":[{"what":"Field","title":"later"}]})");
    resources.file("md/a.json", R"({"elements":[{"what":"Field","title":"earlier"},)"
                                R"({"what":"","title":"skipped"},{"what":"Other"}]})");
    resources.file("md/c.json", R"({"elements":["not","records"]})");
    resources.file("md/d.json", "{broken");
    // The broken d.json and the plain strings in c.json do not end the load: the entries of the
    // other files are still in the table checked below.
    LoadEngineData(resources.locator());
    capture.restore();
    // No description file: the table is empty and a FAULT line says so.
    ASSERT_NE(GetPdfProblemDescriptions(), nullptr);
    EXPECT_EQ(GetPdfProblemDescriptions()->size(), 0u);
    EXPECT_NE(log.str().find("cannot read problem descriptions"), std::string::npos);
    EXPECT_NE(log.str().find("cannot read metadata descriptions"), std::string::npos);
    const auto& fields = MetadataFieldDescriptions();
    ASSERT_EQ(fields.count("Field"), 1u);
    // Both a.json and b.json describe Field. The title from b.json wins although that file was
    // written first, so the result follows the order of the names, not of creation, and a later
    // entry replaces an earlier one.
    EXPECT_EQ(fields.at("Field").string_value("title"), "later");
    EXPECT_EQ(fields.count("Other"), 1u);
    EXPECT_EQ(fields.count(""), 0u);
}

TEST(EngineStartUp, FileTypeMatch) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    TempFolder folder;
    std::string text = folder.file("note.txt", "just some text\n");
    // This small file has no cross-reference table and no startxref and is to be recognised all
    // the same. The 1.4 in the log line matches its header.
    std::string pdf =
        folder.file("one.pdf", "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                               "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
                               "trailer<</Root 1 0 R>>\n%%EOF\n");
    EXPECT_FALSE(fileTypeMatchPDF(UFileSpecCore(ustring(text))));
    EXPECT_FALSE(fileTypeMatchPDF(UFileSpecCore(ustring(folder.path() + "/absent.pdf"))));
    EXPECT_TRUE(fileTypeMatchPDF(UFileSpecCore(ustring(pdf))));
    capture.restore();
    EXPECT_NE(log.str().find("PDF file version 1.4 recognize."), std::string::npos) << log.str();
}
