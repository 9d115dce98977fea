// The renderer's child process: Ghostscript run from an argument vector
// (never a shell) with a time limit and an address-space limit, and the
// temporary folder each render works in, removed on every path.
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace APDFLAPI {

struct RenderLimits {
    std::chrono::milliseconds time{std::chrono::seconds(120)};
    uint64_t memoryBytes = uint64_t(3) << 30;
};

// Process-wide settings: the Ghostscript program and the limits of every
// render child (tests lower them, or put a stand-in program in place).
void SetRendererProgram(const std::string& inPath);
std::string RendererProgram();
void SetRenderLimits(const RenderLimits& inLimits);
RenderLimits GetRenderLimits();

struct ChildResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    int signal = 0;
    // Standard output and error, cut at 16 KiB.
    std::string output;
    bool ok() const { return started && !timedOut && signal == 0 && exitCode == 0; }
    // "renderer crashed (signal 11)", "renderer timed out", ...
    std::string describe() const;
};

// Runs inArgv[0] (an absolute path) with the arguments, standard input from
// /dev/null, under the limits.
ChildResult RunChild(const std::vector<std::string>& inArgv, const RenderLimits& inLimits);

// A fresh folder inside the process's temporary folder, removed with
// everything in it when the object goes.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    bool valid() const { return mFolder.is_valid(); }
    const UFileSpecCore& path() const { return mFolder; }
    UFileSpecCore child(const char* inName) const;

  private:
    UFileSpecCore mFolder;
};

} // namespace APDFLAPI
