// The library's failures and the throw gate.
#include "element_fixture.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "utils/string/StringTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace elemtest;

namespace {

void FailCheck() {
    PDF_ASSERT(1 + 1 == 3, "!( 1 + 1 == 3 )");
}

TEST(PdfThrowGate, FailedAssertionThrowsWithConditionText) {
    ASSERT_EQ(PdfLiveExceptionCount(), 0);
    try {
        FailCheck();
        FAIL() << "no exception";
    } catch (const LPdfException& e) {
        EXPECT_STREQ(e.what(), "!( 1 + 1 == 3 )");
        EXPECT_EQ(e.code(), PdfFourCC("pAsr"));
        EXPECT_EQ(e.severity(), 2);
        EXPECT_TRUE(e.key().empty());
        EXPECT_EQ(PdfLiveExceptionCount(), 1);
    }
    EXPECT_EQ(PdfLiveExceptionCount(), 0);
}

TEST(PdfThrowGate, HandlerMayRethrowOnceButNotTwice) {
    LogCapture log;
    bool secondThrown = false;
    bool thirdThrown = false;
    try {
        UPdfDebugging::ThrowFmtMsg("first");
    } catch (const LPdfException&) {
        StPdfRethrowAllowed allow;
        try {
            UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrGfx, "second");
        } catch (const LPdfException& second) {
            secondThrown = true;
            EXPECT_EQ(second.code(), kPdfErrGfx);
            EXPECT_EQ(PdfLiveExceptionCount(), 2);
            // Two alive: the third failure is only logged and its site goes on.
            EXPECT_FALSE(PDF_ASSERT(false, "third"));
            thirdThrown = false;
        }
    }
    EXPECT_TRUE(secondThrown);
    EXPECT_FALSE(thirdThrown);
    EXPECT_EQ(PdfLiveExceptionCount(), 0);
    const std::string text = log.Text();
    EXPECT_NE(text.find("[FAULT]"), std::string::npos) << text;
    EXPECT_NE(text.find("HandlerMayRethrowOnceButNotTwice"), std::string::npos) << text;
    EXPECT_NE(text.find("Throw not allowed"), std::string::npos) << text;
}

TEST(PdfThrowGate, CopyOfCaughtExceptionBlocksEvenWithRethrowFlag) {
    LogCapture log;
    try {
        UPdfDebugging::ThrowFmtMsg("first");
    } catch (const LPdfException& e) {
        StPdfRethrowAllowed allow;
        const LPdfException copy(e);
        EXPECT_EQ(PdfLiveExceptionCount(), 2);
        EXPECT_EQ(FailureText([] { UPdfDebugging::ThrowFmtMsg("blocked"); }), "(none)");
    }
    EXPECT_EQ(PdfLiveExceptionCount(), 0);
    EXPECT_NE(log.Text().find("UPdfDebugging::ThrowFmtMsg"), std::string::npos);
    // The flag is put back when the handler's scope ends.
    EXPECT_EQ(FailureText([] { UPdfDebugging::ThrowFmtMsg("again"); }), "again");
}

TEST(PdfThrowGate, RefusedScopeOnlyLogs) {
    LogCapture log;
    {
        StPdfThrowRefused refuse;
        EXPECT_FALSE(IsThrowAllowed());
        EXPECT_EQ(FailureText([] { FailCheck(); }), "(none)");
    }
    EXPECT_TRUE(IsThrowAllowed());
    EXPECT_NE(log.Text().find("FailCheck"), std::string::npos) << log.Text();
}

// A library failure in a destructor that runs while another exception unwinds
// the stack must not end the program.
struct FailsWhenDestroyed {
    ~FailsWhenDestroyed() { UPdfDebugging::ThrowFmtMsg("during unwinding"); }
};

TEST(PdfThrowGate, ForeignExceptionUnwindingRefusesThrows) {
    LogCapture log;
    EXPECT_THROW(
        {
            FailsWhenDestroyed guard;
            throw std::runtime_error("foreign");
        },
        std::runtime_error);
    EXPECT_NE(log.Text().find("Throw not allowed"), std::string::npos);
}

TEST(PdfThrowGate, StateIsPerThread) {
    try {
        UPdfDebugging::ThrowFmtMsg("alive on the main thread");
    } catch (const LPdfException&) {
        // While this thread's exception is alive, another thread still throws.
        std::string other;
        std::thread([&] { other = FailureText([] { FailCheck(); }); }).join();
        EXPECT_EQ(other, "!( 1 + 1 == 3 )");
    }

    // An exception made on a worker and destroyed here gives its count back
    // to the worker's state, not to this thread's.
    std::exception_ptr carried;
    int32_t workerCountAfter = -1;
    std::thread([&] {
        try {
            FailCheck();
        } catch (...) {
            carried = std::current_exception();
        }
        workerCountAfter = PdfLiveExceptionCount();
    }).join();
    EXPECT_GE(workerCountAfter, 1);
    EXPECT_EQ(PdfLiveExceptionCount(), 0);
    EXPECT_TRUE(IsThrowAllowed());
    carried = nullptr;
    EXPECT_EQ(PdfLiveExceptionCount(), 0);
}

TEST(PdfThrowGate, UserErrorCarriesKeyAndTableText) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("h7_strings_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream file(folder / "Folmarin.strings");
        file << "\"TSPDFErrMayNotBePDFFile\" = \"The file may not be a PDF file.\";\n";
    }
    set_string_table_file_lookup([folder](const ustring& name) {
        const auto path = folder / name.str();
        return std::filesystem::exists(path) ? ustring(path.string().c_str()) : ustring();
    });
    // The store keeps a table for the run: the real one is read again after
    // this test, so later tests see the library's own texts.
    struct RealTableAfter {
        std::filesystem::path folder;
        ~RealTableAfter() {
            set_string_table_file_lookup(nullptr);
            loadStringTable("Folmarin");
            std::filesystem::remove_all(folder);
        }
    } realTableAfter{folder};
    loadStringTable("Folmarin");

    int32_t code = 0;
    std::string key;
    try {
        PDF_USER_ERROR("TSPDFErrMayNotBePDFFile", kPdfErrAssert);
    } catch (const LPdfException& e) {
        key = e.key().str();
        code = e.code();
        EXPECT_STREQ(e.what(), "The file may not be a PDF file.");
    }
    EXPECT_EQ(key, "TSPDFErrMayNotBePDFFile");
    EXPECT_EQ(code, kPdfErrAssert);
}

TEST(PdfThrowGate, StatusFailureHasEmptyTextsAndTheStatusAsCode) {
    int32_t code = 0;
    EXPECT_EQ(FailureText([] { PDF_CHECK_STATUS(-1, "LPdfStream::WriteBlock"); }, &code), "");
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(PDF_CHECK_STATUS(0, "LPdfStream::WriteBlock"));
}

TEST(PdfThrowGate, QualifiedNamesOfSignatures) {
    const struct {
        const char* signature;
        const char* name;
    } cases[] = {
        {"bool LPdfContainer::GetDictAt(int64_t) const", "LPdfContainer::GetDictAt"},
        {"void UPdfDebugging::ThrowFmtMsg(const ustring&)", "UPdfDebugging::ThrowFmtMsg"},
        {"std::map<int, int> A::B::f(std::pair<int, int>)", "A::B::f"},
        {"T* TPdfElement<T>::operator->() const [with T = LPdfDict]", "TPdfElement<T>::operator->"},
        {"LPdfArray::~LPdfArray()", "LPdfArray::~LPdfArray"},
        {"LPdfContainer::GetIntAt", "LPdfContainer::GetIntAt"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(UPdfDebugging::QualifiedFunctionName(c.signature), c.name) << c.signature;
}

TEST(PdfThrowGate, FailuresAreShownToUsersAsSentences) {
    // The texts of checks inside the library (also carried inside the
    // message of a reader that wraps them) and empty status texts are for
    // the log: a user is shown a sentence from the string table instead.
    const ustring missing = ustring_load("TSPDFErrMissingObject", "Folmarin");
    const ustring unreadable = ustring_load("TSPDFErrUnreadableData", "Folmarin");
    ASSERT_NE(missing, "TSPDFErrMissingObject") << "the string table is not found";
    ASSERT_NE(unreadable, "TSPDFErrUnreadableData");
    const auto guarded = [](auto inBody) {
        PdfReadGuarded("Invalid Thing Dictionary (error: %1)", inBody);
    };
    const struct {
        const char* what;
        std::function<void()> fail;
        bool internal;
        ustring shown; // empty: the failure's own text
    } cases[] = {
        {"assertion", [] { PDF_ASSERT(false, "!( a == b )"); }, true, unreadable},
        {"null check", [] { PDF_ASSERT_NOT_NULL(nullptr, "( p ) == NULL"); }, true, missing},
        {"status", [] { PDF_CHECK_STATUS(-1, "LPdfStream::WriteBlock"); }, true, unreadable},
        {"assertion inside a reader",
         [&] { guarded([] { PDF_ASSERT_NOT_NULL(nullptr, "( p ) == NULL"); }); }, true, unreadable},
        {"message", [] { UPdfDebugging::ThrowFmtMsg("Can't setup JPX filter"); }, false, ""},
        {"message inside a reader",
         [&] { guarded([] { UPdfDebugging::ThrowFmtMsg("Invalid Rect Coord 3"); }); }, false, ""},
        {"user error", [] { PDF_USER_ERROR("TSPDFErrMayNotBePDFFile", kPdfErrAssert); }, false, ""},
    };
    for (const auto& c : cases) {
        try {
            c.fail();
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const LPdfException& e) {
            EXPECT_EQ(e.IsInternal(), c.internal) << c.what;
            EXPECT_EQ(UPdfDebugging::UserFailureText(e), c.shown.empty() ? e.text() : c.shown)
                << c.what;
            // Copies keep what kind of text they hold.
            const LPdfException copy(e);
            EXPECT_EQ(copy.IsInternal(), c.internal) << c.what;
        }
    }
    EXPECT_EQ(UPdfDebugging::UserFailureText(std::runtime_error("cannot open x.pdf")),
              "cannot open x.pdf");
}

} // namespace

// A document torn down after its thread's thread-local objects (held in a
// static at exit, or in another thread-local) still asks the gate.
TEST(PdfThrowGate, AnswersAfterTheThreadsOwnLocalsAreGone) {
    bool answered = false;
    std::thread([&answered] {
        struct Late {
            bool* mOut;
            ~Late() { *mOut = IsThrowAllowed(); }
        };
        // Made before the gate, so destroyed after it.
        thread_local Late late{nullptr};
        late.mOut = &answered;
        EXPECT_TRUE(IsThrowAllowed());
    }).join();
    EXPECT_TRUE(answered);
}
