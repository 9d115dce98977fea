/*
 * Turns an exported print file into a PDF by running Ghostscript as a child process, unless a
 * factory supplies another converter. The constructor works out the input names, arguments builds
 * the command line from them, and Normalize runs it and turns the outcome into a return code.
 * Program path, time limit and factories are process-wide and shared under one mutex.
 */
#include "app/JobNormalizer.h"

#include "APDFLAPI/RenderProcess.h"
#include "normaliser/ConverterReason.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <csignal>
#include <mutex>

namespace {

// Pages one export may hold: the plug-in's page ranges come from outside,
// and each page is one more argument of the converter.
constexpr long long kMaxPages = 9999;

std::mutex gSettingsMutex;
JobNormalizerFactory gFactory;
JobNormalizerFactory gDefaultFactory;
std::string gProgram = "/usr/bin/gs";
std::chrono::milliseconds gTimeLimit{std::chrono::minutes(10)};

// Ghostscript reads "%" in the output name as a page-number template; "%%"
// is a plain "%".
std::string outputFileArgument(const std::string& path) {
    // "50%.pdf" becomes "-sOutputFile=50%%.pdf".
    std::string escaped;
    for (char c : path) {
        escaped.push_back(c);
        if (c == '%')
            escaped.push_back('%');
    }
    return "-sOutputFile=" + escaped;
}

} // namespace

AJobNormalizer::~AJobNormalizer() = default;

std::unique_ptr<AJobNormalizer> createJobNormalizer(const PluginData& settings,
                                                    const UFileSpecCore& outputPath,
                                                    const WEffectiveProfileT& profile) {
    JobNormalizerFactory factory;
    {
        // The factory is copied under the lock and called after it is released, so a factory may
        // itself use the functions that take this mutex. One set explicitly goes before the
        // default one; with neither, Ghostscript is used.
        std::lock_guard<std::mutex> lock(gSettingsMutex);
        factory = gFactory ? gFactory : gDefaultFactory;
    }
    if (factory)
        return factory(settings, outputPath, profile);
    return std::make_unique<GhostscriptNormalizer>(settings, outputPath);
}

void setJobNormalizerFactory(JobNormalizerFactory factory) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gFactory = std::move(factory);
}

void setDefaultJobNormalizerFactory(JobNormalizerFactory factory) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gDefaultFactory = std::move(factory);
}

void GhostscriptNormalizer::setProgram(const std::string& path) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gProgram = path;
}

void GhostscriptNormalizer::setTimeLimit(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gTimeLimit = limit;
}

GhostscriptNormalizer::GhostscriptNormalizer(const PluginData& settings,
                                             const UFileSpecCore& outputPath)
    : m_output(outputPath) {
    long long pages = 0;
    // Negative counts are taken as 0 and the sum is capped at each step, so it cannot overflow.
    // Counts of 3 and -2 give three pages and the inputs "f", "f#2" and "f#3" for an export named
    // "f"; no ranges at all still give one page.
    for (const BPageRange& range : settings.exportRanges.ranges)
        pages = std::min(pages + std::max(range.count, 0), kMaxPages);
    pages = std::max(pages, 1LL);
    const std::string first = settings.exportedFileSpec.path().str();
    m_inputs.push_back(first);
    for (long long n = 2; n <= pages; ++n)
        m_inputs.push_back(first + "#" + std::to_string(n));
}

std::vector<std::string> GhostscriptNormalizer::arguments() const {
    std::string program;
    {
        std::lock_guard<std::mutex> lock(gSettingsMutex);
        program = gProgram;
    }
    // Batch mode and no pausing make Ghostscript exit after the last file instead of waiting for
    // input.
    std::vector<std::string> argv = {program,
                                     "-q",
                                     "-dSAFER",
                                     "-dBATCH",
                                     "-dNOPAUSE",
                                     "-dNOINTERPOLATE",
                                     "-dEPSCrop",
                                     "-sDEVICE=pdfwrite",
                                     outputFileArgument(m_output.path().str())};
    // "-f" before each file, so that a name starting with "-" is never read
    // as an option.
    for (const std::string& input : m_inputs) {
        argv.push_back("-f");
        argv.push_back(input);
    }
    return argv;
}

// Answers 0 on success, -2 when time ran out and -1 for other failures. A reason is kept only when
// the converter ran and failed or left no file; it is cleared at the start, so none remains from
// an earlier run.
int GhostscriptNormalizer::Normalize() {
    APDFLAPI::RenderLimits limits = APDFLAPI::GetRenderLimits();
    {
        std::lock_guard<std::mutex> lock(gSettingsMutex);
        limits.time = gTimeLimit;
    }
    mFailureReason.clear();
    progress(0, 1000);
    // An earlier conversion's output must not pass for this one's.
    if (m_output.is_file())
        m_output.remove();
    const APDFLAPI::ChildResult child = APDFLAPI::RunChild(arguments(), limits);
    // What a failed or stopped conversion left is no result.
    if (!child.ok() && m_output.is_file())
        m_output.remove();
    // interruption_point throws when the thread has an interruption pending. It comes after the
    // clean-up above, so a cancelled run leaves no partial output.
    if (child.cancelled)
        boost::this_thread::interruption_point(); // the cancel stays pending: leave here
    if (!child.started) {
        TS_LOG_ERROR("GhostscriptNormalizer::Normalize") << "the converter could not be started";
        return -1;
    }
    // The system sends SIGXCPU when a process exceeds its processor-time limit, so it counts as a
    // time-out too. This test must precede the general one, which would answer -1.
    if (child.timedOut || child.signal == SIGXCPU) {
        TS_LOG_ERROR("GhostscriptNormalizer::Normalize") << "the converter did not finish in time";
        return -2;
    }
    // A good exit status is not enough: without an output file the conversion has failed as well.
    if (!child.ok() || !m_output.is_file()) {
        TS_LOG_ERROR("GhostscriptNormalizer::Normalize")
            << child.describe() << ": " << child.output;
        mFailureReason = normaliser::reasonIn(child.output);
        return -1;
    }
    progress(1000, 1000);
    return 0;
}
