/*
 * Turns a request's kind into calls on the target: About and JobList activate the main part before
 * showing theirs, and other kinds do nothing.
 */
#include "main/ui/LocalRequestDispatch.h"

// Placeholder until the plug-in commands land.
void dispatchLocalRequest(const LocalRequest& request, LocalRequestTarget& target,
                          PluginCommands&) {
    switch (request.kind) {
    case LocalRequest::Kind::About:
        target.activateMain();
        target.showAbout();
        break;
    case LocalRequest::Kind::JobList:
        target.activateMain();
        target.showJobList();
        break;
    default:
        break;
    }
}
