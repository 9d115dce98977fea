// Which displays get web views drawn in software.
#include "widgets/WebRendering.h"

#include <gtest/gtest.h>

namespace {

// Decides from the OpenGL renderer's name, and from an optional switch, whether web views are
// drawn in software. The first test checks the recognition of names alone, the second how the
// switch overrides it. An empty name is no software rasteriser in the first, yet leads to software
// drawing in the second.
TEST(WebRendering, SoftwareRasterisersAreKnownByTheirWholeName) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Mesa/X.org (llvmpipe)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI Intel(R) HD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        // "swr" inside another word is no rasteriser's name.
        {"SWRX Accelerator", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webrendering::isSoftwareRasteriser(QString::fromLatin1(c.renderer)), c.software)
            << c.renderer;
}

TEST(WebRendering, TheSwitchDecidesElseTheRenderer) {
    const struct {
        const char* renderer;
        // Null means that the switch is not set, and an empty string counts the same: the GeForce
        // row with "" still follows its renderer. "0" turns software drawing off even for
        // llvmpipe, and "1" turns it on even for the GeForce.
        const char* choice;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, true},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", nullptr, false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "", false},
        // No context could be made: OpenGL would not draw either.
        {"", nullptr, true},
        {"llvmpipe", "0", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webrendering::drawInSoftware(QString::fromLatin1(c.renderer), c.choice),
                  c.software)
            << c.renderer << " / " << (c.choice ? c.choice : "(unset)");
}

} // namespace
