// Separations are drawn by one Ghostscript kept running across requests: it
// opens the render copy of the document once and then draws one page per
// command read from its standard input into a plate file of its folder. So
// the renderer starts and opens the document once per document, not per
// page, and every page has a time limit of its own: a slow page neither
// takes the time of the pages after it nor makes them wait for a retry.
//
// Each command ends with a marker line carrying a random word of this
// session, which no text of the document can forge; the renderer's
// messages before it belong to that page. A page that fails, times out or
// is cancelled ends the session (the child is killed, its folder removed);
// the next request starts a fresh one.
#pragma once

#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/RenderProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace APDFLAPI {

class SeparationSession {
  public:
    // Starts the renderer with the options (program first; the device's
    // output file is added) on inFolder's document.pdf with the password.
    // Null when the renderer cannot be started.
    static std::unique_ptr<SeparationSession> start(std::string inKey,
                                                    std::unique_ptr<TemporaryFolder> inFolder,
                                                    std::vector<std::string> inOptions,
                                                    std::string_view inPassword);
    ~SeparationSession();

    // What makes plates the same (document, password, profiles, renderer).
    const std::string& key() const { return mKey; }
    bool alive() const { return mChild && mChild->started() && mAlive; }

    // Draws the page (0-based) at the resolution and reads its plates into
    // outPlates; on anything but success the session is no longer alive.
    RenderStatus draw(int32_t inPage, double inResolution, Separations& outPlates);

  private:
    SeparationSession() = default;

    struct Marker {
        std::string word; // "open", "done", "failed"
        int64_t value = -1;
        // The renderer said, before the marker, that the page has more spot
        // colours than it keeps apart.
        bool tooManySpots = false;
    };
    // Waits for the next marker line; a status other than drawn when the
    // child ended, the limit passed or the thread was interrupted.
    RenderStatus nextMarker(ChildProcess::Clock::time_point inDeadline, Marker& outMarker);
    RenderStatus send(const std::string& inCommand, ChildProcess::Clock::time_point inDeadline);
    // The status of a wait that did not end with what was asked; the
    // session is no longer alive.
    RenderStatus childFailure(ChildProcess::Wait inWait,
                              ChildProcess::Clock::time_point inDeadline);
    RenderStatus fail(RenderStatus inStatus);
    // PostScript that prints a marker line with the word and the value of
    // the PostScript expression.
    std::string markerCommand(const std::string& inWord, const std::string& inValue) const;

    std::string mKey;
    std::unique_ptr<TemporaryFolder> mFolder;
    std::unique_ptr<ChildProcess> mChild;
    std::string mWord;
    bool mAlive = false;
    bool mOpened = false;
    // The opening, sent with the first page.
    std::string mPending;
    int64_t mPageCount = 0;
};

} // namespace APDFLAPI
