// Stream data a save encodes: the save lets each encoding go once written
// and the stream then reads it from the saved file, so a save holds one
// stream's encoding at a time; where the save did not finish, the data is
// encoded again to the same bytes.
#include "document_fixture.h"
#include "xref_fixture.h"

#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Named after the file: its helpers share a unity batch with other files'.
namespace save_encoding_test {
namespace {

using doctest::Fetch;
using doctest::Open;
using doctest::ReadFile;
using doctest::TempFolder;
using xreftest::PdfBuilder;

// A page whose content (object 4) and one more stream (object 5, reached
// from the page's resources) are plain text.
std::string TwoStreams() {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
             "/Resources << /XObject << /F 5 0 R >> >> >>");
    b.Obj(4, "<< /Length 8 >>\nstream\n0 0 m S \nendstream");
    b.Obj(5, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 4 >>\nstream\n1 w\n"
             "\nendstream");
    std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(0, 65535, 'f')}};
    for (int i = 1; i <= 5; ++i)
        lines.emplace_back(i, PdfBuilder::Line(b.mOffsets[i], 0, 'n'));
    b.StartXRef(b.Classic(lines, "<< /Size 6 /Root 1 0 R >>"));
    return b.mOut;
}

std::shared_ptr<LPdfPDFStream> StreamOf(const StPdfElement& inElement) {
    std::shared_ptr<LPdfPDFStream> stream;
    if (inElement.isStream())
        inElement.getStream()->GetStreamPtr(stream);
    return stream;
}

// New data, compressed with Flate when saved.
void Replace(LPdfPDFStream& ioStream, const std::string& inData) {
    ioStream.MakeFlate();
    ioStream.Open(LPdfPDFStream::kModeWrite | LPdfPDFStream::kModeReplace);
    int64_t length = int64_t(inData.size());
    ioStream.Write(inData.data(), length);
    ioStream.Open(LPdfPDFStream::kModeRead);
}

// A content of many repeated operators, which Flate shrinks.
std::string LongContent(const char* inOperator) {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += std::to_string(i) + " " + inOperator + "\n";
    return text;
}

TEST(SaveEncoding, EncodedDataIsReadFromTheSavedFile) {
    TempFolder dir;
    auto doc = Open(dir.Write("in.pdf", TwoStreams()));
    ASSERT_NE(doc, nullptr);
    const StPdfElement content = Fetch(*doc, 4);
    const StPdfElement form = Fetch(*doc, 5);
    auto contentStream = StreamOf(content);
    auto formStream = StreamOf(form);
    ASSERT_TRUE(contentStream && formStream);
    const std::string contentData = LongContent("w");
    const std::string formData = LongContent("J");
    Replace(*contentStream, contentData);
    Replace(*formStream, formData);

    for (int round = 0; round < 2; ++round) {
        const std::string out = dir.Path("out-" + std::to_string(round) + ".pdf");
        ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(out.c_str()))) << round;
        const std::string saved = ReadFile(out);
        for (const auto& [stream, data] :
             {std::make_pair(contentStream, contentData), std::make_pair(formStream, formData)}) {
            // Not held in memory: the bytes lie in the saved file, once.
            EXPECT_TRUE(stream->IsEncodedInFile()) << round;
            const std::string encoded = stream->GetEncodedBytes();
            ASSERT_LT(encoded.size(), data.size()) << round;
            const size_t at = saved.find(encoded);
            ASSERT_NE(at, std::string::npos) << round;
            EXPECT_EQ(saved.find(encoded, at + 1), std::string::npos) << round;
            EXPECT_EQ(stream->GetDecodedBytes(), data) << round;
        }
    }
    // The saved file reads back as written.
    auto reopened = Open(dir.Path("out-1.pdf"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(StreamOf(Fetch(*reopened, 4))->GetDecodedBytes(), contentData);
    EXPECT_EQ(StreamOf(Fetch(*reopened, 5))->GetDecodedBytes(), formData);
}

// The content stream of the two-stream file, opened.
class SaveEncodingOfContent : public ::testing::Test {
  protected:
    void SetUp() override {
        mDoc = Open(mDir.Write("in.pdf", TwoStreams()));
        ASSERT_NE(mDoc, nullptr);
        mStream = StreamOf(Fetch(*mDoc, 4));
        ASSERT_TRUE(mStream);
    }

    TempFolder mDir;
    std::shared_ptr<LPdfPDFDoc> mDoc;
    std::shared_ptr<LPdfPDFStream> mStream;
};

// Written but never rebased (a save that failed after the stream): the data
// is encoded again from the decoded data, to the same bytes.
TEST_F(SaveEncodingOfContent, AReleasedEncodingIsMadeAgainAlike) {
    const std::string data = LongContent("w");
    Replace(*mStream, data);
    std::ostringstream first;
    ASSERT_EQ(mStream->WriteData(first), 0);
    mStream->ReleaseWrittenEncoding();
    EXPECT_EQ(mStream->GetEncodedSize(), 0);
    std::ostringstream again;
    ASSERT_EQ(mStream->WriteData(again), 0);
    EXPECT_EQ(again.str(), first.str());
    EXPECT_EQ(mStream->GetDecodedBytes(), data);
}

// Data the stream did not encode itself is never let go: bytes read from
// the file and not changed stay as read.
TEST_F(SaveEncodingOfContent, DataReadFromTheFileIsKept) {
    std::ostringstream written;
    ASSERT_EQ(mStream->WriteData(written), 0);
    mStream->ReleaseWrittenEncoding();
    EXPECT_EQ(mStream->GetEncodedBytes(), "0 0 m S ");
}

} // namespace
} // namespace save_encoding_test
