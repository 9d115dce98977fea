/*
 * Forwards the controller's calls to one process-wide set of callbacks; an unset callback means no
 * action, or a count of 0. setDovetrackHooks swaps the whole set and returns the former one, so a
 * caller can put it back afterwards.
 */
#include "DovetrackInterface/TSDovetrackController.h"

#include <utility>

namespace {
DovetrackHooks& hooks() {
    static DovetrackHooks h;
    return h;
}
} // namespace

DovetrackHooks setDovetrackHooks(DovetrackHooks h) {
    return std::exchange(hooks(), std::move(h));
}

TSDovetrackController::TSDovetrackController() {
    if (hooks().created)
        hooks().created();
}

TSDovetrackController::~TSDovetrackController() {
    if (hooks().destroyed)
        hooks().destroyed();
}

void TSDovetrackController::forceRefresh() {
    if (hooks().forceRefresh)
        hooks().forceRefresh();
}

void TSDovetrackController::showWindow() {
    if (hooks().showWindow)
        hooks().showWindow();
}

int TSDovetrackController::availableTicketCount() const {
    return hooks().availableTicketCount ? hooks().availableTicketCount() : 0;
}
