#include "plugins/NormaliserDriver.h"

#include "APDFLAPI/RenderProcess.h"
#include "Output/PageRanges.h"
#include "PreflightEngine.h"
#include "normaliser/ConverterReason.h"
#include "plugins/FdStream.h"
#include "plugins/FillPluginReport.h"
#include "plugins/PSCommentParser.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/FileTree.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

// GCC tells of an AddressSanitizer build with __SANITIZE_ADDRESS__, Clang
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TS_ADDRESS_SANITIZER
#define TS_ADDRESS_SANITIZER 0
#endif

namespace {

std::mutex gSettingsMutex;
std::string gProgram; // empty: beside the executable
std::chrono::milliseconds gTimeLimit{std::chrono::minutes(10)};
std::chrono::milliseconds gRequestGrace{NormaliserDriver::kRequestGrace};

using umessage_details::type_bool;
using umessage_details::type_int;
using umessage_details::type_string;

// Numbers as a C++ stream writes them by default (%g, 6 digits), without
// the process locale.
std::string number(double value) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}
// Ghostscript's reason in the normaliser's log, read block by block. The
// log holds what Ghostscript printed; the reason is looked for in its first
// kLogBytes only, so a run that wrote a huge log costs no more than that.
constexpr std::size_t kLogBytes = std::size_t(16) << 20;

std::string reasonInLog(const std::string& path) {
    const int fd = tsu::file::open_regular_file(path.c_str());
    if (fd < 0)
        return std::string();
    LineAfterPrefixFinder finder = normaliser::reasonFinder();
    char block[65536];
    for (std::size_t total = 0; total < kLogBytes && !finder.lineComplete();) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        finder.feed(std::string_view(block, std::size_t(n)));
        total += std::size_t(n);
    }
    ::close(fd);
    return finder.text();
}

// A normaliser that ended on a signal that asks a program to end, or
// kills it, was stopped by someone on purpose.
bool stoppedOnPurpose(const APDFLAPI::ChildResult& ended) {
    return ended.signal == SIGTERM || ended.signal == SIGINT || ended.signal == SIGHUP ||
           ended.signal == SIGKILL;
}

// A folder of one conversion's own inside the process's temporary folder,
// readable by this user only: the normaliser and its Ghostscript get it as
// their TMPDIR. Ghostscript killed at the time limit or on a cancel leaves
// its scratch files there, and they go with the folder, which is removed
// (links never followed) however the conversion ends.
class ScratchFolder {
  public:
    ScratchFolder() {
        UFileSpecCore folder;
        if (!UFileSpecCore::temporary_folder(folder) || !folder.make_unique_child("normalise", ""))
            return;
        const std::string path = folder.native_path();
        if (::mkdir(path.c_str(), 0700) == 0)
            path_ = path;
        else
            TS_LOG_WARN("AJobNormalizer::Normalize")
                << "cannot create the folder " << path << ": " << tsu::file::error_text(errno);
    }
    ~ScratchFolder() {
        if (path_.empty())
            return;
        // A Ghostscript killed with the normaliser may still be on its way
        // out and finish making a file while the folder goes: the removal is
        // tried again for a short while.
        for (int attempt = 0; attempt < 50; ++attempt) {
            struct stat info;
            if (tsu::file::remove_tree(path_.c_str()) ||
                (::lstat(path_.c_str(), &info) != 0 && errno == ENOENT))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        TS_LOG_WARN("AJobNormalizer::Normalize") << "cannot remove the folder " << path_;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // Empty when none could be made: the children keep this process's TMPDIR.
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// printf's %f.
std::string fixed(double value) {
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(from, at)) != std::string::npos;
         at = found + from.size())
        out.append(text, at, found - at).append(to);
    out.append(text, at, std::string::npos);
    text.swap(out);
}

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

std::string readWholeFile(const UFileSpecCore& file) {
    if (!file.is_valid())
        return std::string();
    const int fd = tsu::file::open_regular_file(file.native_path().c_str());
    if (fd < 0)
        return std::string();
    FdStream in(fd);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The resolution and the downsampling threshold for one kind of image.
void pickImageResolution(PEPreflightEngine* engine, const WTicketT& profile,
                         const char* downsampleKey, const char* tooLowKey, double fallback,
                         int& resolution, double& threshold) {
    auto parameter = [&](const char* key, int index) {
        double value = 0;
        if (!engine || !engine->getParameterAt(profile, key, index, value) || !std::isfinite(value))
            return 0.0;
        return value;
    };
    double r = parameter(downsampleKey, 0);
    if (r <= 0)
        r = fallback;
    double t = parameter(downsampleKey, 1);
    if (r > t)
        t = r * 1.5;
    threshold = t / r;
    r = std::max({r, parameter(tooLowKey, 2), parameter(tooLowKey, 1)});
    resolution = static_cast<int>(std::min(std::trunc(r), 2400.0));
}

} // namespace

void NormaliserDriver::setProgram(const std::string& path) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gProgram = path;
}

void NormaliserDriver::setTimeLimit(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gTimeLimit = limit;
}

void NormaliserDriver::setRequestGrace(std::chrono::milliseconds grace) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gRequestGrace = grace;
}

std::string NormaliserDriver::postScriptString(const std::string& text) {
    std::string out = "(";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (isControl(byte)) {
            // A line break inside a label would end the comment line.
            const char octal[] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)),
                                  char('0' + (byte & 7))};
            out.append(octal, 4);
        } else {
            out.push_back(c);
        }
    }
    out.push_back(')');
    return out;
}

std::string NormaliserDriver::imageSettings(PEPreflightEngine* engine, const WTicketT& profile,
                                            int overprintZeroSeverity, int overprintOneSeverity) {
    std::string out;
    int contone = 0, bitmap = 0;
    double contoneThreshold = 0, bitmapThreshold = 0;
    pickImageResolution(engine, profile, "Setting_ContoneDownsample", "ResTooLowContone", 300,
                        contone, contoneThreshold);
    pickImageResolution(engine, profile, "Setting_BitmapDownsample", "ResTooLowBitmap", 1200,
                        bitmap, bitmapThreshold);
    out += "/ColorImageResolution " + std::to_string(contone) + "\n";
    out += "/GrayImageResolution " + std::to_string(contone) + "\n";
    out += "/MonoImageResolution " + std::to_string(bitmap) + "\n";
    out += "/ColorImageDownsampleThreshold " + number(contoneThreshold) + "\n";
    out += "/GrayImageDownsampleThreshold " + number(contoneThreshold) + "\n";
    out += "/MonoImageDownsampleThreshold " + number(bitmapThreshold) + "\n";

    double version = 0;
    if (engine && (!engine->getParameterAt(profile, "Setting_PDFVersion", 0, version) ||
                   !std::isfinite(version)))
        version = 0;
    int fix = 0, level = 0;
    double limit = 0;
    auto applies = [&] { return level >= 3 || (fix != 0 && level != 1); };
    if (engine && engine->classifyValue(profile, "PDFVersionTooHigh", fix, level, 999.9, limit) &&
        applies() && std::isfinite(limit))
        version = version == 0 ? limit : std::min(version, limit);
    fix = level = 0;
    limit = 0;
    if (engine && engine->classifyValue(profile, "PDFVersionTooLow", fix, level, 0, limit) &&
        applies() && std::isfinite(limit))
        version = std::max(version, limit);
    if (version != 0 && version < 1.3)
        out += "/CompatibilityLevel 1.3\n";
    else if (version > 1.7)
        out += "/CompatibilityLevel 1.7\n";
    else if (version > 0)
        out += "/CompatibilityLevel " + number(version) + "\n";

    const int subset = engine ? engine->getSeverity(profile, "FontSubset") : 0;
    const int notSubset = engine ? engine->getSeverity(profile, "FontNotSubset") : 0;
    if (subset < notSubset)
        out += "/SubsetFonts true\n";
    else if (subset > notSubset)
        out += "/SubsetFonts false\n";

    if (overprintZeroSeverity > overprintOneSeverity)
        out += "/OPM 1 ";
    else if (overprintZeroSeverity < overprintOneSeverity)
        out += "/OPM 0 ";

    auto method = [&](const char* key) {
        const std::string m = engine ? engine->getParameter(profile, key).str() : std::string();
        return (m == "/Bicubic" || m == "/Average" || m == "/Subsample") ? m : std::string();
    };
    const std::string contoneMethod = method("Setting_DownsampleMethodContone");
    if (!contoneMethod.empty())
        out += "/ColorImageDownsampleType " + contoneMethod + " /GrayImageDownsampleType " +
               contoneMethod + " ";
    const std::string bitmapMethod = method("Setting_DownsampleMethodBitmap");
    if (!bitmapMethod.empty())
        out += "/MonoImageDownsampleType " + bitmapMethod + " ";
    return out;
}

NormaliserDriver::NormaliserDriver(const PluginData& settings, const UFileSpecCore& outputPath,
                                   const WEffectiveProfileT& profile)
    : settings_(settings), outputPath_(outputPath), profile_(profile) {
    // The pages: the export ranges, counted before anything is expanded.
    std::int64_t total = 0;
    for (const BPageRange& range : settings_.exportRanges.ranges) {
        total += std::max(range.count, 0);
        if (total > kMaxPages)
            throw std::runtime_error("more than " + std::to_string(kMaxPages) +
                                     " pages to convert");
    }
    for (const BPageRange& range : settings_.exportRanges.ranges)
        for (std::int64_t k = 0; k < range.count; ++k)
            pages_.push_back(static_cast<int>(
                std::clamp<std::int64_t>(std::int64_t(range.start) + k, INT32_MIN, INT32_MAX)));
    if (pages_.empty())
        pages_.push_back(1); // no range: the exported file is the one page

    // The input's header comments: only a regular file is read.
    const int fd = tsu::file::open_regular_file(settings_.exportedFileSpec.native_path().c_str());
    if (fd < 0)
        throw std::runtime_error("cannot parse EPS");
    {
        FdStream in(fd);
        AInputParser parser(in);
        parser.parse();
        DscRect box = parser.hiResBoundingBox;
        if (box.isEmpty())
            box = parser.boundingBox;
        box_[0] = box.x;
        box_[1] = box.y;
        box_[2] = box.width;
        box_[3] = box.height;
        if (const DocumentLevel* level = parser.firstDocumentLevel())
            creatorLine_ = level->creatorLine.str();
    }
    // A box without area or with infinite sides is never written: the
    // session's page size stands in for it.
    auto usable = [](double x, double y, double w, double h) {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) &&
               std::isfinite(x + w) && std::isfinite(y + h) && w != 0 && h != 0;
    };
    if (!usable(box_[0], box_[1], box_[2], box_[3])) {
        if (!usable(0, 0, settings_.width, settings_.height) || settings_.width < 0 ||
            settings_.height < 0)
            throw std::runtime_error("cannot parse EPS: no page size");
        box_[0] = box_[1] = 0;
        box_[2] = settings_.width;
        box_[3] = settings_.height;
    }

    {
        TSPreferences::ReadLock preferences;
        engineContext_.add_string("userUnits", preferences->UserUnits.value);
    }
    std::unique_ptr<PEPreflightEngine> engine(
        CreatePreflightEngine(ustring("pdf"), &engineContext_));
    engine_ = engine.get();
    if (engine_) {
        overprintZeroSeverity_ = engine_->getSeverity(profile_, "OverprintModeSetToZero");
        overprintOneSeverity_ = engine_->getSeverity(profile_, "OverprintModeSetToOne");
    }
    buildRequest();
    engine_ = nullptr;
}

NormaliserDriver::~NormaliserDriver() = default;

std::string NormaliserDriver::workFile(const std::string& name) const {
    UFileSpecCore file = settings_.tempFolder;
    file.append(ustring(name));
    return file.native_path();
}

void NormaliserDriver::buildRequest() {
    writeNormOptions();
    writeBeginDocument();
    // One pass over the label ranges, then each page's label by a search
    // among them: pages times ranges would cost seconds for a long document.
    const BPageLabelIndex labels(settings_.pageLabelRanges);
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // A cancelled job stops between pages; the job answers -2.
        if (APDFLAPI::RenderCancelled())
            throw std::runtime_error("cancelled");
        const std::int64_t ordinal = std::int64_t(i) + 1;
        writePageWrapper(ordinal, labels.pageLabel(pages_[i]).str());
        writeEndPage(ordinal);
    }
    writeFile(workFile("psEndDocument.txt"), std::string());

    request_.set_what("normalise");
    const UFileSpecCore required = find_localised_resource("Required/Normalizer");
    request_.add_string("RequiredFolderPath", required.path());
    UFileSpecCore normaliserFolder = settings_.tempFolder;
    normaliserFolder.append("Normalizer");
    if (!normaliserFolder.is_directory())
        normaliserFolder.mkdirs();
    request_.add_string("TempFolderPath", normaliserFolder.path());
    const bool ignoreStdTTFonts =
        getConfigValue("MISC").view().find("-ISTT") != std::string_view::npos;
    request_.append<bool>("IgnoreStdTTFonts", type_bool, ignoreStdTTFonts);
    request_.append<int>("FontPathsGenerationNum", type_int, 1);
    request_.append<ustring>("FontPaths", type_string,
                             find_localised_resource("Required/Base").path(), true);
    auto input = [&](const std::string& path) {
        request_.append<ustring>("InputFile", type_string, ustring(path), true);
    };
    input(workFile("psBeginDocument.txt"));
    const std::string first = settings_.exportedFileSpec.native_path();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        input(workFile("psBeginPage.txt" + n));
        input(i == 0 ? first : first + "#" + n);
        input(workFile("psEndPage.txt" + n));
    }
    input(workFile("psEndDocument.txt"));
    request_.add_string("PDFOutputFilePath", outputPath_.path());
    request_.add_string("JobOptionsFilePath", ustring(workFile("normOptionsIn.txt")));
    request_.add_string("LogFilePath", ustring(workFile("normLogOut.txt")));
}

void NormaliserDriver::writeNormOptions() {
    std::string text =
        readWholeFile(find_localised_resource("Required/Normalizer/NormalizerParams"));
    replaceAll(text, "^0", number(std::fabs(box_[2])));
    replaceAll(text, "^1", number(std::fabs(box_[3])));
    replaceAll(text, "(USE_JPEG)", "0");
    replaceAll(text, "(NORMALIZER_SETTINGS)",
               imageSettings(engine_, profile_, overprintZeroSeverity_, overprintOneSeverity_));
    writeFile(workFile("normOptionsIn.txt"), "\n" + text + "\n");
}

void NormaliserDriver::writeBeginDocument() {
    std::string title = settings_.documentName.str();
    // Control bytes would end the comment line early.
    for (char& c : title)
        if (isControl(static_cast<unsigned char>(c)))
            c = ' ';
    const std::size_t dot = title.rfind('.');
    if (title.size() > 4 && dot != std::string::npos) {
        std::string extension = title.substr(dot + 1);
        for (char& c : extension)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (extension == "PDF")
            title.resize(title.size() - 4);
    }
    std::string creator = creatorLine_;
    for (char& c : creator)
        if (isControl(static_cast<unsigned char>(c)))
            c = ' ';
    std::string out;
    out += "%!PS-Adobe-3.0\n";
    out += "%%Pages: " + std::to_string(pages_.size()) + "\n";
    out += "%%Creator: " + creator + "/Tessarin 5.7.0\n";
    out += "%%Title: " + title + "\n";
    out += "%%EndComments\n%%BeginProlog\n";
    out += "/BeginEPSF { /b4State save def /dtCount countdictstack def /opCount count 1 sub def "
           "userdict begin/showpage {} def 0 setgray 0 setlinecap 1 setlinewidth 0 setlinejoin 10 "
           "setmiterlimit [] 0 setdash newpath false setstrokeadjust false setoverprint } bind "
           "def \n";
    out += "/EndEPSF { count opCount sub {pop} repeat countdictstack dtCount sub {end} repeat "
           "b4State restore } bind def \n";
    if (overprintZeroSeverity_ != overprintOneSeverity_) {
        out += "/systemoverprintmode systemdict /setoverprintmode get def\n";
        out += std::string("/setoverprintmode {\tpop ") +
               (overprintZeroSeverity_ > overprintOneSeverity_ ? "true" : "false") +
               " systemoverprintmode } bind def\n";
    }
    out += "%%EndProlog\n%%BeginSetup\n%%EndSetup\n";
    writeFile(workFile("psBeginDocument.txt"), out);
}

void NormaliserDriver::writePageWrapper(std::int64_t page, const std::string& label) {
    const std::string name = "psBeginPage.txt" + std::to_string(page);
    const std::string path = workFile(name);
    ::unlink(path.c_str());
    std::string out;
    out += "%%Page: " + postScriptString(label) + " " + std::to_string(page) + "\n";
    out += "%%BeginPageSetup\n%%EndPageSetup\nBeginEPSF\n";
    out += number(-std::min(box_[0], box_[0] + box_[2])) + " " +
           number(-std::min(box_[1], box_[1] + box_[3])) + " translate\n";
    out += "%%BeginDocument: " + name + "\n";
    writeFile(path, out);
}

void NormaliserDriver::writeEndPage(std::int64_t page) {
    const double left = std::min(box_[0], box_[0] + box_[2]);
    const double right = std::max(box_[0], box_[0] + box_[2]);
    const double bottom = std::min(box_[1], box_[1] + box_[3]);
    const double top = std::max(box_[1], box_[1] + box_[3]);
    auto mark = [&](const char* name, double l, double b, double r, double t) {
        return "[{Page" + std::to_string(page) + "} <</" + name + " [" + fixed(l) + " " + fixed(b) +
               " " + fixed(r) + " " + fixed(t) + "]>> /PUT pdfmark\n";
    };
    const double bleedH = std::isfinite(settings_.bleedH) ? settings_.bleedH : 0;
    const double bleedV = std::isfinite(settings_.bleedV) ? settings_.bleedV : 0;
    std::string out = "%%EndDocument\nEndEPSF\n%%PageTrailer\nshowpage\n";
    out += mark("MediaBox", left, bottom, right, top);
    out += mark("BleedBox", left, bottom, right, top);
    if (bleedH != 0 || bleedV != 0)
        out += mark("TrimBox", left + bleedH, bottom + bleedV, right - bleedH, top - bleedV);
    else
        out += mark("TrimBox", left, bottom, right, top);
    writeFile(workFile("psEndPage.txt" + std::to_string(page)), out);
}

int NormaliserDriver::Normalize() {
    TS_LOG_INFO("AJobNormalizer::Normalize")
        << "AJobNormalizer: Using Distilhost-based EPS conversion";
    mFailureReason.clear();
    std::string program;
    std::chrono::milliseconds limit;
    std::chrono::milliseconds grace;
    {
        std::lock_guard<std::mutex> lock(gSettingsMutex);
        program = gProgram;
        limit = gTimeLimit;
        grace = gRequestGrace;
    }
    if (program.empty()) {
        UFileSpecCore beside;
        beside.set_special_folder(UFileSpecCore::kProgramFolder);
        beside.append("tessarin-normalise");
        program = beside.native_path();
    }
    // An earlier conversion's output must not pass for this one's.
    if (outputPath_.is_file())
        outputPath_.remove();

    using Clock = APDFLAPI::ChildProcess::Clock;
    using Wait = APDFLAPI::ChildProcess::Wait;
    const Clock::time_point deadline = Clock::now() + limit;
    APDFLAPI::RenderLimits limits = APDFLAPI::GetRenderLimits();
    limits.time = limit;
#if TS_ADDRESS_SANITIZER
    // An AddressSanitizer build of the normaliser reserves terabytes of
    // address space for its shadow memory as it starts, so a cap on its
    // address space would end it before it reads the request.
    limits.memoryBytes = 0;
#endif
    // Declared before the child: the folder goes after the child is reaped.
    const ScratchFolder scratch;
    std::ostringstream text;
    request_.write(text);
    text << '\n';
    // The normaliser's output holds nothing but its records, one a line: a
    // line begun and not ended is an answer begun.
    const auto lineEnded = [](const std::string& out) {
        return out.find('\n') != std::string::npos;
    };
    const auto lineBegun = [](const std::string& out) { return !out.empty(); };
    // A normaliser that can no longer take or answer the request is started
    // once more and asked again; the second one's fault ends the job with
    // the reason.
    std::unique_ptr<APDFLAPI::ChildProcess> child;
    APDFLAPI::ChildFault fault = APDFLAPI::ChildFault::None;
    int result = -2;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            TS_LOG_WARN("AJobNormalizer::Normalize")
                << "the normaliser " << APDFLAPI::ChildFaultText(fault)
                << "; starting it once more";
            if (outputPath_.is_file())
                outputPath_.remove();
        }
        fault = APDFLAPI::ChildFault::None;
        result = -2;
        child = std::make_unique<APDFLAPI::ChildProcess>(std::vector<std::string>{program}, limits,
                                                         scratch.path());
        if (!child->started()) {
            TS_LOG_ERROR("AJobNormalizer::Normalize") << "cannot start " << program;
            return -1;
        }
        Wait wait = child->write(text.str(), deadline, grace);
        if (wait == Wait::Done) {
            progress(0, 1000);
            for (bool more = true; more;) {
                wait = child->read(deadline, lineEnded, grace, lineBegun);
                if (wait != Wait::Done && wait != Wait::Ended)
                    break;
                std::string output = child->output();
                const std::size_t end = output.find('\n');
                if (end == std::string::npos) {
                    // Ended: what is left without a line end is the last record.
                    child->consume(output.size());
                    more = false;
                } else {
                    output.resize(end);
                    child->consume(end + 1);
                }
                readReply(output, result);
            }
        }
        if (wait == Wait::TimedOut || wait == Wait::Cancelled) {
            TS_LOG_ERROR("AJobNormalizer::Normalize")
                << (wait == Wait::TimedOut ? "the normaliser did not finish in time"
                                           : "the normalisation was cancelled");
            child->finish(deadline);
            if (outputPath_.is_file())
                outputPath_.remove();
            if (wait == Wait::TimedOut)
                mFailureReason = "the normaliser did not finish in time";
            return -2;
        }
        if (wait == Wait::Stalled || result == -2) {
            // It stopped taking or answering, or closed its output before its
            // last word: it is taken down at once, or within the grace once it
            // has ended by itself.
            fault = child->giveUp(grace);
            // One stopped by a signal asking it to end (from whoever sent
            // it) is not started again.
            if (fault == APDFLAPI::ChildFault::Ended && stoppedOnPurpose(child->endResult()))
                break;
            continue;
        }
        break;
    }
    // The output closed after the last word: the normaliser is given the
    // grace to end, then stopped.
    const APDFLAPI::ChildResult ended = child->finish(std::min(deadline, Clock::now() + grace));
    if (fault != APDFLAPI::ChildFault::None) {
        TS_LOG_ERROR("AJobNormalizer::Normalize")
            << "the normaliser " << APDFLAPI::ChildFaultText(fault) << " (twice)";
    } else if (result == -2) {
        TS_LOG_ERROR("AJobNormalizer::Normalize")
            << "the normaliser ended without a result ("
            << (ended.signal != 0 ? "signal " + std::to_string(ended.signal)
                                  : "exit code " + std::to_string(ended.exitCode))
            << ")";
    }
    if (result == 0 && !outputPath_.is_file()) {
        TS_LOG_ERROR("AJobNormalizer::Normalize") << "the normaliser wrote no PDF";
        result = -1;
    }
    if (result == 0) {
        mFailureReason.clear();
    } else {
        // What a failed conversion left (Ghostscript writes the pages it
        // made before the error) is no result.
        if (outputPath_.is_file())
            outputPath_.remove();
    }
    if (result != 0 && mFailureReason.empty()) {
        // A normaliser that gave no reason may still have logged Ghostscript's.
        mFailureReason = reasonInLog(request_.string_value("LogFilePath").str());
    }
    if (fault != APDFLAPI::ChildFault::None) {
        // The job tells why the normaliser could not be asked or answer, and
        // Ghostscript's reason when it logged one.
        const std::string why = "the normaliser " + std::string(APDFLAPI::ChildFaultText(fault));
        mFailureReason = mFailureReason.empty() ? why : why + ": " + mFailureReason;
    }
    if (!mFailureReason.empty())
        TS_LOG_ERROR("AJobNormalizer::Normalize") << "the converter's reason: " << mFailureReason;
    return result;
}

void NormaliserDriver::readReply(const std::string& line, int& result) {
    std::istringstream in(line);
    umessage reply;
    ustring error;
    if (line.empty() || !reply.read(in, error))
        return;
    if (reply.what() == "progress") {
        double fraction = 0;
        std::int64_t whole = 0;
        if (reply.get_double("progress", 0, fraction) ||
            (reply.get_int64("progress", 0, whole) && ((fraction = double(whole)), true))) {
            const float thousandths = static_cast<float>(fraction) * 1000.0f;
            if (std::isfinite(thousandths))
                progress(static_cast<int>(std::clamp(std::trunc(thousandths), -1e9f, 1e9f)), 1000);
        }
    } else if (reply.what() == "complete") {
        int value = -1;
        result = reply.get_int("result", 0, value) ? value : -1;
        ustring reason;
        reply.get_string("reason", 0, reason);
        mFailureReason = shown_line_text(reason.str(), normaliser::kReasonBytes);
        TS_LOG_INFO("AJobNormalizer::Normalize") << "Normalizer returns result: " << result;
    }
}

void registerNormaliserDriver() {
    setDefaultJobNormalizerFactory(
        [](const PluginData& settings, const UFileSpecCore& outputPath,
           const WEffectiveProfileT& profile) -> std::unique_ptr<AJobNormalizer> {
            return std::make_unique<NormaliserDriver>(settings, outputPath, profile);
        });
}
