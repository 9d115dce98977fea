// Handing a job back to the layout application (a new layout, the ticket
// details saved into the layout, or an export of the layout for checking),
// the same for tickets of the job list that have no document, and the soft
// proof of a job that the check left deliverable only after one.
#include "app/PluginData.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"

#include "Output/SanitizeFilename.h"
#include "ticketHandling/Privileges.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"

#include <memory>
#include <string>
#include <utility>

namespace {

// Exports started by this process; each takes the next number for its
// folder "ex<n>".
int exportCounter = 0;

// The application, whose view speaks to the layout plug-ins; null when
// there is none to hand anything to.
TSApplication* pluginChannel() {
    return theApplication != nullptr && theApplication->view != nullptr ? theApplication : nullptr;
}

// The privilege bits of the preferences.
long privilegeBits() {
    TSPreferences& preferences = TSPreferences::instance();
    preferences.lockForRead();
    const long bits = preferences.privilegeBits();
    preferences.unlockRead();
    return bits;
}

bool isActive(const WTicketT& ticket) {
    bool active = false;
    return ticket.hasRecord() && ticket->get_bool(ustring("active"), 0, active) && active;
}

// The first active ticket of the list, or null.
const WTicketT* firstActive(const std::vector<WTicketT>& tickets) {
    for (const WTicketT& ticket : tickets)
        if (isActive(ticket))
            return &ticket;
    return nullptr;
}

bool isEmptyProfile(const WEffectiveProfileT& profile) {
    return !profile.hasRecord() || profile->empty();
}

// The ticket's "what" without its extension: the name a layout of it gets.
ustring layoutNameOf(const WTicketT& ticket) {
    if (!ticket.hasRecord())
        return {};
    ustring name = ticket->what();
    const ustring::size_type dot = name.rfind('.');
    if (dot != ustring::npos)
        name = name.substr(0, dot);
    return name;
}

enum class HandBack { createLayout, saveDetails };

// A temporary document over the application's reader takes the first
// ticket and hands the whole list back; it is deleted on every way out.
bool handBackForTickets(const std::vector<WTicketT>& tickets, HandBack what) {
    if (tickets.empty() || pluginChannel() == nullptr)
        return false;
    auto document = std::make_unique<TSDocument>(theApplication->openDatabaseReader());
    document->setTicketOnly(tickets.front());
    if (what == HandBack::createLayout)
        document->createLayout(tickets);
    else
        document->saveDetails(tickets);
    return true;
}

} // namespace

// ---- hand-back -----------------------------------------------------------------------

namespace {

// The profile handed back with the tickets: the active ticket's, else (no
// ticket active, or an empty profile) the first ticket's.
WEffectiveProfileT handBackProfile(const TSDocument& document,
                                   const std::vector<WTicketT>& tickets) {
    if (const WTicketT* active = firstActive(tickets)) {
        WEffectiveProfileT profile = document.effectiveProfileFor(*active);
        if (!isEmptyProfile(profile))
            return profile;
    }
    return document.effectiveProfileFor(tickets.front());
}

// The document's plug-in data, a default one made first when it has none.
PluginData& pluginDataOf(TSDocument& document) {
    if (!document.pluginData())
        document.setPluginData(std::make_shared<PluginData>(), std::string());
    return *document.pluginData();
}

} // namespace

void TSDocument::createLayout(const std::vector<WTicketT>& tickets) {
    TSApplication* channel = pluginChannel();
    if (tickets.empty() || channel == nullptr) {
        TS_LOG_WARN("TSDocument::createLayout")
            << (tickets.empty() ? "no tickets to hand back" : "no application to hand back to");
        return;
    }
    const WEffectiveProfileT profile = handBackProfile(*this, tickets);
    PluginData& data = pluginDataOf(*this);
    data.layoutName = layoutNameOf(ticket);
    setState(kStateHandedBack);
    channel->createLayoutForPlugin(tickets, profile, data);
}

void TSDocument::saveDetails(const std::vector<WTicketT>& tickets) {
    TSApplication* channel = pluginChannel();
    if (tickets.empty() || channel == nullptr) {
        TS_LOG_WARN("TSDocument::saveDetails")
            << (tickets.empty() ? "no tickets to hand back" : "no application to hand back to");
        return;
    }
    const WEffectiveProfileT profile = handBackProfile(*this, tickets);
    const PluginData& data = pluginDataOf(*this);
    setState(kStateHandedBack);
    channel->saveDetailsForPlugin(tickets, profile, data);
}

int TSDocument::exportCount() {
    return exportCounter;
}

bool TSDocument::exportFile(const std::vector<WTicketT>& tickets) {
    TSApplication* channel = pluginChannel();
    const WTicketT* active = firstActive(tickets);
    if (active == nullptr || channel == nullptr)
        return false;
    const WEffectiveProfileT profile = effectiveProfileFor(*active);
    if (isEmptyProfile(profile))
        return false;

    if (!layoutSizeMatchesTicket(*active)) {
        const int answer =
            view != nullptr ? view->askExportWrongSize() : TSDocumentInterface::kCancelExport;
        if (answer == TSDocumentInterface::kSaveDetailsInstead) {
            saveDetails(tickets);
            if (view != nullptr)
                view->closeWindow();
            return true;
        }
        if (answer != TSDocumentInterface::kExportAnyway)
            return true;
    }

    // The page-range dialog edits the lists of the document's plug-in data;
    // a document without one works on a default that it keeps only when
    // the export goes on.
    std::shared_ptr<PluginData> data = mPluginData ? mPluginData : std::make_shared<PluginData>();
    if (view == nullptr ||
        !view->askPageRange(data->pageLabelRanges, data->exportRanges, data->layoutCurrentPage,
                            data->isSelectionBasedExport))
        return true;

    // A fresh folder the layout application exports into. Without it there
    // is nothing to hand over: the export has not happened.
    const int number = ++exportCounter;
    UFileSpecCore folder;
    if (!UFileSpecCore::temporary_folder(folder) ||
        !folder.append(ustring("ex%0").arg_int(number)) || !folder.mkdir()) {
        TS_LOG_ERROR("TSDocument::exportFile")
            << "cannot create the export folder " << folder.path();
        return false;
    }
    if (!mPluginData)
        setPluginData(data, std::string());

    data->tempFolder = folder;
    if (data->documentName.empty())
        data->documentName = ustring_load(ustring("Untitled"), ustring("TSDocument"));
    SanitizeFilename(data->documentName, allowAnyCharacter() ? kSanitizeLenient : kSanitizeStrict,
                     "pdf");
    data->exportedFileSpec = folder;
    data->exportedFileSpec.append((privilegeBits() & privileges::kForceEPSexport) != 0
                                      ? ustring("EPS Export")
                                      : ustring("PDF Export"));
    data->layoutName = layoutNameOf(ticket);
    setState(kStateHandedBack);
    channel->exportForPlugin(tickets, profile, *data);
    if (view != nullptr)
        view->closeWindow();
    return true;
}

// ---- job-list entries ------------------------------------------------------------------

bool createLayoutForTickets(const std::vector<WTicketT>& tickets) {
    return handBackForTickets(tickets, HandBack::createLayout);
}

bool saveDetailsForTickets(const std::vector<WTicketT>& tickets) {
    return handBackForTickets(tickets, HandBack::saveDetails);
}

// ---- soft proof ------------------------------------------------------------------------

namespace {

constexpr const char* kNeedsSoftProof = "NeedsSoftProof";

// The index of the first entry of the report's "problems" of the soft-proof
// kind, or -1.
long long firstSoftProofProblem(const umessage& report) {
    uint64_t count = 0;
    if (!report.value_count(ustring("problems"), count))
        return -1;
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> problem;
        if (report.get_message_ptr(ustring("problems"), i, problem) && problem &&
            problem->what() == ustring(kNeedsSoftProof))
            return static_cast<long long>(i);
    }
    return -1;
}

} // namespace

bool TSDocument::startSoftProof() {
    std::shared_ptr<umessage> information;
    if (mState == kStateNeedsSoftProof) {
        const umessage& report = currentReport();
        const long long index = firstSoftProofProblem(report);
        std::shared_ptr<umessage> problem;
        std::shared_ptr<umessage> info;
        if (index >= 0 &&
            report.get_message_ptr(ustring("problems"), static_cast<uint64_t>(index), problem) &&
            problem->get_message_ptr(ustring("info"), 0, info) && info)
            information = std::make_shared<umessage>(*info); // the session works on its own copy
    }
    if (view == nullptr)
        return false;
    return view->runSoftProof(information);
}

void TSDocument::onSoftProofFinished(const umessage& result) {
    if (view != nullptr)
        view->showWindow();
    bool accepted = false;
    if (!result.get_bool(ustring("accepted"), 0, accepted) || !accepted)
        return;
    umessage& report = fixReport.empty() ? checkReport : fixReport;
    const long long index = firstSoftProofProblem(report);
    if (index >= 0) {
        report.erase_value(ustring("problems"), static_cast<uint64_t>(index));
        setState(kStateReady);
    }
    report.erase(ustring("softproof"));
    report.add_message_copy(ustring("softproof"), result);
}
