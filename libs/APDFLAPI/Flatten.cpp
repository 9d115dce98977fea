// Transparency flattening: Ghostscript's PDF writer at PDF 1.3 (which has no
// transparency, so every transparent area is flattened) on a temporary copy,
// in the limited child process; its result is opened and saved again by our
// own library, so the caller gets a full rewrite or nothing.
#include "APDFLAPI/APDFLAPI_priv.h"
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/RenderProcess.h"
#include "APDFLAPI/RendererScript.h"

#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"

#include <algorithm>

namespace APDFLAPI {

namespace {
constexpr int32_t kMinResolution = 72;
constexpr int32_t kMaxResolution = 2400;
} // namespace

bool APDFLAPI_priv::flattenTransparency(const UFileSpecCore& inFile, const ustring& inPassword,
                                        const UFileSpecCore& outFile,
                                        const UFileSpecCore& inRGBProfile,
                                        const UFileSpecCore& inCMYKProfile,
                                        const UFileSpecCore& inGrayProfile, int32_t,
                                        int32_t inGradientResolution) {
    TemporaryFolder folder;
    if (!folder.valid())
        return false;
    const UFileSpecCore copy = folder.child("input.pdf");
    const UFileSpecCore flat = folder.child("flat.pdf");
    {
        // The writer draws the pages it reads: a mended page tree goes to it
        // as saved, so that the flattened file has the pages the document
        // has. The document is let go before the writer runs.
        apdfl::document input(inFile, inPassword);
        if (!input.isOpen() || !input.writeForReader(inFile, copy))
            return false;
    }
    WorkingProfilesScope profiles(inRGBProfile, inCMYKProfile, inGrayProfile);
    // The writer rasterises flattened areas at one resolution: the
    // gradient and raster resolution (the line-art resolution would make
    // whole-page images of several hundred megabytes).
    const int32_t resolution = std::clamp(inGradientResolution, kMinResolution, kMaxResolution);
    std::vector<std::string> argv = {RendererProgram(),
                                     "-q",
                                     "-dSAFER",
                                     "-dNOPAUSE",
                                     "-sDEVICE=pdfwrite",
                                     "-dCompatibilityLevel=1.3",
                                     "-r" + std::string(tsu::NumberText(resolution).view())};
    for (const auto& [option, file] : {std::pair{"-sDefaultRGBProfile=", profiles.rgbFile()},
                                       std::pair{"-sDefaultCMYKProfile=", profiles.cmykFile()},
                                       std::pair{"-sDefaultGrayProfile=", profiles.grayFile()}}) {
        if (file.is_valid() && file.is_file()) {
            argv.push_back("--permit-file-read=" + file.native_path());
            argv.push_back(option + file.native_path());
        }
    }
    argv.push_back("--permit-file-read=" + folder.path().native_path() + "/");
    argv.push_back("-sOutputFile=" + flat.native_path());
    argv.push_back(kCommandInput);
    // The password goes through the renderer's input, never its command line.
    const std::string commands =
        OpenDocumentCommand(copy.native_path(),
                            std::string_view(inPassword.c_str(), inPassword.size())) +
        DrawAllPagesCommand();
    const ChildResult result =
        RunChild(argv, GetRenderLimits(), commands, folder.path().native_path());
    if (!result.ok()) {
        TS_LOG_ERROR("flattenTransparency").put_std_string(result.describe());
        return false;
    }
    apdfl::document output(flat, "");
    return output.isOpen() && output.save(outFile);
}

} // namespace APDFLAPI
