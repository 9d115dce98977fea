// The application object as the windows see it, and the calls waiting for
// the web engine's start and stop.
#include "widgets/DesktopShell.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

// Whether the web engine was started in this process (its default profile
// is only touched then).
bool webEngineStarted = false;

// What waits for the web engine's start (afterWebEngineStart).
std::vector<std::function<void()>>& callsAfterWebEngineStart() {
    static std::vector<std::function<void()>> calls;
    return calls;
}

void callAfterWebEngineStart(std::function<void()> call) {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
}

// What is told that the web engine is about to stop (beforeWebEngineStops).
std::vector<std::function<void()>>& callsBeforeWebEngineStops() {
    static std::vector<std::function<void()>> calls;
    return calls;
}

} // namespace

DesktopShell* DesktopShell::instance() {
    return dynamic_cast<DesktopShell*>(QCoreApplication::instance());
}

void DesktopShell::afterWebEngineStart(std::function<void()> call) {
    if (!call)
        return;
    if (webEngineStarted)
        callAfterWebEngineStart(std::move(call));
    else
        callsAfterWebEngineStart().push_back(std::move(call));
}

void DesktopShell::beforeWebEngineStops(std::function<void()> call) {
    if (call)
        callsBeforeWebEngineStops().push_back(std::move(call));
}

bool DesktopShell::webEngineHasStarted() {
    return webEngineStarted;
}

void DesktopShell::tellWebEngineStarted() {
    webEngineStarted = true;
    for (std::function<void()>& call : std::exchange(callsAfterWebEngineStart(), {}))
        callAfterWebEngineStart(std::move(call));
}

void DesktopShell::tellWebEngineStops() {
    // A copy: a call may register another.
    const std::vector<std::function<void()>> calls = callsBeforeWebEngineStops();
    for (const std::function<void()>& call : calls)
        call();
}
