// Flattening into a new file that our library and qpdf read.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/APdfLibrary.h"
#include "render_fixtures.h"

#include <gtest/gtest.h>

using namespace APDFLAPI;
using adaptertest::Scratch;

namespace {
// The uncompressed objects of the file, as qpdf writes them.
std::string QdfText(const std::string& inPdf) {
    // The dash sends the result to standard output. Without object streams and compression,
    // dictionary entries are plain text that a string search can find.
    return RunChild({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", inPdf, "-"},
                    RenderLimits{})
        .output;
}
} // namespace

TEST(AdapterFlatten, TransparencyIsFlattenedIntoARewrite) {
    Scratch scratch;
    // Opaque blue covers x from 0 to 120 and half-transparent red covers 60 to 180, so they
    // overlap between 60 and 120 and there is real blending to flatten.
    scratch.write("tr.ps", "%!PS\n<< /PageSize [200 100] >> setpagedevice\n"
                           "0 0 1 setrgbcolor 0 0 120 100 rectfill\n0.5 .setfillconstantalpha\n"
                           "1 0 0 setrgbcolor 60 20 120 60 rectfill\nshowpage\n");
    const std::string input = scratch.file("tr.pdf");
    // Under SAFER, Ghostscript offers the PostScript transparency operators only with
    // ALLOWPSTRANSPARENCY; the alpha setting in the page depends on it.
    ASSERT_TRUE(
        RunChild({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dALLOWPSTRANSPARENCY",
                  "-sDEVICE=pdfwrite", "-sOutputFile=" + input, scratch.file("tr.ps")},
                 RenderLimits{})
            .ok());
    // Proves that the input carries the alpha value. Without this, the search after flattening
    // would also succeed on a file that never had any.
    ASSERT_NE(QdfText(input).find("/ca 0.5"), std::string::npos);
    const std::string output = scratch.file("flat.pdf");
    ASSERT_TRUE(APDFLENGINE::instance()->flattenTransparency(input.c_str(), "", output.c_str(), {},
                                                             {}, {}, 1200, 300));
    EXPECT_EQ(QdfText(output).find("/ca 0.5"), std::string::npos);
    EXPECT_TRUE(RunChild({"/usr/bin/qpdf", "--check", output}, RenderLimits{}).ok());
    EXPECT_EQ(apdfl::document(output.c_str(), "").pageCount(), 1);

    // A file without transparency is processed too; an unreadable one writes nothing.
    const std::string plain = scratch.pdf("plain", adaptertest::ProcessPages());
    EXPECT_TRUE(APDFLENGINE::instance()->flattenTransparency(
        plain.c_str(), "", scratch.file("plain-flat.pdf").c_str(), {}, {}, {}, 1200, 300));
    // Only the header line is valid; there are no objects, cross-reference table or trailer to
    // read.
    scratch.write("broken.pdf", "%PDF-1.4\nbroken\n");
    EXPECT_FALSE(APDFLENGINE::instance()->flattenTransparency(scratch.file("broken.pdf").c_str(),
                                                              "", scratch.file("x.pdf").c_str(), {},
                                                              {}, {}, 1200, 300));
    EXPECT_FALSE(UFileSpecCore(scratch.file("x.pdf").c_str()).exists());
}
