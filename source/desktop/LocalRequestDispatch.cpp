/*
 * Routes one request to the application's calls according to its kind. The two plug-in kinds first
 * pass through openPluginJob, where PluginCommands turns the record into a ticket and plug-in
 * data. If that throws, the target gets a refusal instead of a job.
 */
#include "desktop/LocalRequestDispatch.h"

#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "widgets/MessageBoxes.h"

#include <exception>

void LocalRequestTarget::refusePluginRecord(const QString& text, const QString& detail) {
    showCriticalMessageLater(nullptr, {}, text, detail);
}

namespace {

void openPluginJob(const LocalRequest& request, LocalRequestTarget& target,
                   PluginCommands& plugins) {
    PluginCommands::PluginJob job;
    try {
        // Just this call is guarded; an exception from the target's own calls below reaches the
        // caller.
        job = plugins.takePluginRecord(request);
    } catch (const std::exception& error) {
        TS_LOG_WARN("dispatchLocalRequest")
            << "a plug-in's message cannot be read: " << error.what();
        target.refusePluginRecord(
            localised_qstring("The layout plug-in's message cannot be read.", "main_ui"),
            QString::fromUtf8(error.what()));
        return;
    }
    // dispatchLocalRequest sends two kinds here, so the other branch is Exported.
    if (request.kind == LocalRequest::Kind::Details)
        target.openPluginDetails(job.ticket, job.plugin, request.flag);
    else
        target.openPluginExport(job.ticket, job.plugin);
}

} // namespace

void dispatchLocalRequest(const LocalRequest& request, LocalRequestTarget& target,
                          PluginCommands& plugins) {
    switch (request.kind) {
    case LocalRequest::Kind::About:
        target.activateMain();
        target.showAbout();
        break;
    case LocalRequest::Kind::JobList:
        target.activateMain();
        target.showJobList();
        break;
    case LocalRequest::Kind::Details:
    case LocalRequest::Kind::Exported:
        // Raised before the message is read, so the main window comes forward even when the
        // message is refused.
        target.activateMain();
        openPluginJob(request, target, plugins);
        break;
    case LocalRequest::Kind::Unknown:
        break;
    }
}
