// The sample ad of a number of pages, made once by samples/make-sample-ad.sh
// into the benchmarks' cache folder and made again when the script changes.
#pragma once

#include "child_timing.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace benchchild {

// The file's path; empty when the script failed.
inline std::string SampleAdFile(const std::string& inSourceDir, int inPages) {
    namespace fs = std::filesystem;
    const std::string script = inSourceDir + "/samples/make-sample-ad.sh";
    const std::string folder = CacheFolder();
    const std::string out = folder + "/sample-ad-" + std::to_string(inPages) + "p.pdf";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (fs::exists(out, ec) && fs::last_write_time(out, ec) >= fs::last_write_time(script, ec))
        return out;
    std::printf("making %s (the PostScript draws every picture; this takes a while)\n",
                out.c_str());
    std::fflush(stdout);
    const Timing made = Run({script, "--pages", std::to_string(inPages), folder}, 1);
    return made.ok && fs::exists(out, ec) ? out : std::string();
}

} // namespace benchchild
