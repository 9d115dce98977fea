// Filling a new document: a PDF with the ticket found for it, a ticket
// handed over, a ticket file, a layout plug-in's export or details request,
// or the further destination groups of one input. Whether the document goes
// straight into a check or waits for the user is decided here.
#include "app/OpeningTickets.h"
#include "app/PluginData.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"

#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/system/Uuid.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace {

// The function-local static is built on first use, so a synchroniser can be registered during
// start-up, whatever the order in which other files' globals are initialised. The returned
// reference lets setter and reader work on the same object.
PublicationSynchroniser& publicationSynchroniser() {
    static PublicationSynchroniser synchroniser;
    return synchroniser;
}

// The application's database reader; none without an application or a
// database.
std::shared_ptr<TSDBReader> applicationReader() {
    return theApplication != nullptr ? theApplication->openDatabaseReader() : nullptr;
}

// The per-user switch of destination grouping (on unless switched off).
bool groupingEnabled() {
    // A setting that cannot be read counts as switched on: the exception is logged and ends here,
    // so a default ticket can still be built.
    try {
        UserSettings settings;
        return settings.get_bool("lookup_groupingEnabled", true);
    } catch (const std::exception& e) {
        TS_LOG_WARN("TSDocument::newDefaultTicket") << "grouping setting unreadable: " << e.what();
        return true;
    }
}

// Missing publications of the ticket synchronised first, when wanted.
void synchroniseMissingPublications(WTicketT& ticket) {
    if (!ticket.message() || !TSPreferences::isSet("LiveSync"))
        return;
    // Without a registered synchroniser the test is false and the ticket goes on as it is.
    if (const PublicationSynchroniser& synchroniser = publicationSynchroniser())
        synchroniser(ticket);
}

// A ticket whose destinations all resolve against the database: those that
// name a publisher or publication have publisher, publication and section.
bool destinationsResolve(WTicketT& ticket, const TSDocument& document,
                         const std::shared_ptr<TSDBReader>& reader) {
    // The model works on the caller's ticket through a pointer and lives only for this call. The
    // destinations must be loaded before the model can say whether they resolve.
    TicketModel model;
    model.setTicket(&ticket);
    model.loadDestinations(document.dataFolder(), document.userUnits(), reader, true);
    return model.allDestinationsResolved();
}

// The copy of the plug-in data the document keeps, and its group number.
void takePluginData(TSDocument& document, const PluginData& data) {
    auto copy = std::make_shared<PluginData>(data);
    // The session text is read before the move. Within the call itself the order of evaluating
    // arguments is not fixed, and the pointer could already be empty.
    const std::string session = copy->pluginSessionID.str();
    document.setPluginData(std::move(copy), session);
    document.groupNumber = data.groupIndex;
}

} // namespace

// Hands back the synchroniser that was set before, so that a caller can put it back later.
PublicationSynchroniser setPublicationSynchroniser(PublicationSynchroniser synchroniser) {
    return std::exchange(publicationSynchroniser(), std::move(synchroniser));
}

// ---- a PDF -------------------------------------------------------------------------

void TSDocument::openFile(const UFileSpecCore& path) {
    if (!path.is_file()) { // missing, or a pipe or device that would block
        newDefaultTicket(PageBox(), PageBox());
        setState(kStateTicketOnly);
        return;
    }
    // Set before the ticket search, because both the hot folder lookup and the reading of the PDF
    // take their name or path from this field.
    inputFile = path;
    updateTitle();

    WTicketT found;
    PageBox outer;
    PageBox inner;
    // A hot folder ticket wins over one inside the PDF. The PDF is then not read here at all, and
    // the two page boxes stay at their defaults, which does no harm since only the default ticket
    // uses them.
    bool haveTicket = findHotFolderTicket(inputFile.name(false), found);
    if (!haveTicket) {
        double bleed[4] = {0, 0, 0, 0};
        double trim[4] = {0, 0, 0, 0};
        // Starts again from an empty message, so nothing the hot folder lookup may have left in
        // the ticket mixes with what the PDF holds.
        found = WTicketT(std::make_shared<umessage>());
        haveTicket = readTicketFromPdf(inputFile, found, bleed, trim);
        // The boxes are taken even when the PDF holds no ticket, because the default ticket below
        // is built from them.
        outer = PageBox::fromEngine(bleed);
        inner = PageBox::fromEngine(trim);
    }

    if (haveTicket) {
        const std::shared_ptr<TSDBReader> reader = applicationReader();
        synchroniseMissingPublications(found);
        matchBookingsForTicket(reader, found);
        ticket = found;
        // A ticket that was found starts the check only if its destinations resolve; otherwise the
        // document stays in state 4 for the user. The AlwaysAskForTicket preference plays no part
        // on this path, it matters for default tickets only.
        if (destinationsResolve(ticket, *this, reader))
            check();
        else
            setState(kStateOpened);
        return;
    }

    newDefaultTicket(outer, inner);
    if (TSPreferences::isSet("AlwaysAskForTicket"))
        setState(kStateOpened);
    else
        check();
}

// An empty folder preference switches the lookup off, and openFile goes on to the PDF itself.
bool TSDocument::findHotFolderTicket(const ustring& name, WTicketT& outTicket) const {
    const ustring folder = TSPreferences::read("JobTicketHotFolder");
    if (folder.empty())
        return false;
    return readHotFolderTicket(UFileSpecCore::from_absolute(folder), name, outTicket);
}

void TSDocument::newDefaultTicket(const PageBox& outer, const PageBox& inner) {
    // The old ticket's "local" value outlives the replacement, so it has to be read before the
    // member is overwritten at the end. The local profile name steps in when there was no ticket
    // or the value is empty.
    ustring previousLocal;
    if (ticket.message() && !ticket.message()->empty())
        ticket.message()->get_string("local", 0, previousLocal);

    auto message = std::make_shared<umessage>();
    message->add_string("operator", TSPreferences::read("OperatorName"));
    message->add_string("local", previousLocal.empty() ? localProfileName() : previousLocal);
    // The field is written only when grouping is off; a ticket without it is the normal case.
    if (!groupingEnabled())
        message->append<bool>("groupingDisabled", umessage_details::type_bool, true);
    const umessage destination = defaultTicketDestination(outer, inner, uuid_text(uuid_create()));
    message->append<umessage>("destinations", umessage_details::type_message,
                              std::make_shared<umessage>(destination), true);
    ticket = WTicketT(message);
}

// ---- tickets -----------------------------------------------------------------------

void TSDocument::openWithTicket(const UFileSpecCore& path, const WTicketT& givenTicket) {
    // A wrapper without a message is no ticket: it is not well formed.
    WTicketT given = givenTicket;
    if (given.message())
        setTicketOperator(*given.message(), TSPreferences::read("OperatorName"));
    // The path is tested before the ticket. With no file, even a malformed ticket goes to
    // setTicketOnly, which replaces it by a default one; with a file, a malformed ticket is
    // dropped and openFile looks for another.
    if (!path.is_file()) {
        setTicketOnly(given);
        return;
    }
    if (!given.isWellFormed()) {
        openFile(path);
        return;
    }
    const std::shared_ptr<TSDBReader> reader = applicationReader();
    synchroniseMissingPublications(given);
    // The member must hold the ticket before prepareTicket, which is given only the reader. Unlike
    // openFile, this path goes to the check without asking whether the destinations resolve.
    ticket = given;
    matchBookingsForTicket(reader, ticket);
    prepareTicket(reader);
    inputFile = path;
    updateTitle();
    check();
}

// False means that the given ticket was refused and a default one built instead. The document ends
// in state 5 either way.
bool TSDocument::setTicketOnly(const WTicketT& givenTicket) {
    bool taken = false;
    if (givenTicket.message() && givenTicket.isWellFormed()) {
        const std::shared_ptr<TSDBReader> reader = applicationReader();
        ticket = givenTicket;
        synchroniseMissingPublications(ticket);
        matchBookingsForTicket(reader, ticket);
        prepareTicket(reader);
        taken = true;
    } else {
        newDefaultTicket(PageBox(), PageBox());
    }
    setState(kStateTicketOnly);
    return taken;
}

bool TSDocument::openTicketFile(const UFileSpecCore& path) {
    WTicketT read(std::make_shared<umessage>());
    if (readTicketFromFile(path, read)) {
        setTicketOperator(*read.message(), TSPreferences::read("OperatorName"));
        AssignDestinationJobKeys(*read.message(), ustring());
        ticketFile = path;
    } else {
        // Drops whatever a failed read may have left behind, so that setTicketOnly judges an empty
        // message.
        read = WTicketT(std::make_shared<umessage>());
    }
    return setTicketOnly(read);
}

// ---- layout plug-ins -----------------------------------------------------------------

void TSDocument::openFromPlugin(const WTicketT& messageTicket, const PluginData& data) {
    // A missing message becomes an empty one, so the steps below have a message to work on.
    ticket = messageTicket.message() ? messageTicket : WTicketT(std::make_shared<umessage>());
    const std::shared_ptr<TSDBReader> reader = applicationReader();
    matchBookingsForTicket(reader, ticket);
    prepareTicket(reader);
    takePluginData(*this, data);

    const UFileSpecCore exported = pluginData()->exportedFileSpec;
    // Looks beside the export for a finished PDF: if name(false) gives "Ad", the candidate is
    // "Ad.pdf" in the same folder. When it exists, the plug-in data is pointed at it and
    // distilling is skipped.
    UFileSpecCore candidate = exported;
    if (candidate.go_up() && candidate.append(exported.name(false) + ".pdf") &&
        candidate.is_file()) {
        pluginData()->exportedFileSpec = candidate;
        openWithTicket(candidate, ticket);
        return;
    }
    setState(kStateNeedsDistil);
    distil(exported);
}

void TSDocument::openPluginDetails(const WTicketT& messageTicket, const PluginData& data,
                                   bool existingLayout) {
    ticket = messageTicket.message() ? messageTicket : WTicketT(std::make_shared<umessage>());
    const std::shared_ptr<TSDBReader> reader = applicationReader();
    matchBookingsForTicket(reader, ticket);
    prepareTicket(reader);
    takePluginData(*this, data);

    // Destinations from the ticket file are added behind those of the message, each as its own
    // copy. With three in the file, i takes 0, 1 and 2, and the failed fetch at 3 ends the loop.
    WTicketT fromFile(std::make_shared<umessage>());
    if (readTicketFromFile(data.ticketFileSpec, fromFile)) {
        AssignDestinationJobKeys(*fromFile.message(), ustring());
        std::shared_ptr<umessage> destination;
        for (uint64_t i = 0; fromFile->get_message_ptr("destinations", i, destination); ++i)
            ticket->append<umessage>("destinations", umessage_details::type_message,
                                     std::make_shared<umessage>(*destination), true);
    }
    // The default ticket still takes over "local" from the ticket it replaces.
    if (!ticket.isWellFormed() || ticket.destinationCount() == 0)
        newDefaultTicket(PageBox(), PageBox());
    setState(existingLayout ? kStatePluginLayout : kStatePluginDetails);
}

// ---- several documents -------------------------------------------------------------

void TSDocument::openDocumentsForGroups(const std::vector<WTicketT>& tickets,
                                        const UFileSpecCore& path, int firstGroup) {
    int group = firstGroup;
    for (const WTicketT& groupTicket : tickets) {
        TSDocument* document = createOwned(applicationReader());
        // Set before the ticket is opened, since opening can already start the check. With
        // firstGroup 2, three tickets get the groups 2, 3 and 4.
        document->groupNumber = group++;
        document->openWithTicket(path, groupTicket);
        document->showAndTitle();
    }
}

void openDocumentsForTickets(const std::vector<WTicketT>& tickets, const UFileSpecCore& path,
                             bool deferred) {
    for (const WTicketT& jobTicket : tickets) {
        TSDocument* document = TSDocument::createOwned(applicationReader());
        document->openWithTicket(path, jobTicket);
        document->showAndTitle();
        if (deferred && document->view != nullptr)
            document->view->postDeferred();
    }
}

// ---- window --------------------------------------------------------------------------

void TSDocument::showAndTitle() {
    if (view != nullptr)
        view->showWindow();
    updateTitle();
}

void TSDocument::updateTitle() {
    const ustring title = documentTitle();
    // An empty title leaves the window's present one in place.
    if (!title.empty() && view != nullptr)
        view->setTitle(title);
}
