// The PostScript and EPS normaliser seen by the normalisation job:
// AJobNormalizer is made for one job with the plug-in session, the PDF to
// write and the effective profile, reports progress as (done, 1000) and
// answers Normalize with 0 for success, -1 when the converter cannot be
// started or gives no result, and -2 when it does not finish in time. A
// cancel of the calling thread (the thread library's interruption) stops
// the converter and passes through. After a failed conversion failureReason
// holds the converter's own reason (normaliser/ConverterReason.h), when it
// gave one.
//
// The converter here is Ghostscript's PDF writer, run as a child process
// from an argument vector (never a shell) under a time limit. Tests put a
// scripted normaliser in its place with setJobNormalizerFactory.
#pragma once

#include "app/PluginData.h"
#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"

#include <boost/signals2/signal.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AJobNormalizer {
  public:
    virtual ~AJobNormalizer();
    virtual int Normalize() = 0;

    // Why the last Normalize made no PDF, in the converter's words (bounded
    // text), or what its program did when it could no longer take or
    // answer the request; empty when it succeeded or no reason is known.
    const std::string& failureReason() const { return mFailureReason; }

    boost::signals2::signal<void(int, int)> progress;

  protected:
    std::string mFailureReason;
};

using JobNormalizerFactory = std::function<std::unique_ptr<AJobNormalizer>(
    const PluginData&, const UFileSpecCore& outputPath, const WEffectiveProfileT&)>;

// The normaliser for one job: the test factory's when one is set, else the
// default factory's (the program registers its normaliser driver), else
// Ghostscript's.
std::unique_ptr<AJobNormalizer> createJobNormalizer(const PluginData& settings,
                                                    const UFileSpecCore& outputPath,
                                                    const WEffectiveProfileT& profile);
// Tests only: an empty factory restores the default.
void setJobNormalizerFactory(JobNormalizerFactory factory);
void setDefaultJobNormalizerFactory(JobNormalizerFactory factory);

// Converts the exported file (page 1) and, for an export of more pages, the
// files beside it named like it followed by "#" and the page ordinal, into
// one PDF.
class GhostscriptNormalizer : public AJobNormalizer {
  public:
    GhostscriptNormalizer(const PluginData& settings, const UFileSpecCore& outputPath);
    int Normalize() override;

    // The child's argument vector.
    std::vector<std::string> arguments() const;

    // Process-wide: the Ghostscript program (default /usr/bin/gs) and the
    // time one conversion may take (default 10 minutes).
    static void setProgram(const std::string& path);
    static void setTimeLimit(std::chrono::milliseconds limit);

  private:
    std::vector<std::string> m_inputs;
    UFileSpecCore m_output;
};
