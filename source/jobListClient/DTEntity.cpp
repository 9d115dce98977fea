/*
 * Joins a job record with its ticket into one entry of the job list. The constructor writes the
 * job's keys and service values into the ticket, and the accessors read them back from there.
 * Sizes are computed at the first request and then kept. Output profiles are looked up separately
 * through a database reader, once for each group of jobs with equal key values.
 */
#include "jobListClient/DTEntity.h"

#include "ticketHandling/Destination.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/log/Logger.h"

#include <cmath>
#include <map>

namespace {

// Replaces the field by [own, service] unless both are empty, when it goes.
void pairWithServiceValue(umessage& destination, const ustring& field, const ustring& service) {
    // The ticket's own value must be read before the field is erased. Both places are filled even
    // if one is empty, so index 0 is always the own value and index 1 the service's: nothing and
    // "News" become ["", "News"].
    ustring own;
    destination.get_string(field, 0, own);
    destination.erase(field);
    if (own.empty() && service.empty())
        return;
    destination.append<ustring>(field, umessage_details::type_string, own, true);
    destination.append<ustring>(field, umessage_details::type_string, service, true);
}

} // namespace

DTEntity::DTEntity(const DTJobRecord& job, const WTicketT& ticket) : mTicket(ticket) {
    // The record is dereferenced next, so a ticket without one gets an empty message first.
    if (!mTicket.hasRecord())
        mTicket.setMessage(std::make_shared<umessage>());
    umessage& record = *mTicket;
    AssignDestinationJobKeys(record, job.key);
    // Appending alone would add a second value behind an existing one; erasing first leaves
    // exactly one.
    record.erase("active");
    record.append<bool>("active", umessage_details::type_bool, true);
    if (const std::shared_ptr<umessage> first = mTicket.destination(0)) {
        pairWithServiceValue(*first, "publication", job.destination);
        pairWithServiceValue(*first, "section", job.section);
    }
    mStatus = job.status;
    mDescription = job.description;
}

WTicketT DTEntity::ticketCopy() const {
    return WTicketT(WEffectiveProfileT::copyTicket(WConstTicketT(mTicket)));
}

bool DTEntity::isWaiting() const {
    return mStatus == "AwaitingRecipients" || mStatus == "Parked" || mStatus == "Newjob";
}
bool DTEntity::isInProgress() const {
    return mStatus == "TessarinInProgress";
}
bool DTEntity::isReturned() const {
    return mStatus == "Returned";
}

// Smaller ranks are the earlier stages: "Parked" gives 1, "Returned" 3. A status that none of the
// tests knows, the empty one included, gives 4.
int DTEntity::sortRank() const {
    if (isWaiting())
        return 1;
    if (isInProgress())
        return 2;
    if (isReturned())
        return 3;
    return 4;
}

ustring DTEntity::firstValue(const char* field) const {
    ustring value;
    if (const std::shared_ptr<umessage> first = mTicket.destination(0))
        first->get_string(field, 0, value);
    return value;
}

// Reads the service's half of the pair made in the constructor; empty if the field has only one
// value.
ustring DTEntity::secondValue(const char* field) const {
    ustring value;
    if (const std::shared_ptr<umessage> first = mTicket.destination(0))
        first->get_string(field, 1, value);
    return value;
}

// The first destination with a non-empty entry for the code decides. Its value is returned even
// when empty; later destinations are not asked.
ustring DTEntity::userField(const ustring& code) const {
    const uint64_t count = mTicket.destinationCount();
    for (uint64_t i = 0; i < count; ++i) {
        const std::shared_ptr<umessage> destination = mTicket.destination(i);
        std::shared_ptr<umessage> fields;
        std::shared_ptr<umessage> field;
        if (!destination || !destination->get_message_ptr("userFields", 0, fields) || !fields ||
            !fields->get_message_ptr(code, 0, field) || !field || field->empty())
            continue;
        ustring value;
        field->get_string("value", 0, value);
        return value;
    }
    return ustring();
}

UDateTime DTEntity::dateField(const char* code) const {
    UDateTime date(UDateTime::kLocal);
    const ustring text = userField(code);
    // Missing and unreadable text both end as a null date, so callers test for one case only.
    if (text.empty() || !date.parse_iso8601(text))
        date.set_null();
    return date;
}

// Fills both cached sizes at once. A negative value means "not computed yet", and the absolute
// value keeps a result from looking like that: a trim width of -200 is stored as 200.
void DTEntity::computeSizes() const {
    const tsu::Rect2D trim = mTicket.getTrimBox();
    mWidth = std::fabs(trim.width);
    mHeight = std::fabs(trim.height);
    // A box of non-numbers is shown as no size rather than poisoning sorts.
    if (!std::isfinite(mWidth))
        mWidth = 0.0;
    if (!std::isfinite(mHeight))
        mHeight = 0.0;
}

double DTEntity::height() const {
    if (mHeight < 0.0)
        computeSizes();
    return mHeight;
}

double DTEntity::width() const {
    if (mWidth < 0.0)
        computeSizes();
    return mWidth;
}

void DTEntity::resolveOutputProfile(const std::shared_ptr<TSDBReader>& reader) {
    if (!reader || mTicket.destinationCount() == 0)
        return;
    // Resolving works on a copy, so that what it fills in does not show up in the entry's own
    // ticket.
    const WTicketT copy = ticketCopy();
    const std::shared_ptr<umessage> first = copy.destination(0);
    if (!first)
        return;
    BDestination destination(reader, first);
    destination.resolve(reader);
    ustring style;
    first->get_string("style", 0, style);
    if (style.empty())
        return;
    const std::shared_ptr<DBMechSpec>& spec = destination.mechSpec();
    if (!spec)
        return;
    // Only "mono" takes the grayscale profile; every other style takes the process profile.
    const bool mono = style == "mono";
    const DBID profileID = mono ? spec->grayscaleProfileID : spec->processProfileID;
    const int32_t profileType = mono ? spec->grayscaleProfileType : spec->processProfileType;
    // Set before the lookup, so it holds even when the reader finds no profile and the profile
    // name stays as it was.
    mProfileOverridable = profileType == 0;
    if (const auto profile = reader->getColourProfile(profileID))
        mOutputProfile = profile->fileName;
}

// Jobs equal in all five values share one lookup, so a further field that influences the profile
// must be added here.
std::vector<ustring> DTEntity::outputProfileKey() const {
    return {firstValue("country"), firstValue("publisher"), firstValue("publication"),
            firstValue("section"), firstValue("style")};
}

void resolveOutputProfiles(DTEntityList& jobs, const std::shared_ptr<TSDBReader>& reader) {
    if (!reader)
        return;
    // The key's first job, resolved; the others of the key take its answer.
    std::map<std::vector<ustring>, const DTEntity*> resolved;
    for (DTEntity& job : jobs) {
        // Inserts only if the key is new. For jobs with keys A, B, A the first two are resolved
        // and the third copies from the first. The stored pointers rely on the list not changing
        // during the loop.
        auto [at, first] = resolved.try_emplace(job.outputProfileKey(), &job);
        if (!first) {
            job.takeOutputProfile(*at->second);
            continue;
        }
        // One job's failure does not stop the rest. The failed job stays the first of its key, so
        // later jobs with that key take over what it has without another attempt.
        try {
            job.resolveOutputProfile(reader);
        } catch (const std::exception& error) {
            TS_LOG_WARN("resolveOutputProfiles") << "no output profile: " << error.what();
        }
    }
}
