/*
 * Sends jobs, made of tickets, a profile and plug-in data, to a layout application over a remote
 * channel, and turns a local request back into such a job. Creating a layout and saving details go
 * through sendChoosing, which picks a target if there is none and tries a second time when the
 * send fails. Export goes straight to the current target. The target is state of the channel, so a
 * choice made by one call, or by takePluginRecord, holds for the later ones until it is released.
 */
#include "desktop/PluginCommands.h"

#include "app/TSApplication.h"
#include "plugins/PluginMessages.h"
#include "plugins/URemoteProcess.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "widgets/CallLater.h"
#include "widgets/MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr int kActivateDelayMs = 100;
constexpr const char* kInDesignProcess = "InDesign.exe";
constexpr const char* kIllustratorProcess = "Illustrator.exe";
// Passed to findWindow for both of its arguments.
constexpr const char* kIllustratorWindow = "TSIllWndProc";

// Builds the whole message in memory, so that sendChoosing can send the same bytes again on its
// second attempt.
std::string jobMessage(const std::vector<WTicketT>& tickets, const WEffectiveProfileT& profile,
                       const PluginData& plugin) {
    std::ostringstream buffer(std::ios::out | std::ios::binary);
    processPluginExport(buffer, tickets, profile, plugin);
    return buffer.str();
}

// A record on one line: its short form when it has one, else its JSON.
void writeRecordLine(std::ostream& out, const WTicketT& record) {
    // A ticket or profile without a record still gives an empty line, so each one keeps its place
    // in the trace.
    if (record.hasRecord()) {
        const ustring shortForm = record->one_line();
        if (!shortForm.empty())
            out << shortForm.view();
        else
            record->write(out);
    }
    out << '\n';
}

// Appends the message's trace in QA mode. A trace that cannot be written is
// logged; the message is sent all the same.
void traceMessage(const char* traceLine, const std::vector<WTicketT>& tickets,
                  const WEffectiveProfileT& profile, const PluginData& plugin) {
    if (!isQAMode())
        return;
    const UFileSpecCore file = PluginCommands::traceFile();
    UFileSpecCore folder = file;
    // The order counts: go_up turns the copy from the file's path into its folder's, and only then
    // is the folder tested and, if missing, created.
    if (!file.is_valid() || !folder.go_up() || !(folder.is_directory() || folder.mkdirs())) {
        TS_LOG_WARN("PluginCommands") << "no trace folder for the plug-in messages";
        return;
    }
    // The text is gathered first and then appended in a single write, so the file is open only
    // briefly.
    std::ostringstream trace;
    trace << traceLine << '\n';
    dumpPluginSession(plugin, trace);
    for (const WTicketT& ticket : tickets)
        writeRecordLine(trace, ticket);
    writeRecordLine(trace, profile);
    std::ofstream out;
    file.open_ofstream(out, std::ios::out | std::ios::app | std::ios::binary);
    const std::string text = trace.str();
    out.write(text.data(), std::streamsize(text.size()));
    out.close();
    // Tested after close, which flushes what is still buffered; this one check covers a failed
    // open, write or flush.
    if (!out)
        TS_LOG_WARN("PluginCommands") << "cannot write the trace file " << file.path_ref().view();
}

// The names are compared exactly, including upper and lower case.
bool isRunning(const std::vector<std::string>& names, const char* executable) {
    return std::find(names.begin(), names.end(), executable) != names.end();
}

} // namespace

PluginCommands::PluginCommands() : remote_(std::make_unique<ProcessRemoteChannel>()) {}
PluginCommands::PluginCommands(std::unique_ptr<URemoteProcess> remote)
    : remote_(std::move(remote)) {}
PluginCommands::~PluginCommands() = default;

// If any step fails the result is cleared, so a caller never gets a path that is only partly
// built.
UFileSpecCore PluginCommands::traceFile() {
    UFileSpecCore file;
    if (!file.set_special_folder(UFileSpecCore::kDesktopFolder) || !file.append("TS_TRACE") ||
        !file.append("plugin_communications.txt"))
        file.clear();
    return file;
}

// Makes sure the channel has a target; false only when there is none and neither application is
// running. A target already set is kept without looking at the running programs, which is why
// sendChoosing releases it after a failed send.
bool PluginCommands::chooseLayoutApplication() {
    if (!remote_->hasNoRemoteTarget())
        return true;
    const std::vector<std::string> running = remote_->runningExecutables();
    const bool inDesign = isRunning(running, kInDesignProcess);
    const bool illustrator = isRunning(running, kIllustratorProcess);
    if (inDesign && illustrator) {
        QMessageBox box;
        // The question is the box's text: as detailed text it would hide
        // behind "Show Details..." and leave three buttons unexplained.
        box.setText(localised_qstring("Which layout application do you wish to use?", "main_ui"));
        QPushButton* inDesignButton =
            box.addButton(QStringLiteral("InDesign"), QMessageBox::NoRole);
        QPushButton* illustratorButton =
            box.addButton(QStringLiteral("Illustrator"), QMessageBox::NoRole);
        messagebox::run(box);
        if (box.clickedButton() == inDesignButton)
            remote_->setRemoteApplication(InDesign::ApplicationID);
        else if (box.clickedButton() == illustratorButton)
            remote_->setRemoteWindow(remote_->findWindow(kIllustratorWindow, kIllustratorWindow));
    }
    // Reached with a target when the question above was answered. Otherwise one application is
    // running, or the answer set no target; with both running, InDesign is then taken.
    if (remote_->hasNoRemoteTarget()) {
        if (inDesign)
            remote_->setRemoteApplication(InDesign::ApplicationID);
        else if (illustrator)
            remote_->setRemoteWindow(remote_->findWindow(kIllustratorWindow, kIllustratorWindow));
        else
            return false;
    }
    return true;
}

void PluginCommands::activateLater() {
    // The callback captures the raw channel pointer and not this object. It may run after the
    // object is gone, so it first checks that alive_ still exists and otherwise leaves the pointer
    // alone.
    std::weak_ptr<int> alive = alive_;
    URemoteProcess* remote = remote_.get();
    callLater(kActivateDelayMs, [alive, remote] {
        if (alive.lock())
            remote->queueActivate();
    });
}

void PluginCommands::sendChoosing(std::uint32_t code, const char* traceLine,
                                  const std::vector<WTicketT>& tickets,
                                  const WEffectiveProfileT& profile, const PluginData& plugin) {
    // The message is built and traced once, before the loop: a second attempt adds no second
    // trace, and the trace is there even when no application is found.
    const std::string message = jobMessage(tickets, profile, plugin);
    traceMessage(traceLine, tickets, profile, plugin);
    // The first attempt may use a target kept from an earlier call. If that send fails, the target
    // is released and the second attempt chooses among the programs running now; it throws if none
    // is left.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!chooseLayoutApplication())
            throw std::runtime_error("no layout process");
        if (remote_->sendRemoteCommand(code, message)) {
            activateLater();
            return;
        }
        // The target may be gone: let go of it, and choose anew.
        remote_->releaseRemoteApplication();
    }
    // Two failed sends are only logged. The caller gets an exception when no layout application
    // runs, but not in this case.
    TS_LOG_WARN("PluginCommands") << "the layout application did not take the command";
}

void PluginCommands::createLayoutForPlugin(const std::vector<WTicketT>& tickets,
                                           const WEffectiveProfileT& profile,
                                           const PluginData& plugin) {
    sendChoosing(remote::kCreateLayout, "---message to plugin: create layout.", tickets, profile,
                 plugin);
}

void PluginCommands::saveDetailsForPlugin(const std::vector<WTicketT>& tickets,
                                          const WEffectiveProfileT& profile,
                                          const PluginData& plugin) {
    sendChoosing(remote::kSaveDetails, "---message to plugin: save details.", tickets, profile,
                 plugin);
}

// Uses the target already set, for example by takePluginRecord. Unlike sendChoosing it neither
// asks nor tries again, and the activation is scheduled whatever the send returns.
void PluginCommands::exportForPlugin(const std::vector<WTicketT>& tickets,
                                     const WEffectiveProfileT& profile, const PluginData& plugin) {
    const std::string message = jobMessage(tickets, profile, plugin);
    traceMessage("---message to plugin: start export.", tickets, profile, plugin);
    remote_->sendRemoteCommand(remote::kStartExport, message);
    activateLater();
}

// Points the channel at the sender and then reads its job, so that later commands go back to where
// the request came from. A request with neither the known sender name nor a window leaves the
// target as it was.
PluginCommands::PluginJob PluginCommands::takePluginRecord(const LocalRequest& request) {
    if (request.sender == "InDesignCS")
        remote_->setRemoteApplication(InDesign::ApplicationID);
    // Comes after the sender test, so when a request has both, the window is set last.
    if (request.window != 0)
        remote_->setRemoteWindow(request.window);
    PluginJob job;
    // The ticket is given an empty message of its own before readPluginTicket receives it to fill.
    job.ticket = WTicketT(std::make_shared<umessage>());
    std::istringstream message(request.message, std::ios::in | std::ios::binary);
    readPluginTicket(message, job.ticket, job.plugin);
    return job;
}
