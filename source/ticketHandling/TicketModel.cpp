/*
 * Keeps one ticket record together with what is derived from it: a map from identifier to
 * BDestination, the groups of destinations to be checked together, and the current group. Groups
 * hold positions in the ticket's "destinations" field, not identifiers, so a change to that field
 * has to be followed by regrouping or by renumbering as in removeDestination. loadDestinations is
 * the hub: it refills the map first and then builds the groups, because grouping looks up the
 * database settings through the map. Row lookups, size offsets and the per-group tickets are
 * computed on demand from the groups and a fresh listing of the destinations.
 */
#include "ticketHandling/TicketModel.h"
#include "ticketHandling/MessageValues.h"
#include "ticketHandling/TicketParserBase.h"

#include "ticketHandling/FieldList.h"
#include "ticketHandling/GroupingEngine.h"

#include "utils/log/Logger.h"
#include "utils/system/Uuid.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <type_traits>

namespace {

using namespace ticketvalues;

using umessage_details::type_bool;
using umessage_details::type_message;
using umessage_details::type_string;

// Appends deep copies of the values of one field to another record.
template <class T>
void copyValues(umessage& to, const ustring& name, const umessage::dyn_array& from) {
    using Stored = typename umessage_details::value_traits<T>::stored;
    // The cast is unchecked: T has to match the type code of the field, which the switch in
    // ticketWithoutDestinations ensures.
    const auto& values = static_cast<const umessage_details::dyn_array_impl<Stored>&>(from).values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        Stored value = values[i];
        // A nested record is held by shared pointer, so copying the pointer alone would leave both
        // tickets editing the same record.
        if constexpr (std::is_same_v<T, umessage>)
            value = std::make_shared<umessage>(value.get());
        // The array flag travels with each value, so a one-element array does not turn into a
        // plain value in the copy.
        to.append<T>(name, umessage_details::value_traits<T>::code, value, from.is_array);
    }
}

// A deep copy of the ticket without its destinations and without the fields
// named in leaveOut, made once and copied per group or destination; copying
// the whole ticket there would copy every destination each time.
umessage ticketWithoutDestinations(const umessage& ticket,
                                   std::initializer_list<const char*> leaveOut = {}) {
    umessage copy;
    for (const auto& [name, values] : ticket) {
        if (name == "destinations" ||
            std::any_of(leaveOut.begin(), leaveOut.end(),
                        [&key = name](const char* left) { return key == left; }))
            continue;
        // Turns the runtime type code into the template argument copyValues needs. A field with a
        // code not listed here is left out of the copy.
        switch (values->type()) {
        case umessage_details::type_int:
            copyValues<int>(copy, name, *values);
            break;
        case umessage_details::type_bool:
            copyValues<bool>(copy, name, *values);
            break;
        case umessage_details::type_double:
            copyValues<double>(copy, name, *values);
            break;
        case umessage_details::type_string:
            copyValues<ustring>(copy, name, *values);
            break;
        case umessage_details::type_message:
            copyValues<umessage>(copy, name, *values);
            break;
        case umessage_details::type_int64:
            copyValues<int64_t>(copy, name, *values);
            break;
        default:
            break;
        }
    }
    return copy;
}

// Whether the ticket's destinations field is shown as an array.
bool destinationsAsArray(const umessage& ticket) {
    // An absent field counts as not an array. The answer is passed on when a single destination is
    // put into a copied ticket, where the count alone could not tell the form.
    auto found = ticket.find("destinations");
    return found != ticket.end() && found->second->is_array;
}

// True when the groups hold every index 0 .. n-1 exactly once.
bool partitions(const TicketModel::Groups& groups, int n) {
    // For n = 3, {0,2},{1} passes; {0},{0,1} fails at the second 0, and {0,1} fails because total
    // is 2. An empty group fails too, while n = 0 with no groups passes.
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    int total = 0;
    for (const auto& group : groups) {
        if (group.empty())
            return false;
        for (int index : group) {
            if (index < 0 || index >= n || seen[static_cast<std::size_t>(index)])
                return false;
            seen[static_cast<std::size_t>(index)] = true;
            ++total;
        }
    }
    return total == n;
}

// For n = 3 the result is {0},{1},{2}; for n = 0 there are no groups at all.
TicketModel::Groups oneGroupEach(int n) {
    TicketModel::Groups groups;
    for (int i = 0; i < n; ++i)
        groups.push_back({i});
    return groups;
}

} // namespace

void setTicketOperator(umessage& ticket, const ustring& name) {
    replaceString(ticket, "operator", name);
}

// Null entries are kept on purpose: position i here must be value i of the field, since mGroups
// and erase_value count by that position. Callers therefore have to test each entry.
std::vector<std::shared_ptr<umessage>> TicketModel::ticketDestinations() const {
    std::vector<std::shared_ptr<umessage>> out;
    if (!mTicket || !mTicket->message())
        return out;
    uint64_t count = 0;
    mTicket->message()->value_count("destinations", count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> destination;
        mTicket->message()->get_message_ptr("destinations", i, destination);
        out.push_back(destination); // null for a value that is no message
    }
    return out;
}

// The first match wins when an identifier occurs twice; -1 means that no destination carries it.
int TicketModel::indexOfIdentifier(const ustring& identifier) const {
    const auto destinations = ticketDestinations();
    for (std::size_t i = 0; i < destinations.size(); ++i)
        if (destinations[i] && stringAt(*destinations[i], "identifier") == identifier)
            return static_cast<int>(i);
    return -1;
}

void TicketModel::loadDestinations(const UFileSpecCore& dataFolder, const ustring& units,
                                   const Reader& reader, bool regroup) {
    // The map is rebuilt from nothing, so BDestination pointers handed out earlier are no longer
    // the ones in the map and should be fetched again by identifier.
    mDestinations.clear();
    if (!mTicket || !mTicket->message())
        return;
    // Runs before anything is read from the ticket, so the identifiers used as map keys are those
    // of the record as this call leaves it.
    MakeTicketWellFormed(mTicket->message().get());
    for (const auto& destination : ticketDestinations()) {
        if (!destination)
            continue;
        const ustring identifier = stringAt(*destination, "identifier");
        // Of several destinations with the same identifier the first one gets the entry, and
        // lookups for the others lead to it as well.
        if (mDestinations.count(identifier) == 0)
            mDestinations.emplace(identifier, std::make_shared<BDestination>(reader, destination));
    }
    if (!regroup)
        return;
    // Needs the filled map: groupsFromEngine finds the database check settings and the GWG
    // destinations through it.
    buildGroups(dataFolder, units, reader);
    // The destinations are listed once for all the groups tested.
    const auto destinations = ticketDestinations();
    // The current group is kept while it still has something to export. An index that no longer
    // fits the new groups answers false here and leads to the search below.
    if (groupHasUnexported(destinations, mCurrentGroup))
        return;
    // Moves to the first group with an unexported destination: with groups 0 and 1 exported and 2
    // not, a current group of 1 becomes 2. When nothing is left to export, mCurrentGroup keeps its
    // value.
    for (std::size_t g = 0; g < mGroups.size(); ++g) {
        if (groupHasUnexported(destinations, static_cast<int>(g))) {
            mCurrentGroup = static_cast<int>(g);
            return;
        }
    }
}

// Gets the groups by handing the engine one ticket per destination and reading its answer as
// positions in that list. The ticket must have a message; buildGroups tests that before calling.
TicketModel::Groups TicketModel::groupsFromEngine(const ustring& units,
                                                  const Reader& reader) const {
    const auto destinations = ticketDestinations();
    const int n = static_cast<int>(destinations.size());
    // One single-destination ticket per destination: the ticket's own fields
    // without its profile, the local profile, and a copy of the destination
    // with the database's check settings in place of its own.
    const umessage base = ticketWithoutDestinations(*mTicket->message(), {"mvs"});
    const bool asArray = destinationsAsArray(*mTicket->message());
    std::vector<WEffectiveProfileT> tickets;
    tickets.reserve(static_cast<std::size_t>(n));
    // A null destination still produces a ticket, one without destinations, so that ticket i stays
    // destination i in the engine's answer.
    for (int i = 0; i < n; ++i) {
        auto single = std::make_shared<umessage>(base);
        if (const auto& original = destinations[static_cast<std::size_t>(i)]) {
            auto destination = std::make_shared<umessage>(*original);
            // Erased even when the database offers no settings, so the destination's own ones have
            // no say in the grouping. The work is done on a copy because the ticket itself must
            // keep them.
            destination->erase("mvs");
            auto found = mDestinations.find(stringAt(*destination, "identifier"));
            if (found != mDestinations.end())
                if (auto settings = found->second->databaseCheckSettings(reader))
                    destination->append<umessage>("mvs", type_message,
                                                  std::make_shared<umessage>(*settings));
            single->append<umessage>("destinations", type_message, destination, asArray);
        }
        // The ticket's own "mvs" was left out of base, so this is the one profile at ticket level;
        // without a local profile there is none.
        if (!mLocalProfile.empty())
            single->append<umessage>("mvs", type_message,
                                     std::make_shared<umessage>(*mLocalProfile.profile));
        tickets.emplace_back(single);
    }
    umessage context;
    context.append<ustring>("userUnits", type_string, units);
    Groups groups;
    auto engine = createGroupingEngine("pdf", context);
    if (!engine) {
        TS_LOG_ERROR("TicketModel::buildGroups")
            << "no \"pdf\" engine: every destination is checked on its own";
        return oneGroupEach(n);
    }
    engine->groupDestinations(tickets, groups);
    engine.reset();
    // The loop below indexes the destinations with these numbers unchecked, and a destination
    // missing from the groups would vanish from the rows and the per-group tickets. The answer is
    // therefore taken whole or not at all.
    if (!partitions(groups, n)) {
        TS_LOG_ERROR("TicketModel::buildGroups")
            << "the engine's groups do not cover each of the " << n
            << " destinations once: every destination is checked on its own";
        return oneGroupEach(n);
    }
    // Destinations on the GWG ticket are checked on their own, after the rest.
    Groups kept, gwg;
    // With groups {0,1,2},{3} and destination 1 on the GWG ticket, kept becomes {0,2},{3} and gwg
    // {1}, which gives {0,2},{3},{1}.
    for (const auto& group : groups) {
        std::vector<int> members;
        for (int index : group) {
            std::shared_ptr<BDestination> destination;
            // A destination alone in its group is already checked on its own, so it is not looked
            // up and its group keeps its place in the order.
            if (group.size() >= 2 && destinations[static_cast<std::size_t>(index)]) {
                auto found = mDestinations.find(
                    stringAt(*destinations[static_cast<std::size_t>(index)], "identifier"));
                if (found != mDestinations.end())
                    destination = found->second;
            }
            if (destination && usesGwgTicket(destination.get()))
                gwg.push_back({index});
            else
                members.push_back(index);
        }
        // A group whose members all moved to gwg leaves nothing behind; kept as an empty group it
        // would show as a header without rows.
        if (!members.empty())
            kept.push_back(members);
    }
    kept.insert(kept.end(), gwg.begin(), gwg.end());
    return kept;
}

// Returns true when the groups differ from the ones held before, and false when they are equal or
// there is no ticket.
bool TicketModel::buildGroups(const UFileSpecCore& dataFolder, const ustring& units,
                              const Reader& reader) {
    if (!mTicket || !mTicket->message())
        return false;
    // The profile is read on first need and then reused. setLocalSettings empties mLocalProfile,
    // which is what makes a changed name take effect here.
    if (mLocalProfile.empty())
        LocalProfileRepository::getProfileByName(dataFolder, localSettingsName(), mLocalProfile);
    Groups groups;
    if (isTrue(*mTicket->message(), "groupingDisabled"))
        groups = oneGroupEach(static_cast<int>(ticketDestinations().size()));
    else
        groups = groupsFromEngine(units, reader);
    // The comparison includes order: {0,1} and {1,0} count as different groups.
    if (groups == mGroups)
        return false;
    mGroups = std::move(groups);
    return true;
}

// A destination that names neither publication nor publisher has nothing to resolve and is passed
// over. Any other needs a map entry whose publisher, publication and section are present with
// non-zero ids. A ticket without destinations counts as resolved.
bool TicketModel::allDestinationsResolved() const {
    for (const auto& destination : ticketDestinations()) {
        if (!destination)
            continue;
        if (stringAt(*destination, "publication").empty() &&
            stringAt(*destination, "publisher").empty())
            continue;
        auto found = mDestinations.find(stringAt(*destination, "identifier"));
        if (found == mDestinations.end())
            return false;
        const BDestination& d = *found->second;
        if (!d.publisher() || d.publisher()->publisherID == 0 || !d.publication() ||
            d.publication()->publicationID == 0 || !d.section() || d.section()->publicationID == 0)
            return false;
    }
    return true;
}

std::shared_ptr<BDestination> TicketModel::findDestination(const ustring& identifier) const {
    auto found = mDestinations.find(identifier);
    return found == mDestinations.end() ? nullptr : found->second;
}

// The identifiers come in the map's order, which need not be the order of the destinations in the
// ticket.
std::vector<ustring> TicketModel::destinationIdentifiers() const {
    std::vector<ustring> out;
    for (const auto& entry : mDestinations)
        out.push_back(entry.first);
    return out;
}

// Zero marks a ticket with no real content yet: replaceOrAppendTicket and addDestinationRegrouping
// then replace the ticket instead of adding to it.
int TicketModel::countDestinationsWithPublisher() const {
    int count = 0;
    for (const auto& entry : mDestinations)
        if (!entry.second->firstString("publisher").empty())
            ++count;
    return count;
}

// Each group has a header row, but just from two groups on: 5 destinations in 2 groups give 7
// rows, in 1 group 5. The total fits destinationAtRow as long as the map and the groups cover the
// same destinations.
int TicketModel::rowCount() const {
    return static_cast<int>(mDestinations.size()) +
           (mGroups.size() >= 2 ? static_cast<int>(mGroups.size()) : 0);
}

// With groups {0,1,2},{3}, rows 0 and 4 are headers, rows 1 to 3 are destinations 0 to 2 and row 5
// is destination 3. A header returns null with header set and its group filled in; a row outside
// the list returns null with group -1.
std::shared_ptr<umessage> TicketModel::destinationAtRow(int row, bool& header, int& group) const {
    header = false;
    group = -1;
    const auto destinations = ticketDestinations();
    auto memberAt = [&](int index) -> std::shared_ptr<umessage> {
        if (index < 0 || index >= static_cast<int>(destinations.size()))
            return nullptr;
        return destinations[static_cast<std::size_t>(index)];
    };
    if (row < 0)
        return nullptr;
    // A single group is shown without a header, so the row is directly the position inside the
    // group.
    if (mGroups.size() < 2) {
        if (mGroups.empty() || row >= static_cast<int>(mGroups[0].size()))
            return nullptr;
        group = 0;
        return memberAt(mGroups[0][static_cast<std::size_t>(row)]);
    }
    for (std::size_t g = 0; g < mGroups.size(); ++g) {
        const int size = static_cast<int>(mGroups[g].size());
        if (row == 0) {
            header = true;
            group = static_cast<int>(g);
            return nullptr;
        }
        if (row - 1 < size) {
            group = static_cast<int>(g);
            return memberAt(mGroups[g][static_cast<std::size_t>(row - 1)]);
        }
        // Steps over the header and the members, making row relative to the next group: in the
        // example above row 5 becomes 5 - 4 = 1, the first member of the second group.
        row -= size + 1;
    }
    return nullptr;
}

// The inverse of destinationAtRow. With groups {0,2},{1}, destination 1 is at row 4: header, two
// members, header, then itself. The answer is -1 for an unknown identifier or a destination in no
// group.
int TicketModel::rowOfDestination(const ustring& identifier) const {
    const int index = indexOfIdentifier(identifier);
    if (index < 0)
        return -1;
    int sum = 0;
    for (const auto& group : mGroups) {
        if (mGroups.size() >= 2)
            ++sum;
        auto found = std::find(group.begin(), group.end(), index);
        if (found != group.end())
            return sum + static_cast<int>(found - group.begin());
        sum += static_cast<int>(group.size());
    }
    return -1;
}

// Goes from the row to the record and from its identifier to the map entry. Null when no row is
// chosen, on a header row, and for a record that is empty or has no entry.
std::shared_ptr<BDestination> TicketModel::currentDestination() const {
    if (mCurrentRow == -1)
        return nullptr;
    bool header = false;
    int group = -1;
    auto message = destinationAtRow(mCurrentRow, header, group);
    if (header || !message || message->empty())
        return nullptr;
    return findDestination(stringAt(*message, "identifier"));
}

void TicketModel::setCurrentGroup(int index) {
    // An index out of range falls back to 0, also when there are no groups.
    mCurrentGroup = index >= 0 && index < static_cast<int>(mGroups.size()) ? index : 0;
}

bool TicketModel::currentGroupHasUnexported() const {
    return groupHasUnexported(ticketDestinations(), mCurrentGroup);
}

// A null destination counts as unexported, while a position beyond the list is skipped. A group
// that does not exist answers false.
bool TicketModel::groupHasUnexported(const std::vector<std::shared_ptr<umessage>>& destinations,
                                     int group) const {
    if (group < 0 || group >= static_cast<int>(mGroups.size()))
        return false;
    for (int index : mGroups[static_cast<std::size_t>(group)]) {
        if (index < 0 || index >= static_cast<int>(destinations.size()))
            continue;
        const auto& destination = destinations[static_cast<std::size_t>(index)];
        if (!destination || !isTrue(*destination, "exported"))
            return true;
    }
    return false;
}

bool TicketModel::groupSizeAndOffset(const umessage* destination, double& smallestWidth,
                                     double& smallestDepth, double& xOffset,
                                     double& yOffset) const {
    // Set before the first return, so the offsets are zero even when the answer is false; the
    // smallest sizes are left untouched in that case.
    xOffset = yOffset = 0;
    const auto destinations = ticketDestinations();
    int index = -1;
    // Compares addresses, not identifiers: the caller has to pass a record that belongs to this
    // ticket, since a copy is not found.
    for (std::size_t i = 0; i < destinations.size(); ++i)
        if (destinations[i].get() == destination)
            index = static_cast<int>(i);
    if (index < 0)
        return false;
    const std::vector<int>* group = nullptr;
    for (const auto& candidate : mGroups)
        if (std::find(candidate.begin(), candidate.end(), index) != candidate.end()) {
            group = &candidate;
            break;
        }
    if (!group || group->empty())
        return false;
    smallestWidth = smallestDepth = std::numeric_limits<double>::max();
    // The members index the destinations directly, so the groups must be in step with the ticket.
    // A null destination counts as size 0 and pulls the minimum down to 0.
    for (int member : *group) {
        const auto& message = destinations[static_cast<std::size_t>(member)];
        smallestWidth = std::min(smallestWidth, message ? message->double_or("width", 0, 0) : 0);
        smallestDepth = std::min(smallestDepth, message ? message->double_or("depth", 0, 0) : 0);
    }
    const double width = destination->double_or("width", 0, 0);
    const double depth = destination->double_or("depth", 0, 0);
    // Half of the excess centres the smallest size within this destination: width 260 in a group
    // whose smallest is 200 gives an offset of 30. The smallest member itself gets 0.
    if (width != smallestWidth && width > smallestWidth)
        xOffset = (width - smallestWidth) * 0.5;
    if (depth != smallestDepth && depth > smallestDepth)
        yOffset = (depth - smallestDepth) * 0.5;
    return true;
}

// The list searched depends on whether the current destination uses the GWG ticket, so the same
// code can give another definition, or null, after the current row changes.
std::shared_ptr<umessage> TicketModel::fieldDefinition(const ustring& code) const {
    auto list = ticketFieldList(usesGwgTicket(currentDestination().get()));
    MetadataSchema schema(list);
    for (std::size_t i = 0; i < schema.size(); ++i) {
        auto element = schema.elementAt(i);
        if (element && element->what() == code)
            return element;
    }
    return nullptr;
}

// An empty result with readOnly false stands for no current destination or no such field, as well
// as for a field that is simply empty.
ustring TicketModel::userFieldValue(const ustring& code, bool& readOnly) const {
    readOnly = false;
    auto destination = currentDestination();
    if (!destination)
        return ustring();
    auto field = destination->userField(code);
    if (!field)
        return ustring();
    readOnly = isTrue(*field, "ro");
    return stringAt(*field, "value");
}

bool TicketModel::setUserFieldValue(const ustring& code, const ustring& value) {
    auto destination = currentDestination();
    if (!destination)
        return true;
    bool readOnly = false;
    // Has to be read before the new value is stored; the loop below compares the other
    // destinations with it.
    const ustring previous = userFieldValue(code, readOnly);
    auto definition = fieldDefinition(code);
    const umessage empty;
    // A code without a definition is still stored, with its format and title texts taken from an
    // empty record, and is not spread to other destinations.
    const umessage& def = definition ? *definition : empty;
    const umessage field = makeUserField(stringAt(def, "format"), stringAt(def, "psformat"),
                                         stringAt(def, "title"), trimElementText(value), false);
    destination->setUserField(code, &field);
    // Clearing a value concerns the current destination alone; the others keep theirs.
    if (!isTrue(def, "shared") || value.empty())
        return true;
    for (const auto& [identifier, other] : mDestinations) {
        if (other == destination)
            continue;
        auto current = other->userField(code);
        if (current && isTrue(*current, "ro"))
            continue;
        // Other destinations follow as long as they held the same value. Changing "A" to "B" turns
        // another "A" into "B" and leaves a "C" alone; when the previous value was empty,
        // destinations without the field are filled too.
        if ((current ? stringAt(*current, "value") : ustring()) == previous)
            other->setUserField(code, &field);
    }
    return true;
}

void TicketModel::setGroupingEnabled(bool enabled) {
    // The ticket stores the opposite of the argument. The groups themselves stay as they are until
    // buildGroups runs again.
    if (mTicket && mTicket->message())
        replaceBool(*mTicket->message(), "groupingDisabled", !enabled);
}

ustring TicketModel::localSettingsName() const {
    return mTicket && mTicket->message() ? stringAt(*mTicket->message(), "local") : ustring();
}

ustring TicketModel::operatorName() const {
    return mTicket && mTicket->message() ? stringAt(*mTicket->message(), "operator") : ustring();
}

void TicketModel::setLocalSettings(const ustring& name, const UFileSpecCore& dataFolder,
                                   const ustring& defaultLocalName) {
    if (!mTicket || !mTicket->message())
        return;
    const UFileSpecCore path = LocalProfileRepository::profilePath(dataFolder, name);
    // A name whose profile is not an existing file is not stored; the ticket gets the default name
    // instead.
    const bool usable = !name.empty() && !path.path().empty() && path.is_file();
    replaceString(*mTicket->message(), "local", usable ? name : defaultLocalName);
    // Drops the loaded profile so that the next buildGroups reads the one now named.
    mLocalProfile = WMVS();
}

void TicketModel::replaceTicket(const UFileSpecCore& dataFolder, const ustring& units,
                                const Reader& reader, const WTicketT& newTicket,
                                const ustring& defaultLocalName, const ustring& defaultOperator) {
    if (!mTicket || !newTicket.message())
        return;
    // Both names are taken before the message is exchanged, because afterwards the getters read
    // the new ticket.
    const ustring oldOperator = operatorName();
    const ustring oldLocal = localSettingsName();
    mTicket->setMessage(newTicket.message());
    umessage& ticket = *mTicket->message();
    // The order is the new ticket's own operator, then the previous one, then the default. The
    // test is for the field, so an operator that is present but empty is left as it is.
    if (!ticket.has_field("operator"))
        setTicketOperator(ticket, oldOperator.empty() ? defaultOperator : oldOperator);
    if (!ticket.has_field("local"))
        replaceString(ticket, "local", oldLocal);
    // Must come before loadDestinations, whose grouping loads the profile under the name settled
    // here. It also puts a name brought by the new ticket through the file check.
    setLocalSettings(localSettingsName(), dataFolder, defaultLocalName);
    loadDestinations(dataFolder, units, reader, true);
}

void TicketModel::replaceOrAppendTicket(const UFileSpecCore& dataFolder, const ustring& units,
                                        const Reader& reader, const WTicketT& ticket, bool replace,
                                        const ustring& defaultLocalName,
                                        const ustring& defaultOperator) {
    if (!mTicket || !mTicket->message() || !ticket.message())
        return;
    if (replace || countDestinationsWithPublisher() == 0) {
        replaceTicket(dataFolder, units, reader, ticket, defaultLocalName, defaultOperator);
        return;
    }
    uint64_t count = 0;
    ticket->value_count("destinations", count);
    // Appending takes over the destinations alone; the other fields of the incoming ticket are not
    // used, and values that cannot be read as a message are skipped.
    for (uint64_t i = 0; i < count; ++i) {
        umessage destination;
        if (ticket->get_message_at("destinations", i, destination))
            mTicket->message()->append_message_copy("destinations", destination);
    }
    loadDestinations(dataFolder, units, reader, true);
}

std::shared_ptr<BDestination>
TicketModel::addDestination(const UFileSpecCore& dataFolder, const ustring& units,
                            const Reader& reader, const umessage* model,
                            const ustring& defaultLocalName, const ustring& defaultOperator) {
    return addDestinationRegrouping(dataFolder, units, reader, model, defaultLocalName,
                                    defaultOperator, true);
}

std::shared_ptr<BDestination>
TicketModel::addDestinationRegrouping(const UFileSpecCore& dataFolder, const ustring& units,
                                      const Reader& reader, const umessage* model,
                                      const ustring& defaultLocalName,
                                      const ustring& defaultOperator, bool regroup) {
    if (!mTicket || !mTicket->message())
        return nullptr;
    // The new identifier is also the way back to the result: the reload below recreates the map,
    // and the new entry is then found by this key.
    const ustring identifier = uuid_text(uuid_create());
    auto destination = std::make_shared<umessage>();
    destination->append<ustring>("identifier", type_string, identifier);
    if (model) {
        for (const ustring& code : WDestinationT::userFieldNames(*model)) {
            // From the model just the user fields defined as shared are taken over; its other
            // fields do not reach the new destination.
            auto definition = fieldDefinition(code);
            if (definition && isTrue(*definition, "shared"))
                setUserField(*destination, code, findUserField(*model, code).get());
        }
    }
    if (countDestinationsWithPublisher() > 0) {
        mTicket->message()->append_message_copy("destinations", *destination);
        loadDestinations(dataFolder, units, reader, regroup);
    } else {
        // With no publisher named so far, a ticket holding just the new destination takes the
        // place of the old one. regroup plays no part here, as replaceTicket rebuilds the groups
        // itself.
        auto ticket = std::make_shared<umessage>();
        ticket->append<umessage>("destinations", type_message, destination);
        replaceTicket(dataFolder, units, reader, WTicketT(ticket), defaultLocalName,
                      defaultOperator);
    }
    return findDestination(identifier);
}

void TicketModel::removeDestination(const ustring& identifier) {
    const int index = indexOfIdentifier(identifier);
    if (index < 0)
        return;
    umessage& ticket = *mTicket->message();
    ticket.erase_value("destinations", static_cast<uint64_t>(index));
    mDestinations.erase(identifier);
    // The groups are renumbered rather than rebuilt, so the engine is not asked again. Removing
    // index 1 from {0,2},{1,3} gives {0,1},{2}: the index goes and the higher ones move down by
    // one.
    for (auto& group : mGroups) {
        group.erase(std::remove(group.begin(), group.end(), index), group.end());
        for (int& member : group)
            if (member > index)
                --member;
    }
    // A group that lost its last member is dropped, so later groups move down by one position.
    mGroups.erase(std::remove_if(mGroups.begin(), mGroups.end(),
                                 [](const std::vector<int>& group) { return group.empty(); }),
                  mGroups.end());
    // Once the ticket has no destinations field left, its own user fields are removed as well.
    if (!ticket.has_field("destinations"))
        ticket.erase("userFields");
}

void TicketModel::removeGroup(int index) {
    if (index < 0 || index >= static_cast<int>(mGroups.size()))
        return;
    const auto destinations = ticketDestinations();
    // Collected before anything is removed, since each removal renumbers the positions and may
    // drop the group being read.
    std::vector<ustring> identifiers;
    for (int member : mGroups[static_cast<std::size_t>(index)])
        if (member >= 0 && member < static_cast<int>(destinations.size()) &&
            destinations[static_cast<std::size_t>(member)])
            identifiers.push_back(
                stringAt(*destinations[static_cast<std::size_t>(member)], "identifier"));
    for (const ustring& identifier : identifiers)
        removeDestination(identifier);
}

// Adds to out without clearing it: one ticket per group, in group order, each with the ticket's
// common fields and its own group's destinations.
void TicketModel::ticketsPerGroup(std::vector<WTicketT>& out, int selectedGroup) const {
    if (!mTicket || !mTicket->message())
        return;
    if (mGroups.empty()) {
        // Without groups the ticket itself is handed out whole, and the mark is set in its own
        // record rather than in a copy.
        replaceBool(*mTicket->message(), "active", true);
        out.push_back(*mTicket);
        return;
    }
    // A selectedGroup out of range, such as -1, means the current group.
    const int selected = selectedGroup >= 0 && selectedGroup < static_cast<int>(mGroups.size())
                             ? selectedGroup
                             : mCurrentGroup;
    // Unlike the tickets made for the engine, these keep the ticket's own "mvs".
    const umessage base = ticketWithoutDestinations(*mTicket->message());
    const bool asArray = destinationsAsArray(*mTicket->message());
    const auto destinations = ticketDestinations();
    for (std::size_t g = 0; g < mGroups.size(); ++g) {
        // The group's destinations in ticket order.
        std::vector<int> members = mGroups[g];
        std::sort(members.begin(), members.end());
        auto copy = std::make_shared<umessage>(base);
        for (int index : members)
            if (index >= 0 && index < static_cast<int>(destinations.size()) &&
                destinations[static_cast<std::size_t>(index)])
                copy->append<umessage>(
                    "destinations", type_message,
                    std::make_shared<umessage>(*destinations[static_cast<std::size_t>(index)]),
                    asArray);
        // Written for each copy, true or false, so a mark carried over from the original ticket is
        // replaced.
        replaceBool(*copy, "active", static_cast<int>(g) == selected);
        out.emplace_back(copy);
    }
}
