// Separations are drawn by one Ghostscript kept running across requests: it
// opens the render copy of the document once and then draws one page per
// command read from its standard input into a plate file of its folder. So
// the renderer starts and opens the document once per document, not per
// page, and every page has a time limit of its own: a slow page neither
// takes the time of the pages after it nor makes them wait for a retry.
//
// While the caller reads one page's plates, the renderer already draws the
// next page asked for (the pages of a check come one after another); work
// drawn ahead that nobody asks for is bounded by a processor-time limit.
//
// Each command ends with a marker line carrying a random word of this
// session, which no text of the document can forge; the renderer's
// messages before it belong to that page. A page that fails, times out or
// is cancelled ends the session (the child is killed, its folder removed);
// the next request starts a fresh one. A renderer that can no longer take
// or answer a command (it closed its input or output, ended, takes nothing
// of a command or leaves a marker line unfinished for the grace of its
// RenderLimits) is
// noticed at once or within the grace, and its reason given; the caller
// starts a fresh one once more (childFault).
#pragma once

#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/RenderProcess.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace APDFLAPI {

// The renderer's plate files, numbered by the pages it has put out.
inline constexpr const char* kSeparationPlateFiles = "p%d.psd";

class SeparationSession {
  public:
    // Starts the renderer with the options (program first, resolution
    // included; the device's output file is added) in a folder of its own.
    // The caller writes the document's copy to document() meanwhile and then
    // calls open(). Null when the renderer cannot be started.
    // inSpotChannels: the spot channels the options let the renderer keep.
    static std::unique_ptr<SeparationSession> start(std::string inKey, int inSpotChannels,
                                                    std::vector<std::string> inOptions);
    ~SeparationSession();

    // Where the renderer expects the document's copy.
    UFileSpecCore document() const;
    // Opens the copy with the password (sent with the first page).
    void open(std::string_view inPassword);

    // What makes plates the same (document, password, profiles, renderer,
    // resolution).
    const std::string& key() const { return mKey; }
    bool alive() const { return mChild && mChild->started() && mAlive; }
    int spotChannels() const { return mSpotChannels; }
    // The last page drawn had more spot colours than the renderer keeps
    // apart (it failed).
    bool tooManySpots() const { return mTooManySpots; }
    // The session ended because the renderer could no longer take or
    // answer a command (not a page that failed, ran out of time or was
    // cancelled).
    bool childFault() const { return mChildFault; }
    // Alive and free for the page: drawing nothing ahead, or that page, or
    // something already finished.
    bool canDraw(int32_t inPage);

    // Draws the page (0-based) and reads its plates into outPlates, and
    // starts drawing inNext (-1: none) meanwhile. On a failure, timeout or
    // cancellation the session is no longer alive.
    RenderStatus draw(int32_t inPage, int32_t inNext, Separations& outPlates);

  private:
    using Clock = ChildProcess::Clock;
    SeparationSession() = default;

    struct Marker {
        std::string word; // "open", "done", "failed"
        int64_t value = -1;
        // The renderer said, before the marker, that the page has more spot
        // colours than it keeps apart.
        bool tooManySpots = false;
    };
    // Takes the next complete marker line from the output, if there is one.
    bool takeMarker(Marker& outMarker);
    // Waits for the next marker line; a status other than drawn when the
    // child ended, the limit passed or the thread was interrupted.
    RenderStatus nextMarker(Clock::time_point inDeadline, Marker& outMarker);
    // Notes where the renderer's output says a page has too many spot
    // colours (it may be cut from the output before its marker comes).
    void noteWarnings();
    RenderStatus send(const std::string& inCommand, Clock::time_point inDeadline);
    // Sends the command that draws the page.
    RenderStatus request(int32_t inPage, Clock::time_point inDeadline);
    // The status of a wait that did not end with what was asked; the
    // session is no longer alive.
    RenderStatus childFailure(ChildProcess::Wait inWait);
    RenderStatus fail(RenderStatus inStatus);
    // PostScript that prints a marker line with the word and the value of
    // the PostScript expression.
    std::string markerCommand(const std::string& inWord, const std::string& inValue) const;
    std::string markerTag() const { return "\n@@" + mWord + " "; }
    UFileSpecCore plateFile(int64_t inNumber) const;

    std::string mKey;
    std::unique_ptr<TemporaryFolder> mFolder;
    // Where the plate files are written.
    std::unique_ptr<TemporaryFolder> mPlates;
    std::unique_ptr<ChildProcess> mChild;
    std::string mWord;
    int mSpotChannels = 0;
    bool mTooManySpots = false;
    bool mChildFault = false;
    bool mAlive = false;
    bool mOpened = false;
    int64_t mPageCount = 0;
    // The opening, sent with the first page.
    std::string mOpening;
    // The page being drawn (-1: none) and when it was asked for.
    int32_t mDrawing = -1;
    Clock::time_point mAskedAt;
    // The last page drawn for a caller.
    int32_t mLastPage = -1;
    // Output offsets: where the renderer warned of too many spot colours,
    // how far the output has been searched, where the last marker ended.
    std::vector<uint64_t> mWarnings;
    uint64_t mSearched = 0;
    uint64_t mLastMarkerEnd = 0;
};

} // namespace APDFLAPI
