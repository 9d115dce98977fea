// The check-comment block of the information dictionary and its history.
#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"
#include "Metadata/LPdfMVInfo.h"
#include "log_sink_guard.h"

#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"

#include <gtest/gtest.h>

namespace {

// A one-page file whose trailer names an information dictionary (object 4)
// with the given entries; inMore are objects 5 onwards.
std::string FileWithInfo(const std::string& inInfo, const std::vector<std::string>& inMore = {}) {
    // Objects are numbered by their place in this list, starting at 1, so the information
    // dictionary is object 4 and the first of inMore is object 5.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>", "<< " + inInfo + " >>"};
    objects.insert(objects.end(), inMore.begin(), inMore.end());
    std::string pdf = testpdf::BuildPdf(objects);
    // If the text were not found, insert would throw instead of returning a file without the
    // dictionary.
    const size_t trailer = pdf.find("/Root 1 0 R");
    pdf.insert(trailer, "/Info 4 0 R ");
    // The cross-reference offset stays right: the insertion is after it.
    return pdf;
}

// Keeps the folder, the document and the dictionary handle together. Members are destroyed in
// reverse order, so the handle goes before its document and the document before the folder.
struct OpenInfo {
    // EXPECT is used because ASSERT returns from its function, which GoogleTest does not support
    // in a constructor.
    explicit OpenInfo(const std::string& inPdf) {
        doc = doctest::Open(folder.Write("in.pdf", inPdf));
        EXPECT_TRUE(doc);
        StPdfElement info;
        EXPECT_TRUE(doc->FetchCreateInfoDict(info));
        dict = info.getDict();
    }
    // Saves, opens the saved file and points dict at its information dictionary. An LPdfMVInfo
    // built on the old document must be gone before the call, since it was given a raw pointer to
    // that document.
    void Reopen() {
        ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(folder.Path("out.pdf").c_str())));
        dict = TPdfElement<LPdfDict>(); // the handle pins an object of the old document
        doc.reset();
        doc = doctest::Open(folder.Path("out.pdf"));
        ASSERT_TRUE(doc);
        StPdfElement info;
        ASSERT_TRUE(doc->FetchCreateInfoDict(info));
        dict = info.getDict();
        // Replaces the earlier in.pdf and frees the name out.pdf, so that the next call saves to a
        // new file again.
        std::filesystem::rename(folder.Path("out.pdf"), folder.Path("in.pdf"));
    }
    doctest::TempFolder folder;
    std::shared_ptr<LPdfPDFDoc> doc;
    TPdfElement<LPdfDict> dict;
};

std::vector<std::string> Texts(const std::vector<ustring>& inLines) {
    std::vector<std::string> texts;
    for (const ustring& line : inLines)
        texts.push_back(line.str());
    return texts;
}

TEST(MVInfo, CurrentLinesInNumberOrder) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    // The keys are out of order on purpose; lines are sorted by number, so 10 follows 3, and the
    // key without a number comes first. 1 and 01 are the same number and give one line, here from
    // the later entry. The reference in key 3 is followed to its string. Key 4 holds a number and
    // the huge one does not fit, so both are left out and logged.
    OpenInfo file(FileWithInfo("/MRVLcomment2 (two) /MRVLcomment10 (ten) /MRVLcomment1 (one) "
                               "/MRVLcomment01 (zero-one) /MRVLcomment (none) "
                               "/MRVLcomment99999999999 (huge) /MRVLcomment3 5 0 R "
                               "/MRVLcomment4 42 /MRVLPreviousComments []",
                               {"(indirect)"}));
    LPdfMVInfo info(file.doc.get(), file.dict);
    EXPECT_EQ(Texts(info.mCurrentComments),
              (std::vector<std::string>{"none", "zero-one", "two", "indirect", "ten"}));
    EXPECT_NE(log.str().find("not a string"), std::string::npos);
    EXPECT_NE(log.str().find("out of range"), std::string::npos);
}

TEST(MVInfo, EncodingOfABlock) {
    // An encoding line outranks the version, and the first such line counts. Without one, the
    // version and platform decide: 4.2 gives the code page of its platform, 5.1.0 does so for Mac
    // alone, and 5.2.0 is UTF-8 on Mac too. An unknown encoding name gives UTF-8, as does a line
    // that names both MAC and UTF8.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"%ZVNBeginComments: 2 4.2/Mac 7"}, "MACROMAN"},
        {{"%ZVNBeginComments: 2 4.2/Win 7"}, "WINDOWS-1252"},
        {{"%ZVNBeginComments: 2 5.1.0/Mac 7"}, "MACROMAN"},
        {{"%ZVNBeginComments: 2 5.1.0/Win 7"}, "UTF8"},
        {{"%ZVNBeginComments: 2 5.0.2/Win 7"}, "UTF8"},
        {{"%ZVNBeginComments: 2 5.2.0/Mac 7"}, "UTF8"},
        {{"%ZVNBeginComments: 2 1.0.0.0/Linux 7"}, "UTF8"}, // ours: no code page
        {{"%ZVNBeginComments: 2 5.2.0/Win", "%ZVNCommentEncoding: MacRoman"}, "MACROMAN"},
        {{"%ZVNCommentEncoding: latin1"}, "UTF8"},
        {{"%ZVNCommentEncoding: MAC and UTF8"}, "UTF8"},
        {{"%ZVNCommentEncoding: CP1252", "%ZVNCommentEncoding: UTF8"}, "WINDOWS-1252"},
    };
    for (const auto& [lines, encoding] : cases)
        EXPECT_EQ(LPdfMVInfo::DetectCommentEncoding(lines), encoding) << lines[0];
}

TEST(MVInfo, CodePageBlocksAndIllFormedUtf8BecomeUtf8) {
    const std::vector<ustring> mac = LPdfMVInfo::ConvertCommentLines(
        {"%ZVNBeginComments: 2 4.2/Mac 7", "%ZVNCommentEncoding: MacRoman",
         "%ZVNJOperator: Ren\x8E"});
    // Still three lines: the old encoding line is replaced by the UTF-8 one, not joined by a
    // second.
    ASSERT_EQ(mac.size(), 3u);
    EXPECT_EQ(mac[1].str(), LPdfMVInfo::kEncodingLine);
    EXPECT_EQ(mac[2].str(), "%ZVNJOperator: Rene\xCC\x81"); // decomposed é
    // The lengths are given because a plain literal would end at the zero byte. A lead byte
    // without its second byte becomes U+FFFD, and a line is cut at a zero byte.
    const std::vector<ustring> broken =
        LPdfMVInfo::ConvertCommentLines({std::string("caf\xC3", 4), std::string("a\0b", 3)});
    EXPECT_EQ(broken[0].str(), "caf\xEF\xBF\xBD");
    EXPECT_EQ(broken[1].str(), "a");
}

TEST(MVInfo, SavesMoveTheBlockIntoTheHistory) {
    OpenInfo file(FileWithInfo("/Title (ad)"));
    const std::vector<ustring> first = {"%ZVNBeginComments: 2 1.0.0.0/Linux 7",
                                        "%ZVNJOperator: Ren\xC3\xA9", "%ZVNEndComments:"};
    {
        // The inner scope ends this object before Reopen resets the document it was built on.
        LPdfMVInfo info(file.doc.get(), file.dict);
        info.SetComments(first);
        info.SaveComments();
    }
    file.Reopen();
    // The file had no block before the first save, so there was nothing to move into the history.
    EXPECT_FALSE(file.dict->HasKey("MRVLPreviousComments"));
    {
        LPdfMVInfo info(file.doc.get(), file.dict);
        // Four lines come back for the three that were set: saving puts the encoding line after
        // the header.
        EXPECT_EQ(Texts(info.mCurrentComments),
                  (std::vector<std::string>{"%ZVNBeginComments: 2 1.0.0.0/Linux 7",
                                            LPdfMVInfo::kEncodingLine, "%ZVNJOperator: Ren\xC3\xA9",
                                            "%ZVNEndComments:"}));
        info.SetComments({"%ZVNBeginComments: 2 1.0.0.1/Linux 7", "%ZVNEndComments:"});
        info.SaveComments();
    }
    file.Reopen();
    LPdfMVInfo info(file.doc.get(), file.dict);
    ASSERT_EQ(info.mPreviousComments.size(), 1u);
    // Index 2 is the operator line, because the encoding line took index 1 when the block was
    // saved.
    EXPECT_EQ(info.mPreviousComments[0][2].str(), "%ZVNJOperator: Ren\xC3\xA9"); // é kept
    EXPECT_EQ(info.mCurrentComments[0].str(), "%ZVNBeginComments: 2 1.0.0.1/Linux 7");

    // An empty block still moves the current one away and clears the keys.
    info.SetComments({});
    info.SaveComments();
    // SaveComments also brings the object's own lists up to date, so they can be checked without
    // reopening.
    EXPECT_TRUE(info.mCurrentComments.empty());
    EXPECT_EQ(info.mPreviousComments.size(), 2u);
    EXPECT_FALSE(file.dict->HasKey("MRVLcomment1"));
    EXPECT_TRUE(file.dict->HasKey("Title"));
}

TEST(MVInfo, HistoryKeepsTheNewestBlocks) {
    // The array names objects 6, 7 and 5 in that order: a string, an array without strings, and
    // one with a single string. Items of another type inside a block, such as 3 and /N, are
    // skipped.
    OpenInfo file(FileWithInfo("/MRVLPreviousComments [6 0 R 7 0 R 5 0 R]",
                               {"[(old) 3 /N]", "(not an array)", "[1 2]"}));
    LPdfMVInfo info(file.doc.get(), file.dict);
    ASSERT_EQ(info.mPreviousComments.size(), 2u);   // the string item is skipped
    EXPECT_TRUE(info.mPreviousComments[0].empty()); // an array without strings
    EXPECT_EQ(Texts(info.mPreviousComments[1]), std::vector<std::string>{"old"});
    // A save moves the block of the run before into the history. After run 24 that block is 23,
    // and 24 is still the current one.
    for (int run = 0; run < 25; ++run) {
        info.SetComments(
            {ustring(std::string_view("%ZVNBeginComments: 2 " + std::to_string(run)))});
        info.SaveComments();
    }
    ASSERT_EQ(info.mPreviousComments.size(), LPdfMVInfo::kHistoryLimit);
    EXPECT_EQ(info.mPreviousComments.back()[0].str(), "%ZVNBeginComments: 2 23");
    TPdfElement<LPdfArray> history;
    // The array in the dictionary must be cut to the limit too, not just the list in memory.
    ASSERT_TRUE(file.dict->FetchArrayWithKey("MRVLPreviousComments", history));
    EXPECT_EQ(history->GetCount(), int64_t(LPdfMVInfo::kHistoryLimit));
}

TEST(MVInfo, ReadingKeepsTheNewestBlocksWithinTheBudget) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    // Object 5 is one old block listed 50 times before two newer ones
    // (objects 6 and 7); object 8 is a string of 300 KB that 100 numbered
    // keys all name.
    std::string history;
    for (int i = 0; i < 50; ++i)
        history += "5 0 R ";
    // The 100 keys name one string, yet each reading of it counts: 100 * 300 KB is about 30 MB
    // from a small file. That is more than the budget allows, so some lines have to be left out.
    std::string keys;
    for (int i = 1; i <= 100; ++i)
        keys += "/MRVLcomment" + std::to_string(i) + " 8 0 R ";
    const std::string big(300 * 1024, 'b');
    OpenInfo file(FileWithInfo("/MRVLPreviousComments [" + history + "6 0 R 7 0 R] " + keys,
                               {"[(old)]", "[(six)]", "[(seven)]", "(" + big + ")"}));
    LPdfMVInfo info(file.doc.get(), file.dict);
    // The history has 52 entries and is cut from the front, so "six" and "seven" stay at the end
    // with repeats of "old" before them.
    ASSERT_EQ(info.mPreviousComments.size(), LPdfMVInfo::kHistoryLimit);
    EXPECT_EQ(Texts(info.mPreviousComments.front()), std::vector<std::string>{"old"});
    EXPECT_EQ(Texts(info.mPreviousComments[LPdfMVInfo::kHistoryLimit - 2]),
              std::vector<std::string>{"six"});
    EXPECT_EQ(Texts(info.mPreviousComments.back()), std::vector<std::string>{"seven"});
    size_t bytes = 0;
    for (const ustring& line : info.mCurrentComments) {
        // A line is taken whole or not at all; the budget does not shorten it.
        EXPECT_EQ(line.view().size(), big.size());
        bytes += line.view().size();
    }
    EXPECT_FALSE(info.mCurrentComments.empty());
    EXPECT_LE(bytes, LPdfMVInfo::kReadBudgetBytes);
    EXPECT_NE(log.str().find("left out"), std::string::npos);
}

TEST(MVInfo, SavingRemovesTheCommentKeysAmongOthers) {
    // Comment keys between other keys, beyond the size where the dictionary
    // keeps a key index.
    std::string entries;
    // Comment keys and K keys alternate, so removing one shifts the positions of those that
    // follow. A loop that steps over the next key after a removal would show up here.
    for (int i = 1; i <= 40; ++i)
        entries += "/MRVLcomment" + std::to_string(i) + " (c" + std::to_string(i) + ") /K" +
                   std::to_string(i) + " " + std::to_string(i) + " ";
    OpenInfo file(FileWithInfo(entries));
    LPdfMVInfo info(file.doc.get(), file.dict);
    ASSERT_EQ(info.mCurrentComments.size(), 40u);
    info.SetComments({"%ZVNBeginComments: 2 1.0.0.1/Linux 7", "%ZVNEndComments:"});
    info.SaveComments();
    std::vector<std::string> keys;
    for (int64_t i = 0; i < file.dict->GetCount(); ++i)
        keys.push_back(file.dict->KeyAt(i).str());
    std::vector<std::string> expected;
    for (int i = 1; i <= 40; ++i)
        expected.push_back("K" + std::to_string(i));
    // The K keys keep their order and the new keys follow them. Two lines were set and the
    // encoding line makes three, hence three numbered keys.
    expected.insert(expected.end(),
                    {"MRVLPreviousComments", "MRVLcomment1", "MRVLcomment2", "MRVLcomment3"});
    EXPECT_EQ(keys, expected);
    // Looks the last K key up by name, which goes wrong if an index still holds positions from
    // before the removals.
    int32_t value = 0;
    EXPECT_TRUE(file.dict->FetchIntWithKey("K40", value));
    EXPECT_EQ(value, 40);
    EXPECT_FALSE(file.dict->HasKey("MRVLcomment4"));
    std::string text;
    EXPECT_TRUE(file.dict->FetchStringWithKey("MRVLcomment2", text));
    EXPECT_EQ(text, LPdfMVInfo::kEncodingLine);
}

} // namespace
