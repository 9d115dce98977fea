// The PDF renderer over the real adapter: a page as Ghostscript draws it
// with overprint simulated, and the plates Ghostscript's separation device
// names.
#include "../APDFLAPI/render_fixtures.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/RenderPriority.h"
#include "pdfInspector/APDFLRenderer.h"
#include "render_test_support.h"
#include "run_program.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

namespace adapter_render_test {

const std::string kPatches = std::string(TS_PREVIEW_FIXTURES) + "/patches.pdf";

bool waitForFile(const std::string& inPath) {
    for (int i = 0; i < 6000; ++i) {
        if (std::ifstream(inPath))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace adapter_render_test

using namespace adapter_render_test;

TEST(AdapterPreview, APageMatchesGhostscriptWithOverprintSimulated) {
    ASSERT_TRUE(QFile::exists(QString::fromStdString(kPatches))) << "fixture missing";
    QTemporaryDir folder;
    const std::string reference = folder.filePath("reference.png").toStdString();
    const auto result = pdfroundtrip::RunProgram(
        {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r144", "-sDEVICE=png16m",
         "-dOverprint=/simulate", "-sOutputFile=" + reference, kPatches});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const QImage expected =
        QImage(QString::fromStdString(reference)).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(expected.isNull());

    APDFLRenderer renderer(UFileSpecCore(kPatches.c_str()), ustring());
    inspectortest::Recorder recorder;
    recorder.connect(renderer);
    renderer.queueRGB(0, {}, {}, {}, {}, 144, 1);
    ASSERT_TRUE(recorder.waitFor(1));
    APDFLRenderer::shutdownWorker();
    const auto got = recorder.signalsSoFar();
    const QImage image = got[0].picture;
    ASSERT_FALSE(image.isNull());
    EXPECT_NEAR(image.width(), expected.width(), 1);
    EXPECT_NEAR(image.height(), expected.height(), 1);
    // The page rectangle is the media box, A5 landscape.
    EXPECT_NEAR(got[0].width, 595, 1);
    EXPECT_NEAR(got[0].height, 420, 1);

    const int width = std::min(image.width(), expected.width());
    const int height = std::min(image.height(), expected.height());
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        const uchar* a = image.constScanLine(y);
        const uchar* b = expected.constScanLine(y);
        for (int x = 0; x < 3 * width; ++x)
            sum += std::abs(int(a[x]) - int(b[x]));
    }
    EXPECT_LE(sum / (3.0 * width * height), 2.0);
    // Overprint simulated: where yellow overprints cyan the page is green.
    const QColor green = image.pixelColor(int(500 * 2), image.height() - int(300 * 2));
    EXPECT_LT(green.red(), 80);
    EXPECT_GT(green.green(), 120);
    EXPECT_LT(green.blue(), 120);
}

TEST(AdapterPreview, PlatesAreNamedAsGhostscriptsSeparationDeviceNamesThem) {
    ASSERT_TRUE(QFile::exists(QString::fromStdString(kPatches))) << "fixture missing";
    QTemporaryDir folder;
    const auto result = pdfroundtrip::RunProgram(
        {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r36", "-sDEVICE=tiffsep",
         "-sOutputFile=" + folder.filePath("p.tif").toStdString(), kPatches});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::set<std::string> expected;
    for (const QString& name : QDir(folder.path()).entryList({"p(*).tif"}))
        expected.insert(name.mid(2, name.size() - 7).toStdString());
    ASSERT_EQ(expected.size(), 5u);

    APDFLRenderer renderer(UFileSpecCore(kPatches.c_str()), ustring());
    APDFLAPI::Separations plates;
    renderer.renderSeparations(0, false, {}, {}, {}, 36, plates);
    std::set<std::string> names;
    for (const auto& [name, plate] : plates)
        names.insert(name.c_str());
    EXPECT_EQ(names, expected);
}

// A render under way ends when its renderer goes or the worker is shut
// down: the renderer program is killed (it would run for ten minutes), no
// result is signalled, and the interrupted render is not kept as a failure.
TEST(AdapterPreview, DeletionAndShutdownEndTheRenderUnderWay) {
    ASSERT_TRUE(QFile::exists(QString::fromStdString(kPatches))) << "fixture missing";
    adaptertest::RestoreRenderer restore;
    adaptertest::Scratch scratch;
    const std::string started = scratch.file("started");
    scratch.write("slow.sh", adaptertest::SlowRenderer(600000, started), true);
    APDFLAPI::SetRendererProgram(scratch.file("slow.sh"));
    APDFLAPI::ClearSeparationCache();
    for (const bool deleteRenderer : {true, false}) {
        SCOPED_TRACE(deleteRenderer ? "renderer deleted" : "worker shut down");
        std::remove(started.c_str());
        inspectortest::Recorder recorder;
        auto renderer = std::make_unique<APDFLRenderer>(UFileSpecCore(kPatches.c_str()), ustring());
        recorder.connect(*renderer);
        renderer->queueRGB(0, {}, {}, {}, {}, 144, 1);
        ASSERT_TRUE(waitForFile(started)) << "the renderer never started";
        if (deleteRenderer)
            renderer.reset();
        // Joins the worker: returns once the render has ended.
        APDFLRenderer::shutdownWorker();
        EXPECT_FALSE(adaptertest::RendererRuns()) << "the renderer still runs";
        EXPECT_TRUE(recorder.signalsSoFar().empty());
        if (renderer)
            EXPECT_FALSE(renderer->isCached(RenderKey{0, 144, {}, {}, {}, {}, 1, 0}));
    }
}

// The preview gives way to a document's render: a render under way when a
// check asks for the lock is stopped, drawn again once the check's render
// is done, and signalled once, with the page; a preview asked for while it
// was under way goes first.
TEST(AdapterPreview, ARenderStoppedForADocumentRenderIsDrawnAgain) {
    ASSERT_TRUE(QFile::exists(QString::fromStdString(kPatches))) << "fixture missing";
    adaptertest::RestoreRenderer restore;
    adaptertest::Scratch scratch;
    const std::string runs = scratch.file("runs");
    const std::string first = scratch.file("first");
    // The first run waits (for ten minutes, unless stopped); every later one
    // draws at once. Each notes its resolution.
    scratch.write("gs.sh",
                  "#!/bin/sh\nfor a; do case \"$a\" in -r*) echo \"$a\" >> '" + runs +
                      "';; esac; done\nif [ ! -e '" + first + "' ]; then touch '" + first +
                      "'; sleep 600; fi\nexec /usr/bin/gs \"$@\"\n",
                  true);
    APDFLAPI::SetRendererProgram(scratch.file("gs.sh"));
    APDFLAPI::ClearSeparationCache();

    inspectortest::Recorder recorder;
    APDFLRenderer renderer(UFileSpecCore(kPatches.c_str()), ustring());
    recorder.connect(renderer);
    renderer.queueRGB(0, {}, {}, {}, {}, 144, 1);
    ASSERT_TRUE(waitForFile(first)) << "the renderer never started";
    renderer.queueRGB(0, {}, {}, {}, {}, 36, 1);
    {
        // A document render: it gets the lock once the preview let it go.
        const APDFLAPI::WorkingProfileHold hold;
    }
    ASSERT_TRUE(recorder.waitFor(2));
    APDFLRenderer::shutdownWorker();
    const auto got = recorder.signalsSoFar();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].image && got[1].image);
    // The page asked for later first, then the one stopped, each once.
    EXPECT_LT(got[0].picture.width(), got[1].picture.width());
    std::ifstream in(runs);
    const std::string resolutions((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    EXPECT_EQ(resolutions, "-r144.0000\n-r36.0000\n-r144.0000\n");
    EXPECT_FALSE(adaptertest::RendererRuns());
}
