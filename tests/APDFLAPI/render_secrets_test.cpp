// What the renderer child gets of ours: the document password through its
// input, never on its command line (where every local user can read it while
// it runs), and no descriptor but its standard three.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/RenderProcess.h"
#include "render_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace APDFLAPI;
using adaptertest::Scratch;

TEST(AdapterRenderSecrets, PasswordNeverOnTheCommandLine) {
    adaptertest::RestoreRenderer restore;
    Scratch scratch;
    const std::string plain = scratch.pdf("pages", adaptertest::ProcessPages());
    ASSERT_FALSE(plain.empty());
    // Blanks, quotes and parentheses: nothing of it may need escaping.
    const std::string password = "Se cret\"7(x";
    const std::string locked = scratch.file("locked.pdf");
    ASSERT_TRUE(RunChild({"/usr/bin/qpdf", "--encrypt", password, "owner", "128", "--use-aes=y",
                          "--", plain, locked},
                         RenderLimits{})
                    .ok());
    // A stand-in that notes its command line and runs Ghostscript.
    const std::string log = scratch.file("arguments");
    scratch.write("note.sh",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\nexec /usr/bin/gs \"$@\"\n",
                  true);
    SetRendererProgram(scratch.file("note.sh"));
    ClearSeparationCache();

    APDFLENGINE* engine = APDFLENGINE::instance();
    PageBoxRecord box;
    RGBImagePtr image;
    engine->renderPageRGB(locked.c_str(), password.c_str(), 1, RenderSize{36, -1.0}, {}, {}, {}, {},
                          RenderPlain, box, image, {});
    EXPECT_TRUE(image) << "page render";
    Separations plates;
    const RenderStatus status = engine->renderSeparations(
        locked.c_str(), password.c_str(), 1, RenderSize{36, -1.0}, {}, {}, {}, box, plates, {});
    EXPECT_TRUE(status.drawn()) << status.reason;
    EXPECT_TRUE(plates.count("Magenta"));
    EXPECT_TRUE(engine->flattenTransparency(locked.c_str(), password.c_str(),
                                            scratch.file("flat.pdf").c_str(), {}, {}, {}, 300, 300))
        << "flattening";
    ClearSeparationCache();

    std::ifstream in(log);
    const std::string arguments((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    EXPECT_NE(arguments.find("-sDEVICE=png16m"), std::string::npos);
    EXPECT_NE(arguments.find("-sDEVICE=psdcmyk"), std::string::npos);
    EXPECT_NE(arguments.find("-sDEVICE=pdfwrite"), std::string::npos);
    EXPECT_EQ(arguments.find("cret"), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find("Password"), std::string::npos) << arguments;
}

TEST(AdapterRenderSecrets, ChildKeepsOnlyItsStandardDescriptors) {
    // Descriptors opened without close-on-exec, as a library might.
    const int leaked[] = {::open("/dev/null", O_RDONLY), ::open("/dev/null", O_WRONLY)};
    ASSERT_GE(leaked[0], 0);
    ASSERT_GE(leaked[1], 0);
    const ChildResult result = RunChild({"/bin/ls", "/proc/self/fd"}, RenderLimits{});
    for (int fd : leaked)
        ::close(fd);
    ASSERT_TRUE(result.ok()) << result.describe();
    // Standard input, output and error, and the folder ls reads.
    std::istringstream listing(result.output);
    std::vector<int> open;
    for (int fd; listing >> fd;)
        open.push_back(fd);
    EXPECT_EQ(open, (std::vector<int>{0, 1, 2, 3})) << result.output;
}
