#include "APDFLAPI/SeparationSession.h"

#include "APDFLAPI/PlateFile.h"
#include "APDFLAPI/RendererScript.h"
#include "APDFLAPI/StartedRenderers.h"

#include "utils/string/NumberText.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <random>

namespace APDFLAPI {

namespace {

// Ghostscript's words when a page names more spot colours than it keeps
// apart: it then folds the others into the process plates.
constexpr std::string_view kTooManySpots = "Max spot colorants reached";

std::string RandomWord() {
    std::random_device source;
    std::string word;
    for (int i = 0; i < 4; ++i) {
        char text[9];
        auto end = std::to_chars(text, text + 8, uint32_t(source()), 16).ptr;
        word.append(8 - (end - text), '0').append(text, end);
    }
    return word;
}

int64_t ReadInteger(std::string_view inText) {
    int64_t value = -1;
    std::from_chars(inText.data(), inText.data() + inText.size(), value);
    return value;
}

} // namespace

std::unique_ptr<SeparationSession> SeparationSession::start(std::string inKey, int inSpotChannels,
                                                            std::vector<std::string> inOptions) {
    // A renderer started ahead with these options has already done its
    // start-up; otherwise one starts now.
    std::optional<StartedRenderer> waiting =
        TakeStartedRenderer(inOptions, kSeparationPlateFiles, RendererOutput::MemoryPlates);
    StartedRenderer started =
        waiting ? std::move(*waiting)
                : StartRenderer(inOptions, kSeparationPlateFiles, RendererOutput::MemoryPlates);
    if (!started.child || !started.child->started())
        return nullptr;
    std::unique_ptr<SeparationSession> session(new SeparationSession());
    session->mKey = std::move(inKey);
    session->mSpotChannels = inSpotChannels;
    session->mWord = RandomWord();
    session->mFolder = std::move(started.folder);
    session->mPlates = std::move(started.plates);
    session->mChild = std::move(started.child);
    // One started ahead took on the processor-time limit of the thread that
    // started it: this thread's own applies until the first page's.
    if (waiting)
        session->mChild->limitProcessorTime(
            std::chrono::ceil<std::chrono::seconds>(GetRenderLimits().time));
    SeparationSession* self = session.get();
    session->mChild->setOutputWatch([self] { self->noteWarnings(); });
    session->mAlive = true;
    return session;
}

SeparationSession::~SeparationSession() = default;

UFileSpecCore SeparationSession::document() const {
    return mFolder->child("document.pdf");
}

void SeparationSession::open(std::string_view inPassword) {
    mOpening = "{ " + OpenDocumentCommand(document().native_path(), inPassword) +
               "} stopped { clear " + markerCommand("failed", "-1") + "} { " +
               markerCommand("open", "pdfpagecount") + "} ifelse\n";
}

std::string SeparationSession::markerCommand(const std::string& inWord,
                                             const std::string& inValue) const {
    return "(\\n@@" + mWord + " " + inWord + " ) print " + inValue + " =only (\\n) print flush ";
}

RenderStatus SeparationSession::fail(RenderStatus inStatus) {
    mAlive = false;
    if (mChild)
        mChild->kill();
    return inStatus;
}

RenderStatus SeparationSession::childFailure(ChildProcess::Wait inWait) {
    switch (inWait) {
    case ChildProcess::Wait::Cancelled:
        return fail({RenderStatus::Cancelled, "cancelled"});
    case ChildProcess::Wait::TimedOut:
        return fail(RenderStatus::failed("renderer timed out"));
    default: {
        // It can no longer take or answer a command: one that runs on is
        // taken down; one that ended tells how.
        mChildFault = true;
        const ChildFault fault = mChild->giveUp(GetRenderLimits().grace);
        if (fault != ChildFault::Ended)
            return fail(RenderStatus::failed("renderer " + std::string(ChildFaultText(fault))));
        const ChildResult result = mChild->endResult();
        return fail(RenderStatus::failed(result.ok() ? std::string("renderer wrote no plates")
                                                     : result.describe()));
    }
    }
}

RenderStatus SeparationSession::send(const std::string& inCommand, Clock::time_point inDeadline) {
    // Done once the renderer has read the command: one that takes nothing
    // of it for the grace is stuck.
    const ChildProcess::Wait wait = mChild->write(inCommand, inDeadline, GetRenderLimits().grace);
    return wait == ChildProcess::Wait::Done ? RenderStatus() : childFailure(wait);
}

void SeparationSession::noteWarnings() {
    const std::string& output = mChild->output();
    const uint64_t base = mChild->outputOffset();
    std::size_t from = mSearched > base ? std::size_t(mSearched - base) : 0;
    for (std::size_t at; (at = output.find(kTooManySpots, from)) != std::string::npos;
         from = at + 1)
        mWarnings.push_back(base + at);
    // A warning cut at the end is searched for again when the rest comes.
    const std::size_t partial = kTooManySpots.size() - 1;
    mSearched = std::max(mSearched, base + (output.size() > partial ? output.size() - partial : 0));
}

bool SeparationSession::takeMarker(Marker& outMarker) {
    const std::string& output = mChild->output();
    const std::string tag = markerTag();
    const std::size_t at = output.find(tag);
    const std::size_t end = at == std::string::npos ? at : output.find('\n', at + tag.size());
    if (end == std::string::npos)
        return false;
    const std::string_view line =
        std::string_view(output).substr(at + tag.size(), end - at - tag.size());
    const std::size_t space = line.find(' ');
    outMarker.word = std::string(line.substr(0, space));
    outMarker.value = space == std::string_view::npos ? -1 : ReadInteger(line.substr(space + 1));
    // The warnings between the last marker and this one are this page's.
    const uint64_t base = mChild->outputOffset();
    outMarker.tooManySpots = false;
    for (uint64_t warning : mWarnings)
        outMarker.tooManySpots =
            outMarker.tooManySpots || (warning >= mLastMarkerEnd && warning < base + at);
    std::erase_if(mWarnings, [&](uint64_t inWarning) { return inWarning < base + at; });
    mLastMarkerEnd = base + end + 1;
    mChild->consume(end + 1);
    return true;
}

RenderStatus SeparationSession::nextMarker(Clock::time_point inDeadline, Marker& outMarker) {
    const std::string tag = markerTag();
    // A marker line comes whole (the renderer flushes after it): one begun
    // and not finished within the grace is an answer that never comes.
    const ChildProcess::Wait wait = mChild->read(
        inDeadline,
        [&](const std::string& inOutput) {
            const std::size_t at = inOutput.find(tag);
            return at != std::string::npos &&
                   inOutput.find('\n', at + tag.size()) != std::string::npos;
        },
        GetRenderLimits().grace,
        [&](const std::string& inOutput) { return inOutput.find(tag) != std::string::npos; });
    if (wait != ChildProcess::Wait::Done)
        return childFailure(wait);
    takeMarker(outMarker);
    return {};
}

RenderStatus SeparationSession::request(int32_t inPage, Clock::time_point inDeadline) {
    const std::string page(tsu::NumberText(int64_t(inPage) + 1).view());
    // A page drawn ahead that nobody waits for still ends within the limit.
    mChild->limitProcessorTime(std::chrono::ceil<std::chrono::seconds>(GetRenderLimits().time));
    const std::string command =
        "{ " + DrawPageCommand(inPage) + "} stopped { clear " + markerCommand("failed", page) +
        "} { " + markerCommand("done", "currentpagedevice /PageCount get") + "} ifelse\n";
    RenderStatus status = send(command, inDeadline);
    if (status.drawn()) {
        mDrawing = inPage;
        mAskedAt = Clock::now();
    }
    return status;
}

UFileSpecCore SeparationSession::plateFile(int64_t inNumber) const {
    // The device numbers its files by the pages it has put out.
    const std::string name = "p" + std::string(tsu::NumberText(inNumber).view()) + ".psd";
    return mPlates->child(name.c_str());
}

bool SeparationSession::canDraw(int32_t inPage) {
    if (!alive())
        return false;
    if (mDrawing < 0 || mDrawing == inPage)
        return true;
    // Drawn ahead and not asked for: free once it is finished.
    Marker marker;
    mChild->drain();
    if (!takeMarker(marker))
        return false;
    mDrawing = -1;
    if (marker.word != "done")
        return false;
    plateFile(marker.value).remove();
    return true;
}

RenderStatus SeparationSession::draw(int32_t inPage, int32_t inNext, Separations& outPlates) {
    if (!alive())
        return RenderStatus::failed("renderer is not running");
    mTooManySpots = false;
    const auto limit = GetRenderLimits().time;
    Marker marker;
    if (!mOpened) {
        const auto deadline = Clock::now() + limit;
        RenderStatus status = send(mOpening, deadline);
        if (!status.drawn() || !(status = nextMarker(deadline, marker)).drawn())
            return status;
        if (marker.word != "open")
            return fail(RenderStatus::failed("renderer could not open the document"));
        mPageCount = marker.value;
        mOpened = true;
    }
    const std::string page(tsu::NumberText(int64_t(inPage) + 1).view());
    if (inPage < 0 || inPage >= mPageCount)
        return RenderStatus::failed("renderer finds no page " + page + " in the document");
    if (mDrawing != inPage) {
        if (mDrawing >= 0)
            return fail(RenderStatus::failed("renderer is busy with another page"));
        const RenderStatus status = request(inPage, Clock::now() + limit);
        if (!status.drawn())
            return status;
    }
    // Every page has the limit from when it was asked for.
    RenderStatus status = nextMarker(mAskedAt + limit, marker);
    if (!status.drawn())
        return status;
    mDrawing = -1;
    if (marker.word != "done")
        return fail(RenderStatus::failed("renderer could not draw page " + page));
    // Pages asked for in order: the renderer draws the next one while this
    // one's plates are read. Should that fail, this page still stands.
    const bool inOrder = mLastPage < 0 || inPage == mLastPage + 1;
    mLastPage = inPage;
    if (inOrder && inNext >= 0 && inNext < mPageCount)
        request(inNext, Clock::now() + limit);
    const UFileSpecCore file = plateFile(marker.value);
    std::string error;
    Separations plates;
    const bool read = ReadPlateFile(file, plates, error);
    file.remove();
    if (!read)
        return fail(RenderStatus::failed(error));
    if (marker.tooManySpots) {
        mTooManySpots = true;
        return RenderStatus::failed("more spot colours on page " + page + " than the renderer " +
                                    "separates (" +
                                    std::string(tsu::NumberText(mSpotChannels).view()) + ")");
    }
    for (auto& [colourant, plate] : plates)
        outPlates[colourant] = std::move(plate);
    return {};
}

} // namespace APDFLAPI
