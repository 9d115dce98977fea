// The normaliser driver: turns an exported PostScript or EPS file (one file
// per page: the file itself, then the files named like it followed by "#"
// and the page ordinal) into one PDF by driving the normaliser program
// tessarin-normalise beside the executable.
//
// The constructor reads the input's header comments, asks the preflight
// engine what the effective profile wants of images, PDF version, font
// subsetting and overprint mode, and writes into the work folder the job
// options (normOptionsIn.txt) and the PostScript wrappers of the document
// and of each page. Normalize sends the program one "normalise" request
// naming them all, relays its "progress" replies as (thousandths, 1000) and
// returns the result of its last "complete" reply: 0 for a PDF written, -1
// when the program cannot be started, answers no result or writes no PDF,
// -2 when it cannot be asked or answer, runs past the time limit or is
// cancelled (the thread's interruption). A program that can no longer take
// or answer the request is noticed from what the kernel tells, not after
// the time limit: it closed its input or its output (and does not end
// within kRequestGrace), ended without a "complete", took nothing or only
// part of the request for kRequestGrace (whatever the request's size), or
// began a reply line and wrote nothing more for kRequestGrace. It is then
// started once more and asked again; a second fault ends the conversion
// with the fault in failureReason ("the normaliser closed its input", ...).
// The program and its children are stopped and reaped in every case (one
// that closed its output after its last reply gets kRequestGrace to end),
// and what a failed conversion wrote is removed. The program and its
// Ghostscript work in a temporary folder of the conversion's own (their
// TMPDIR), removed in every case too. A failure that ran its course leaves
// Ghostscript's reason in failureReason: the "reason" of the program's last
// "complete" reply, else the one its log (normLogOut.txt) holds, after the
// program's fault when there was one.
#pragma once

#include "app/JobNormalizer.h"
#include "utils/record/umessage.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class PEPreflightEngine;

class NormaliserDriver : public AJobNormalizer {
  public:
    // Pages one conversion takes at most.
    static constexpr std::int64_t kMaxPages = 9999;
    // How long the program may take no byte of its request, leave a reply
    // line unfinished, or take to end once it closed a pipe, before it is
    // taken for stuck and started once more: bytes still unread in the pipe
    // count, so a request smaller than the pipe is no exception. It reads
    // the whole request before it converts anything, so a working one takes
    // the bytes as fast as they come, and writes each reply line at once;
    // this leaves room for a slow start on a busy machine while a stuck one
    // costs seconds instead of the whole time limit.
    static constexpr std::chrono::milliseconds kRequestGrace{std::chrono::seconds(20)};

    // Throws std::runtime_error: "cannot parse EPS" for an input that is not
    // a regular PostScript or DOS EPS file, and for more than kMaxPages pages
    // or a page size that is neither in the input nor in the session.
    NormaliserDriver(const PluginData& settings, const UFileSpecCore& outputPath,
                     const WEffectiveProfileT& profile);
    ~NormaliserDriver() override;

    int Normalize() override;

    const umessage& request() const { return request_; }
    // What the preflight engine was created with: "userUnits".
    const umessage& engineContext() const { return engineContext_; }
    // The page box: x, y, width, height in points.
    const double* box() const { return box_; }

    // Process-wide, for tests: the normaliser program (default
    // tessarin-normalise beside the executable) and the time one conversion
    // may take (default 10 minutes).
    static void setProgram(const std::string& path);
    static void setTimeLimit(std::chrono::milliseconds limit);
    // The time the program may take no byte of its request (default
    // kRequestGrace).
    static void setRequestGrace(std::chrono::milliseconds grace);

    // A PostScript string: in parentheses, with "(", ")" and backslashes
    // escaped and control bytes written as octal escapes.
    static std::string postScriptString(const std::string& text);
    // The image, version, font and overprint settings of the job options.
    static std::string imageSettings(PEPreflightEngine* engine, const WTicketT& profile,
                                     int overprintZeroSeverity, int overprintOneSeverity);

  private:
    void buildRequest();
    // Takes one line of the normaliser's output: relays a "progress" record,
    // takes a "complete" record's result and reason.
    void readReply(const std::string& line, int& result);
    void writeNormOptions();
    void writeBeginDocument();
    void writePageWrapper(std::int64_t page, const std::string& label);
    void writeEndPage(std::int64_t page);
    std::string workFile(const std::string& name) const;

    PluginData settings_;
    UFileSpecCore outputPath_;
    WEffectiveProfileT profile_;
    PEPreflightEngine* engine_ = nullptr; // during construction only
    umessage request_;
    umessage engineContext_;
    std::vector<int> pages_; // the page numbers to convert
    int overprintZeroSeverity_ = 0;
    int overprintOneSeverity_ = 0;
    double box_[4] = {0, 0, 0, 0};
    std::string creatorLine_;
};

// Makes createJobNormalizer give the driver (the program calls this at
// start-up).
void registerNormaliserDriver();
