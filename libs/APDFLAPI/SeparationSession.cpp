#include "APDFLAPI/SeparationSession.h"

#include "APDFLAPI/PlateFile.h"
#include "APDFLAPI/RendererScript.h"

#include "utils/string/NumberText.h"

#include <charconv>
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

std::unique_ptr<SeparationSession>
SeparationSession::start(std::string inKey, std::unique_ptr<TemporaryFolder> inFolder,
                         std::vector<std::string> inOptions, std::string_view inPassword) {
    if (!inFolder || !inFolder->valid())
        return nullptr;
    std::unique_ptr<SeparationSession> session(new SeparationSession());
    session->mKey = std::move(inKey);
    session->mWord = RandomWord();
    std::vector<std::string> argv = std::move(inOptions);
    argv.push_back("--permit-file-read=" + inFolder->path().native_path() + "/");
    argv.push_back("-sOutputFile=" + inFolder->child("p%d.psd").native_path());
    argv.push_back(kCommandInput);
    const std::string document = inFolder->child("document.pdf").native_path();
    session->mFolder = std::move(inFolder);
    session->mChild = std::make_unique<ChildProcess>(argv, GetRenderLimits());
    if (!session->mChild->started())
        return nullptr;
    session->mAlive = true;
    // The opening goes with the first page's command.
    session->mPending = "{ " + OpenDocumentCommand(document, inPassword) + "} stopped { clear " +
                        session->markerCommand("failed", "-1") + "} { " +
                        session->markerCommand("open", "pdfpagecount") + "} ifelse\n";
    return session;
}

SeparationSession::~SeparationSession() = default;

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

RenderStatus SeparationSession::childFailure(ChildProcess::Wait inWait,
                                             ChildProcess::Clock::time_point inDeadline) {
    switch (inWait) {
    case ChildProcess::Wait::Cancelled:
        return fail({RenderStatus::Cancelled, "cancelled"});
    case ChildProcess::Wait::TimedOut:
        return fail(RenderStatus::failed("renderer timed out"));
    default: {
        const ChildResult result = mChild->finish(inDeadline);
        return fail(RenderStatus::failed(result.ok() ? std::string("renderer wrote no plates")
                                                     : result.describe()));
    }
    }
}

RenderStatus SeparationSession::send(const std::string& inCommand,
                                     ChildProcess::Clock::time_point inDeadline) {
    const ChildProcess::Wait wait = mChild->write(inCommand, inDeadline);
    return wait == ChildProcess::Wait::Done ? RenderStatus() : childFailure(wait, inDeadline);
}

RenderStatus SeparationSession::nextMarker(ChildProcess::Clock::time_point inDeadline,
                                           Marker& outMarker) {
    const std::string tag = "\n@@" + mWord + " ";
    std::size_t at = 0, end = 0;
    bool tooManySpots = false;
    const ChildProcess::Wait wait = mChild->read(inDeadline, [&](std::string& inOutput) {
        tooManySpots = tooManySpots || inOutput.find(kTooManySpots) != std::string::npos;
        at = inOutput.find(tag);
        end = at == std::string::npos ? at : inOutput.find('\n', at + tag.size());
        return end != std::string::npos;
    });
    if (wait != ChildProcess::Wait::Done)
        return childFailure(wait, inDeadline);
    std::string& output = mChild->output();
    const std::string_view line =
        std::string_view(output).substr(at + tag.size(), end - at - tag.size());
    const std::size_t space = line.find(' ');
    outMarker.word = std::string(line.substr(0, space));
    outMarker.value = space == std::string_view::npos ? -1 : ReadInteger(line.substr(space + 1));
    outMarker.tooManySpots = tooManySpots;
    output.erase(0, end + 1);
    return {};
}

RenderStatus SeparationSession::draw(int32_t inPage, double inResolution, Separations& outPlates) {
    if (!alive())
        return RenderStatus::failed("renderer is not running");
    const auto deadline = ChildProcess::Clock::now() + GetRenderLimits().time;
    Marker marker;
    if (!mOpened) {
        RenderStatus status = send(mPending, deadline);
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
    const std::string command = "{ " + DrawPageCommand(inPage, inResolution) +
                                "} stopped { clear " + markerCommand("failed", page) + "} { " +
                                markerCommand("done", "currentpagedevice /PageCount get") +
                                "} ifelse\n";
    RenderStatus status = send(command, deadline);
    if (!status.drawn() || !(status = nextMarker(deadline, marker)).drawn())
        return status;
    if (marker.word != "done")
        return fail(RenderStatus::failed("renderer could not draw page " + page));
    // The device numbers its files by the pages it has put out.
    const std::string name = "p" + std::string(tsu::NumberText(marker.value).view()) + ".psd";
    const UFileSpecCore file = mFolder->child(name.c_str());
    std::string error;
    Separations plates;
    const bool read = ReadPlateFile(file, plates, error);
    file.remove();
    if (!read)
        return fail(RenderStatus::failed(error));
    if (marker.tooManySpots)
        return RenderStatus::failed("more spot colours on page " + page + " than the renderer " +
                                    "separates (" +
                                    std::string(tsu::NumberText(kMaxSpotChannels).view()) + ")");
    for (auto& [colourant, plate] : plates)
        outPlates[colourant] = std::move(plate);
    return {};
}

} // namespace APDFLAPI
