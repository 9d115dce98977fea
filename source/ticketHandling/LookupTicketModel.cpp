/*
 * Adds booking-number lookup, duplicate search, reference checks, merging and file saving to the
 * ticket model. A lookup starts in lookupBooking, which resets the destination's state, picks a
 * plugin from the metadata entries and queries it; distributeBookingReply then spreads the
 * insertions over destinations and recordBooking takes over one at a time. The outcome is kept in
 * the ticket itself, in "bookingMatched" under the destination's identifier, so it travels with
 * the ticket, and the methods that read or drop it do nothing without one.
 */
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/MessageValues.h"

#include "ticketHandling/BookingQuery.h"
#include "ticketHandling/MetadataDefinition.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"

#include "tsdb/source/FileSync.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <tuple>
#include <unistd.h>

namespace {

using namespace ticketvalues;

using umessage_details::type_bool;
using umessage_details::type_message;
using umessage_details::type_string;

struct PreferenceValues {
    ustring operatorName;
    ustring units;
    ustring localName;
    UFileSpecCore dataFolder;
};

PreferenceValues preferenceValues() {
    // The values are copied out under the read lock, so callers get one consistent set and do not
    // hold the lock during the long operations they pass it to.
    TSPreferences& preferences = TSPreferences::instance();
    preferences.lockForRead();
    PreferenceValues values{preferences.value("OperatorName"), preferences.value("UserUnits"),
                            preferences.value("LocalProfileName"),
                            UFileSpecCore(preferences.dataFolder())};
    preferences.unlockRead();
    return values;
}

int maxBookingInsertions() {
    const ustring text = getConfigValue("BOOKINGMAXINSERTIONS");
    // atoi gives 0 for empty or non-numeric text, so "", "abc", "0" and "-5" all lead to the
    // default, while "50" gives 50. The result is therefore above zero whenever the setting
    // decides it.
    const int value = std::atoi(text.c_str());
    return value > 0 ? value : kDefaultMaxBookingInsertions;
}

// The shared "bookingMatched" message of the ticket, created when asked.
std::shared_ptr<umessage> bookingStates(umessage& ticket, bool create) {
    std::shared_ptr<umessage> states;
    if (ticket.get_message_ptr("bookingMatched", 0, states) && states)
        return states;
    if (!create)
        return nullptr;
    // A field of this name that holds no usable message is removed first, because append adds a
    // further value and readers look at index 0. The new message is shared with the ticket, so
    // what callers change through the pointer needs no storing back.
    ticket.erase("bookingMatched");
    states = std::make_shared<umessage>();
    ticket.append<umessage>("bookingMatched", type_message, states);
    return states;
}

umessage bookingState(bool matched, const ustring& error) {
    umessage state;
    state.append<bool>("matched", type_bool, matched);
    state.append<ustring>("error", type_string, error);
    return state;
}

bool listHas(const umessage& entry, const char* key, const ustring& text) {
    uint64_t count = 0;
    entry.value_count(key, count);
    for (uint64_t i = 0; i < count; ++i) {
        ustring value;
        // A "*" in the list fits any text. An absent field leaves the count at 0 and fits none.
        if (entry.get_string(key, i, value) && (value == text || value == "*"))
            return true;
    }
    return false;
}

// The ticket file just written reads back as the own record, well formed,
// with as many destinations as the ticket.
bool savedTicketReadsBack(const UFileSpecCore& file, const umessage& ticket) {
    std::ifstream input;
    file.open_ifstream(input, std::ios::binary);
    umessage back;
    if (!input || readTicketStream(input, back) != TicketFormat::record ||
        !TicketIsWellFormed(&back))
        return false;
    // Both counts start at 0, so a ticket without destinations compares as 0 against 0 and passes.
    uint64_t written = 0, read = 0;
    ticket.value_count("destinations", written);
    back.value_count("destinations", read);
    return written == read;
}

} // namespace

ustring lookupText(const char* source) {
    return ustring_load(source, "lookup");
}

LookupTicketModel::LookupTicketModel() : mMetadataDefinition(metadataDefinitionEntries()) {}

LookupTicketModel::~LookupTicketModel() {
    // Runs before the members and the base class are destroyed, so no slot is still connected
    // while the model is taken apart.
    userFieldChanged.disconnect_all_slots();
}

bool LookupTicketModel::setUserFieldValue(const ustring& code, const ustring& value) {
    if (code == "BkNo") {
        bool readOnly = false;
        // The comparison must precede the base call, which is given the new value; afterwards
        // there would be no old number left to compare with. Entering the same number again keeps
        // the match.
        if (value != userFieldValue(code, readOnly))
            forgetBookingMatch(currentDestination().get());
    }
    TicketModel::setUserFieldValue(code, value);
    // Slots can turn the result to false through the pointer, and without slots it stays true. The
    // value has been passed to the base class by then, so false does not by itself take it back.
    bool result = true;
    userFieldChanged(code, &result);
    return result;
}

void LookupTicketModel::setGroupingEnabled(bool enabled) {
    TicketModel::setGroupingEnabled(enabled);
    // The switch is already made at this point. Failing to store it as a preference is logged and
    // not passed on to the caller.
    try {
        UserSettings settings;
        settings.set_bool("lookup_groupingEnabled", enabled);
    } catch (const std::exception& error) {
        TS_LOG_WARN("LookupTicketModel::setGroupingEnabled") << error.what();
    }
}

void LookupTicketModel::findDuplicateDestinations() {
    // Cleared before the early return, so that groups found earlier do not outlive a change to a
    // ticket with fewer than two destinations.
    mDuplicateGroups.clear();
    const auto destinations = ticketDestinations();
    if (destinations.size() < 2)
        return;
    // Destinations with equal publisher, publication and section gather under one key. Three
    // destinations a, b and c, of which a and b agree, give the sets {a, b} and {c}; only the
    // first has more than one member and becomes a group.
    std::map<std::tuple<ustring, ustring, ustring>, std::set<ustring>> byKey;
    for (const auto& destination : destinations) {
        if (!destination)
            continue;
        byKey[{stringAt(*destination, "publisher"), stringAt(*destination, "publication"),
               stringAt(*destination, "section")}]
            .insert(stringAt(*destination, "identifier"));
    }
    for (auto& [key, identifiers] : byKey)
        if (identifiers.size() > 1)
            mDuplicateGroups.push_back(identifiers);
}

// Answers from the last run of findDuplicateDestinations; changes made to the ticket since then
// are not seen.
bool LookupTicketModel::isDuplicateDestination(const ustring& identifier) const {
    for (const auto& group : mDuplicateGroups)
        if (group.count(identifier) != 0)
            return true;
    return false;
}

bool LookupTicketModel::checkDatabaseReferences(std::vector<ustring>& messages) {
    bool result = true;
    for (const auto& destination : ticketDestinations()) {
        if (!destination)
            continue;
        if (stringAt(*destination, "publication").empty() &&
            stringAt(*destination, "publisher").empty())
            continue;
        // The loop goes on after a failure, so one pass gathers the messages of all destinations.
        if (!checkDestinationReferences(*destination, messages))
            result = false;
    }
    return result;
}

bool LookupTicketModel::checkDestinationReferences(const umessage& destination,
                                                   std::vector<ustring>& messages) {
    auto resolved = findDestination(stringAt(destination, "identifier"));
    // Fails without a message when the identifier leads to no destination, so a false result can
    // come with an empty list.
    if (!resolved)
        return false;
    // Country, publisher and publication keep their code at index 0 and the name used in the
    // messages at index 1.
    const ustring country = stringAt(destination, "country", 1);
    // An ID of 0 counts as not found, just like a null pointer.
    if (resolved->publisher() && resolved->publisher()->publisherID != 0) {
        if (resolved->publication() && resolved->publication()->publicationID != 0)
            return true;
        const ustring name = stringAt(destination, "publication", 1);
        if (!name.empty())
            messages.push_back(
                country.empty()
                    ? lookupText("Missing publication: \"%0\".").arg(name)
                    : lookupText("Missing publication: \"%0\" from %1.").arg(name).arg(country));
        // The publisher is known here, so only the publication pair is emptied.
        resolved->setPublicationPair(ustring(), ustring());
        return false;
    }
    const ustring name = stringAt(destination, "publisher", 1);
    if (!name.empty())
        messages.push_back(
            country.empty()
                ? lookupText("Missing publisher: \"%0\".").arg(name)
                : lookupText("Missing publisher: \"%0\" from %1.").arg(name).arg(country));
    // Without a known publisher the publication has nothing to belong to, so both pairs are
    // emptied.
    resolved->setPublisherPair(ustring(), ustring());
    resolved->setPublicationPair(ustring(), ustring());
    return false;
}

void LookupTicketModel::mergeTickets(const Reader& reader, const std::vector<WTicketT>& tickets,
                                     bool replace, ustring& firstIdentifier) {
    WTicketT merged;
    for (const WTicketT& ticket : tickets) {
        // The first ticket with content is taken whole; later ones contribute their destinations
        // only, so every other field of the result comes from that first ticket. An empty ticket
        // taken earlier is replaced by the next one.
        if (!merged.message() || merged->empty()) {
            merged = ticket;
            continue;
        }
        if (!ticket.message())
            continue;
        uint64_t count = 0;
        ticket->value_count("destinations", count);
        for (uint64_t i = 0; i < count; ++i) {
            umessage destination;
            if (ticket->get_message_at("destinations", i, destination))
                merged->append_message_copy("destinations", destination);
        }
    }
    // Cleared up front so the caller gets an empty identifier when there was nothing to merge; the
    // model's own ticket is then left as it was.
    firstIdentifier.clear();
    if (!merged.message())
        return;
    // Form and job keys are settled before the first identifier is read and before bookings are
    // matched by identifier, so both steps see the destinations in their final state.
    MakeTicketWellFormed(merged.message().get());
    AssignDestinationJobKeys(*merged, ustring());
    umessage first;
    if (merged->get_message_at("destinations", 0, first))
        firstIdentifier = stringAt(first, "identifier");
    // Has to come before the ticket is handed over, so that the match states are already in it
    // when the model takes it.
    matchBookingsForTicket(reader, merged);
    const PreferenceValues values = preferenceValues();
    replaceOrAppendTicket(values.dataFolder, values.units, reader, merged, replace,
                          values.localName, values.operatorName);
}

std::shared_ptr<BDestination> LookupTicketModel::addDestinationLike(const Reader& reader,
                                                                    const umessage* model) {
    const PreferenceValues values = preferenceValues();
    return addDestination(values.dataFolder, values.units, reader, model, values.localName,
                          values.operatorName);
}

void LookupTicketModel::selectSettings(const ustring& name) {
    const PreferenceValues values = preferenceValues();
    setLocalSettings(name, values.dataFolder, values.localName);
}

bool LookupTicketModel::saveTicketFile(const ustring& path) {
    if (!mTicket || !mTicket->message() || !mTicket->isWellFormed())
        return false;
    UFileSpecCore target(path);
    target.set_extension("tsticket");
    UFileSpecCore sibling = target;
    // The process id keeps two processes that save the same ticket from writing into one sibling.
    // For "job.tsticket" and process 4711 the sibling is "job.tsticket.4711.part".
    sibling.set_extension(ustring::format("tsticket.%d.part", static_cast<int>(::getpid())));
    bool written = false;
    {
        std::ofstream output(sibling.native_path(), std::ios::binary | std::ios::trunc);
        written = output && writeTicketFile(output, *mTicket);
        // Closing writes out the last buffered bytes, and an error there shows only in fail()
        // afterwards. Left to the destructor, it would go unnoticed.
        output.close();
        written = written && !output.fail();
    }
    // The new file takes the old one's place only when it reads back as a
    // well-formed ticket with the same destinations, and only once its data
    // is on the storage (tickets often live on a shared folder).
    written = written && savedTicketReadsBack(sibling, *mTicket->message());
    if (!written || !tsdb::renameDurably(sibling, target)) {
        // Reached after a failed open as well, when there may be no sibling to delete, so the
        // result of remove is ignored. The target has not been replaced.
        std::remove(sibling.native_path().c_str());
        TS_LOG_ERROR("LookupTicketModel::saveTicketFile") << "cannot write " << target.path();
        return false;
    }
    return true;
}

// ---- booking matching ----------------------------------------------------

bool LookupTicketModel::supportsLookupFor(const DBPublisher* publisher,
                                          const DBPublication* publication) const {
    if (publication && publisher) {
        for (const umessage& entry : mMetadataDefinition) {
            ustring pcode;
            // An entry without "pcode" fits every publisher in this pass; one with a different
            // code is skipped.
            if (entry.get_string("pcode", 0, pcode) && pcode != publisher->code)
                continue;
            if (listHas(entry, "ncode", publication->code))
                return true;
        }
    }
    if (publisher) {
        for (const umessage& entry : mMetadataDefinition)
            if (!entry.has_field("ncode") && stringAt(entry, "pcode") == publisher->code &&
                entry.has_field("pcode"))
                return true;
    }
    return false;
}

bool LookupTicketModel::supportsBookingLookup(const BDestination* destination) const {
    if (!destination)
        return false;
    return supportsLookupFor(destination->publisher().get(), destination->publication().get());
}

ustring LookupTicketModel::bookingPluginForPublication(const DBPublisher& publisher,
                                                       const DBPublication& publication) const {
    for (const umessage& entry : mMetadataDefinition) {
        ustring pcode;
        if (entry.get_string("pcode", 0, pcode) && pcode != publisher.code)
            continue;
        // The first fitting entry decides, so the order of the entries matters. If it has no
        // plugin, lookupBooking treats the empty result like no entry at all and tries the
        // publisher next.
        if (listHas(entry, "ncode", publication.code))
            return stringAt(entry, "plugin");
    }
    return ustring();
}

ustring LookupTicketModel::bookingPluginForPublisher(const DBPublisher& publisher) const {
    for (const umessage& entry : mMetadataDefinition) {
        ustring pcode;
        // Here "pcode" must be present and equal; whether the entry also has "ncode" plays no
        // part.
        if (entry.get_string("pcode", 0, pcode) && pcode == publisher.code)
            return stringAt(entry, "plugin");
    }
    return ustring();
}

// Tells whether a result was recorded at all, matched or not; isBookingMatched reads the stored
// value. Both ask for the states without creating them, so a query does not alter the ticket.
bool LookupTicketModel::hasBookingState(const BDestination* destination) const {
    if (!destination || !mTicket || !mTicket->message())
        return false;
    auto states = bookingStates(*mTicket->message(), false);
    std::shared_ptr<umessage> state;
    return states && states->get_message_ptr(destination->firstString("identifier"), 0, state) &&
           state && state->contains("matched", type_bool, 0);
}

bool LookupTicketModel::isBookingMatched(const BDestination* destination) const {
    if (!destination || !mTicket || !mTicket->message())
        return false;
    auto states = bookingStates(*mTicket->message(), false);
    std::shared_ptr<umessage> state;
    bool matched = false;
    return states && states->get_message_ptr(destination->firstString("identifier"), 0, state) &&
           state && state->get_bool("matched", 0, matched) && matched;
}

void LookupTicketModel::forgetBookingMatch(const BDestination* destination) {
    if (!destination || !mTicket || !mTicket->message())
        return;
    // The whole entry goes, rather than being set to unmatched, so the destination counts as not
    // looked up again.
    if (auto states = bookingStates(*mTicket->message(), false))
        states->erase(destination->firstString("identifier"));
}

bool LookupTicketModel::currentHasBookingState() const {
    return hasBookingState(currentDestination().get());
}

bool LookupTicketModel::currentSupportsBookingLookup() const {
    return supportsBookingLookup(currentDestination().get());
}

bool LookupTicketModel::recordBookingResult(const Reader& reader,
                                            const std::shared_ptr<BDestination>& destination,
                                            const umessage& reply) {
    // Without a chosen insertion, recordBooking searches the reply for the one with the
    // destination's identifier.
    return recordBooking(reader, destination, reply, nullptr);
}

bool LookupTicketModel::recordBooking(const Reader& reader,
                                      const std::shared_ptr<BDestination>& destination,
                                      const umessage& reply, const umessage* chosen) {
    if (!destination || !mTicket || !mTicket->message())
        return false;
    auto states = bookingStates(*mTicket->message(), true);
    const ustring identifier = destination->firstString("identifier");
    // The old state gives way to an unmatched one before the reply is looked at, so each failing
    // return below leaves a definite result behind. lookupBooking passes an empty reply just for
    // this reset. The new state is shared with the ticket, so later changes to it show there
    // directly.
    states->erase(identifier);
    auto state = std::make_shared<umessage>(bookingState(false, ustring()));
    states->append<umessage>(identifier, type_message, state);
    if (reply.empty())
        return false;
    ustring error;
    std::shared_ptr<umessage> coded;
    // An "ERROR" message is joined from its two parts, so CODE "12" and DESCRIPTION "Unknown
    // number" become "12 - Unknown number". A plain "error" text is used as it is.
    if (reply.get_message_ptr("ERROR", 0, coded) && coded)
        error =
            ustring("%0 - %1").arg(stringAt(*coded, "CODE")).arg(stringAt(*coded, "DESCRIPTION"));
    else
        error = stringAt(reply, "error");
    if (!error.empty()) {
        // The empty text stored with the fresh state is removed first; otherwise the new one would
        // land behind it at index 1.
        state->erase("error");
        state->append<ustring>("error", type_string, error);
        return false;
    }
    // Returns true so that it can end a condition; it runs only once applyBookingReply has
    // succeeded.
    auto matched = [&] {
        state->erase("matched");
        state->append<bool>("matched", type_bool, true);
        return true;
    };
    if (chosen)
        return destination->applyBookingReply(reader, *chosen) && matched();
    // The reply destinations are read where they are stored, never copied.
    uint64_t count = 0;
    reply.value_count("destinations", count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> replyDestination;
        if (!reply.get_message_ptr("destinations", i, replyDestination) || !replyDestination ||
            stringAt(*replyDestination, "identifier") != identifier)
            continue;
        // When the take-over fails, the search goes on to a later insertion with the same
        // identifier.
        if (destination->applyBookingReply(reader, *replyDestination))
            return matched();
    }
    return false;
}

bool LookupTicketModel::distributeBookingReply(const Reader& reader,
                                               const std::shared_ptr<BDestination>& destination,
                                               const umessage& reply) {
    // The presence of the field decides, even if its text is empty. The error is recorded at the
    // looked-up destination alone, and no insertion is taken over.
    if (reply.has_field("error") || reply.has_field("ERROR")) {
        recordBookingResult(reader, destination, reply);
        return false;
    }
    uint64_t count = 0;
    reply.value_count("destinations", count);
    if (count == 0 || !destination)
        return false;
    // With a limit of 50, a reply of 120 insertions is cut to those with index 0 to 49.
    const uint64_t limit = static_cast<uint64_t>(maxBookingInsertions());
    if (count > limit) {
        TS_LOG_WARN("LookupTicketModel::distributeBookingReply")
            << "booking reply with " << static_cast<uint64_t>(count) << " insertions: the first "
            << static_cast<uint64_t>(limit) << " are taken over";
        count = limit;
    }
    // Reply destination i goes to the looked-up destination for i = 0 and to
    // a new destination modelled on it for every further one: on it as it is
    // once the first insertion has been taken over, so that the shared user
    // fields that insertion brought reach the others too. Each new
    // destination is made only when its take-over is reached, so a take-over
    // that fails leaves no blank destinations behind it; they are added
    // without regrouping and the ticket is grouped once at the end.
    const PreferenceValues values = preferenceValues();
    std::optional<umessage> model;
    // Read before the loop, because the first take-over works on this same destination and could
    // change them. The added destinations get the codes it had at the start.
    const ustring countryCode = destination->firstString("country");
    const ustring publisherCode = destination->firstString("publisher");
    bool added = false;
    bool result = true;
    for (uint64_t i = 0; i < count && result; ++i) {
        std::shared_ptr<umessage> replyDestination;
        if (!reply.get_message_ptr("destinations", i, replyDestination) || !replyDestination) {
            result = false;
            break;
        }
        std::shared_ptr<BDestination> target = destination;
        if (i > 0) {
            if (!model)
                model = *destination->message();
            target = addDestinationRegrouping(values.dataFolder, values.units, reader, &*model,
                                              values.localName, values.operatorName, false);
            if (!target) {
                result = false;
                break;
            }
            added = true;
            umessage& message = *target->message();
            // Replaces what came from the model by the saved code. The empty second value keeps
            // the name's place at index 1, where checkDestinationReferences reads it.
            message.erase("country");
            if (!countryCode.empty()) {
                message.append<ustring>("country", type_string, countryCode, true);
                message.append<ustring>("country", type_string, ustring(), true);
            }
            message.erase("publisher");
            if (!publisherCode.empty()) {
                message.append<ustring>("publisher", type_string, publisherCode, true);
                message.append<ustring>("publisher", type_string, ustring(), true);
            }
        }
        // The insertion is passed explicitly, since the identifier of an added destination need
        // not occur in the reply. A failure ends the loop, and what was taken over before it
        // stays.
        result = recordBooking(reader, target, reply, replyDestination.get());
    }
    // Also runs after a failure, because destinations added before it are in the ticket but not
    // yet grouped.
    if (added)
        buildGroups(values.dataFolder, values.units, reader);
    return result;
}

int LookupTicketModel::lookupBooking(const Reader& reader,
                                     const std::shared_ptr<BDestination>& destination,
                                     bool takeAll) {
    if (!destination)
        return kLookupNothingDone;
    // Done ahead of all checks, so even a call that ends with nothing done has dropped the earlier
    // match.
    recordBookingResult(reader, destination, umessage());
    auto field = destination->userField("BkNo");
    const ustring number = field ? stringAt(*field, "value") : ustring();
    if (number.empty())
        return kLookupNothingDone;
    umessage query;
    query.append<ustring>("BkNo", type_string, number);
    ustring plugin;
    // The plugin for the publication is tried first, and its query names both publisher and
    // publication. Only when there is none does the publisher's plugin step in, with the publisher
    // alone, so the code is not added twice.
    if (destination->publication() && destination->publisher()) {
        plugin =
            bookingPluginForPublication(*destination->publisher(), *destination->publication());
        if (!plugin.empty()) {
            query.append<ustring>("publisher", type_string, destination->publisher()->code);
            query.append<ustring>("publication", type_string, destination->publication()->code);
        }
    }
    if (plugin.empty() && destination->publisher()) {
        plugin = bookingPluginForPublisher(*destination->publisher());
        if (!plugin.empty())
            query.append<ustring>("publisher", type_string, destination->publisher()->code);
    }
    if (plugin.empty())
        return kLookupNothingDone;
    ustring userName, password;
    // Without a reader the query goes out with an empty user name and password.
    if (reader) {
        const DBUser user = reader->getUser();
        if (!user.part1.empty() || !user.part2.empty())
            userName = user.part1 + " " + user.part2;
        password = user.password;
    }
    umessage reply;
    const BookingQueryResult queried = queryBookingNumber(plugin, userName, password, query, reply);
    // Tested before the error. The destination keeps the unmatched state without error text that
    // was set at the start.
    if (queried.cancelled)
        return kLookupCancelled;
    if (!queried.error.empty()) {
        // A failed request is no answer: only its cause is kept.
        umessage failure;
        failure.append<ustring>("error", type_string, queried.error);
        recordBookingResult(reader, destination, failure);
        return kLookupNotMatched;
    }
    // Keeps the first insertion whose own number equals the one asked for. If none does, the reply
    // ends up without destinations, and distributeBookingReply returns false for a count of 0.
    if (!takeAll) {
        umessage only;
        uint64_t count = 0;
        reply.value_count("destinations", count);
        for (uint64_t i = 0; i < count; ++i) {
            std::shared_ptr<umessage> candidate;
            if (reply.get_message_ptr("destinations", i, candidate) && candidate &&
                stringAtPathOr(*candidate, "userFields/BkNo/value", ustring()) == number) {
                only.append<umessage>("destinations", type_message, candidate);
                break;
            }
        }
        reply.swap(only);
    }
    return distributeBookingReply(reader, destination, reply) ? kLookupMatched : kLookupNotMatched;
}

// Marks bookings as matched without asking a plugin: a read-only destination that supports the
// lookup and carries a number is taken as already booked. A temporary model is set on the caller's
// ticket to find the destinations, and the states are written into that ticket.
void matchBookingsForTicket(const std::shared_ptr<TSDBReader>& reader, WTicketT& ticket) {
    if (!ticket.message())
        return;
    LookupTicketModel model;
    model.setTicket(&ticket);
    const PreferenceValues values = preferenceValues();
    model.loadDestinations(values.dataFolder, values.units, reader, false);
    for (const ustring& identifier : model.destinationIdentifiers()) {
        auto destination = model.findDestination(identifier);
        if (!destination || !model.supportsBookingLookup(destination.get()) ||
            model.isBookingMatched(destination.get()))
            continue;
        bool readOnly = false;
        // A destination without "ro" is treated as editable and left unmarked.
        if (!destination->message()->get_bool("ro", 0, readOnly) || !readOnly)
            continue;
        auto field = destination->userField("BkNo");
        if (!field || stringAt(*field, "value").empty())
            continue;
        auto states = bookingStates(*ticket, true);
        // An earlier failed state is removed first, as the lookup reads index 0 and would still
        // find it.
        states->erase(identifier);
        states->add_message_copy(identifier, bookingState(true, ustring()));
    }
}
