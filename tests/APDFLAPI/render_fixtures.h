// What the adapter's render tests share: test documents made at test time
// (PostScript turned into PDF by Ghostscript, or PDF written directly) in a
// folder removed at the end of the test, stand-in renderers, and checks of
// what the renderer left running.
#pragma once

#include "../support/numbered_pdf.h"
#include "../support/process_watch.h"
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/RenderProcess.h"
#include "utils/file/UFileSpecCore.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace adaptertest {

// Puts Ghostscript and the default limits back for the renders after a test
// that changed them.
struct RestoreRenderer {
    ~RestoreRenderer() {
        APDFLAPI::SetRendererProgram("/usr/bin/gs");
        APDFLAPI::SetRenderLimits(APDFLAPI::RenderLimits{});
    }
};

class Scratch {
  public:
    Scratch() {
        char pattern[] = "/tmp/apdflapi-test-XXXXXX";
        if (mkdtemp(pattern))
            mFolder = pattern;
    }
    ~Scratch() {
        if (!mFolder.empty())
            std::system(("rm -rf '" + mFolder + "'").c_str());
    }
    std::string file(const std::string& inName) const { return mFolder + "/" + inName; }
    void write(const std::string& inName, const std::string& inText,
               bool inExecutable = false) const {
        std::ofstream(file(inName), std::ios::binary) << inText;
        if (inExecutable)
            std::system(("chmod +x '" + file(inName) + "'").c_str());
    }
    // The PDF of the PostScript text; empty when Ghostscript failed.
    std::string pdf(const std::string& inName, const std::string& inPostScript) const {
        write(inName + ".ps", inPostScript);
        const std::string out = file(inName + ".pdf");
        const auto result =
            APDFLAPI::RunChild({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                "-sDEVICE=pdfwrite", "-sOutputFile=" + out, file(inName + ".ps")},
                               APDFLAPI::RenderLimits{});
        return result.ok() ? out : std::string();
    }

  private:
    std::string mFolder;
};

// A 200 x 100 pt page: a 50 % cyan square on the left half; a spot colour
// "Spot Red" (alternate magenta) drawn over its right part and beyond,
// overprinting when inOverprint.
inline std::string SpotPage(bool inOverprint) {
    return std::string("%!PS\n<< /PageSize [200 100] >> setpagedevice\n"
                       "0.5 0 0 0 setcmykcolor 0 0 100 100 rectfill\n") +
           (inOverprint ? "true setoverprint\n" : "") +
           "[/Separation (Spot Red) /DeviceCMYK {0 exch 0 0}] setcolorspace 1 setcolor\n"
           "50 25 100 50 rectfill\nshowpage\n";
}

// A stand-in renderer: Ghostscript that spends inMilliseconds of wall time
// (and processor time) at the end of every page from inFromPage (0-based,
// counted in the pages it puts out), by PostScript code run after the
// options, before the commands on its input; it touches inStarted when it
// starts.
inline std::string SlowRenderer(int inMilliseconds, const std::string& inStarted,
                                int inFromPage = 0) {
    return "#!/bin/sh\ntouch '" + inStarted + "'\nexec /usr/bin/gs \"$@\" -c \"<< /EndPage { " +
           "dup 0 eq 2 index " + std::to_string(inFromPage) + " ge and { realtime " +
           std::to_string(inMilliseconds) +
           " add { dup realtime le { exit } if } loop pop } if 2 ne exch pop } >> "
           "setpagedevice\"\n";
}

// Whether a renderer started by this process runs: a process whose command
// line names a folder in this process's own temporary folder (tests run in
// parallel, each with its own).
inline bool RendererRuns() {
    UFileSpecCore temporary;
    if (!UFileSpecCore::temporary_folder(temporary))
        return false;
    const std::string folder = temporary.native_path() + "/";
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (dirent* entry = ::readdir(proc)) {
        // A process that ended since the listing reads as nothing.
        const std::string line = processwatch::ProcFile(entry->d_name, "cmdline");
        found = found || line.find(folder) != std::string::npos;
    }
    ::closedir(proc);
    return found;
}

// RendererRuns for a renderer just started: its command line shows once its
// exec has completed, which may be a moment after the start has returned.
// Polled, bounded at ten seconds.
inline bool RendererShowsUp() {
    for (int i = 0; i < 1000; ++i) {
        if (RendererRuns())
            return true;
        ::usleep(10000);
    }
    return false;
}

// The mean of an 8-bit one-channel image, 0 to 1.
inline double Mean(const APDFLAPI::Image& inImage) {
    double sum = 0;
    for (int32_t y = 0; y < inImage.height; ++y)
        for (int32_t x = 0; x < inImage.width; ++x)
            sum += inImage.row(y)[x];
    return sum / (255.0 * inImage.width * inImage.height);
}

// Two process-colour pages with known coverage.
inline std::string ProcessPages() {
    return "%!PS\n<< /PageSize [200 100] >> setpagedevice\n"
           "0.5 0 0 0 setcmykcolor 0 0 100 100 rectfill\nshowpage\n"
           "0 1 0 0.25 setcmykcolor 0 0 200 50 rectfill\n"
           "0 0 0 1 setcmykcolor 20 60 30 30 rectfill\n"
           "1 0 0 setrgbcolor 150 60 40 30 rectfill\nshowpage\n";
}

using testpdf::BuildPdf;

// Pages of the size, one per content stream, sharing the resources.
inline std::string Pages(const std::vector<std::string>& inContents,
                         const std::string& inResources = "",
                         const char* inMediaBox = "0 0 200 100") {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (const std::string& content : inContents) {
        const std::string page = std::to_string(objects.size() + 1);
        kids += page + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + std::string(inMediaBox) +
                          "] /Contents " + std::to_string(objects.size() + 2) +
                          " 0 R /Resources << " + inResources + " >> >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream");
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inContents.size()) + " >>";
    return BuildPdf(objects);
}

inline std::string OnePage(const std::string& inContent, const std::string& inResources = "",
                           const char* inMediaBox = "0 0 200 100") {
    return Pages({inContent}, inResources, inMediaBox);
}

inline std::string Stream(const std::string& inDict, const std::string& inData) {
    return testpdf::StreamObject(inDict, inData);
}

} // namespace adaptertest
