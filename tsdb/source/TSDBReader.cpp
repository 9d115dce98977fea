/*
 * Answers lookups on the local database by turning them into selects with bound values on the
 * store of a TSDBAccess that the reader holds only weakly. A lookup first opens a Session, which
 * takes a strong reference for the length of the call and tests false when there is no store; the
 * result is then empty or the caller's list stays as it was. Nothing is remembered between calls,
 * so a database that closes in the meantime shows up at the next lookup. Longer chains such as
 * getDestinationSettings call the single lookups in turn under one held view, each step supplying
 * the identifier for the next.
 */
#include "tsdb/source/TSDBReader.h"

#include "tsdb/source/DBSettingsBlob.h"
#include "tsdb/source/TSDBAccess.h"
#include "utils/record/umessage.h"

#include <map>
#include <unordered_map>

// The access and its store for the duration of one lookup.
struct TSDBReader::Session {
    // Holding the access strongly keeps it from being destroyed by another owner in the middle of
    // a lookup. The store pointer is only borrowed from it and must not be used after the session
    // ends.
    std::shared_ptr<TSDBAccess> access;
    SQLDB* store = nullptr;

    explicit Session(const std::weak_ptr<TSDBAccess>& weak) : access(weak.lock()) {
        if (access)
            store = access->store();
    }
    // Tests the store and not the access, so an expired access and a live one whose store() gives
    // null both count as no database.
    explicit operator bool() const { return store != nullptr; }
};

namespace {

// The text must contain exactly one placeholder, because exactly one value is bound to it.
SQLCondition byId(const char* text, DBID id) {
    return SQLCondition(text, {SQLValue(int64_t(id))});
}

// The record keeps publisherID 0 even when it is handed out in answer to a question about another
// publisher, so callers cannot match it by that field.
DBColour processColour(const char* name, int32_t c, int32_t m, int32_t y) {
    DBColour colour;
    colour.publisherID = 0;
    colour.type = 2;
    colour.name = name;
    colour.cyan = c;
    colour.magenta = m;
    colour.yellow = y;
    colour.black = 0;
    return colour;
}

// Built on the first call, and only once even when several threads arrive together. The reference
// stays valid until the program ends, and the order here is the order in which getColours appends
// them.
const std::vector<DBColour>& processColours() {
    static const std::vector<DBColour> colours = {processColour("cyan", 100, 0, 0),
                                                  processColour("magenta", 0, 100, 0),
                                                  processColour("yellow", 0, 0, 100)};
    return colours;
}

// Adds a profile entry ("P": file name, and "silent" for type 0) to a field,
// as a further value when the field holds entries already.
void addProfileEntry(umessage& settings, const char* field, const DBColourProfile& profile,
                     int32_t type) {
    // The entry is a nested message whose "P" values are told apart by position: with type 0 and
    // the file "a.icc" it holds "a.icc" and then "silent", with another type only "a.icc". The
    // file name therefore has to go in first.
    umessage entry;
    entry.append<ustring>("P", umessage_details::type_string, profile.fileName, true);
    if (type == 0)
        entry.append<ustring>("P", umessage_details::type_string, ustring("silent"), true);
    if (settings.has_field(field) && !settings.contains(field, umessage_details::type_message, 0))
        settings.erase(field); // a damaged blob's field of another type
    settings.append_message_copy(field, entry);
}

} // namespace

// Tells the access that this reader is gone, unless the access went first. The class cannot be
// copied, so one reader never reports its release twice.
TSDBReader::~TSDBReader() {
    if (std::shared_ptr<TSDBAccess> access = m_access.lock())
        access->readerReleased();
}

DBUser TSDBReader::getUser() {
    Session s(m_access);
    if (!s)
        return DBUser();
    // The empty condition sets no restriction on the rows. A missing row and a missing database
    // both come back as a default user, so the caller cannot tell them apart.
    return s.store->selectOne<DBUser>("user", "").value_or(DBUser());
}

tsu::optional<DBColourProfile> TSDBReader::getColourProfile(DBID profileID) {
    Session s(m_access);
    if (!s)
        return {};
    return s.store->selectOne<DBColourProfile>("colourProfile", byId("profileID=?", profileID));
}

tsu::optional<DBPublisher> TSDBReader::getPublisherByCode(const ustring& code) {
    Session s(m_access);
    if (!s)
        return {};
    return s.store->selectOne<DBPublisher>("publisher", {"code=?", {code}});
}

tsu::optional<DBPublisher> TSDBReader::getPublisherByID(DBID publisherID) {
    Session s(m_access);
    if (!s)
        return {};
    return s.store->selectOne<DBPublisher>("publisher", byId("publisherId=?", publisherID));
}

tsu::optional<DBPublication> TSDBReader::publicationById(DBID publicationID) {
    Session s(m_access);
    if (!s)
        return {};
    return s.store->selectOne<DBPublication>("publication", byId("publicationID=?", publicationID));
}

// The code is matched together with the publisher, so "A" under publisher 1 and "A" under
// publisher 2 are different publications. The values are bound in the order of the placeholders,
// code first, which is the reverse of the parameter order.
tsu::optional<DBPublication> TSDBReader::getPublicationByCode(DBID publisherID,
                                                              const ustring& code) {
    Session s(m_access);
    if (!s)
        return {};
    return s.store->selectOne<DBPublication>(
        "publication", {"code=? AND publisherID=?", {code, int64_t(publisherID)}});
}

// As with publications, the code counts only within its parent, so the publication's identifier
// has to be found first.
tsu::optional<DBSection> TSDBReader::getSectionByCode(DBID publicationID, const ustring& code) {
    Session s(m_access);
    if (!s)
        return {};
    return s.store->selectOne<DBSection>(
        "section", {"code=? AND publicationID=?", {code, int64_t(publicationID)}});
}

// Reads the spec row and then its style rows, which are a table of their own. A spec without style
// rows is still returned, just without style codes.
tsu::optional<DBMechSpec> TSDBReader::getMechSpec(DBID mechSpecID) {
    Session s(m_access);
    if (!s)
        return {};
    tsu::optional<DBMechSpec> spec =
        s.store->selectOne<DBMechSpec>("mechspec", byId("mechSpecID=?", mechSpecID));
    // Leaving here saves the second query and keeps the loop below from writing into an empty
    // optional.
    if (!spec)
        return spec;
    std::vector<DBStyle> styles;
    s.store->select(DBStyle::fieldDescriptors(), "style", byId("mechSpecID=?", mechSpecID), styles);
    for (const DBStyle& style : styles)
        spec->addStyle(style.style);
    return spec;
}

// Two kinds of key share this method. getSize(7, 3, "Half") finds the size of spec 7 with 3
// columns and ignores the name, while getSize(7, 0, "Half") needs a row with 0 columns and that
// very name.
tsu::optional<DBSize> TSDBReader::getSize(DBID mechSpecID, int32_t columns, const ustring& name) {
    Session s(m_access);
    if (!s)
        return {};
    if (columns != 0)
        return s.store->selectOne<DBSize>(
            "size", {"mechSpecID=? AND columns=?", {int64_t(mechSpecID), int64_t(columns)}});
    return s.store->selectOne<DBSize>(
        "size", {"mechSpecID=? AND columns=? AND name=?", {int64_t(mechSpecID), int64_t(0), name}});
}

tsu::optional<DBStyle> TSDBReader::getStyle(DBID mechSpecID, int32_t style) {
    Session s(m_access);
    if (!s)
        return {};
    return s.store->selectOne<DBStyle>(
        "style", {"mechSpecID=? and style=?", {int64_t(mechSpecID), int64_t(style)}});
}

tsu::optional<DBColour> TSDBReader::getColour(DBID publisherID, const ustring& name) {
    Session s(m_access);
    if (!s)
        return {};
    // Takes the first match where the other single lookups use selectOne, so several rows with the
    // same publisher and name still give an answer.
    tsu::optional<DBColour> colour = s.store->selectFirst<DBColour>(
        "colour", {"publisherID=? AND name=?", {int64_t(publisherID), name}});
    if (colour)
        return colour;
    // Reached only with an open database and no colour of the publisher's own, so a publisher's
    // "cyan" wins over the built-in one, and without a database even "cyan" gives nothing.
    for (const DBColour& process : processColours())
        if (process.name == name)
            return process;
    return {};
}

// Names are not compared here: a publisher that has its own "cyan" gets two entries of that name,
// its own before the process colour. Without a database the list is empty and lacks the process
// colours too.
std::vector<DBColour> TSDBReader::getColours(DBID publisherID) {
    std::vector<DBColour> colours;
    Session s(m_access);
    if (!s)
        return colours;
    s.store->select(DBColour::fieldDescriptors(), "colour", byId("publisherID=?", publisherID),
                    colours);
    colours.insert(colours.end(), processColours().begin(), processColours().end());
    return colours;
}

void TSDBReader::getChosenCountries(std::vector<std::shared_ptr<DBCountry>>& out) {
    Session s(m_access);
    // A NULL choice is left out as well, since in SQL comparing NULL with '' is not true.
    if (s)
        s.store->selectShared(DBCountry::fieldDescriptors(), "country", "choice != ''", out);
}

void TSDBReader::getCountries(const std::vector<ustring>& codes,
                              std::vector<std::shared_ptr<DBCountry>>& out) {
    Session s(m_access);
    if (!s)
        return;
    if (codes.empty()) {
        s.store->selectShared(DBCountry::fieldDescriptors(), "country", "", out);
        return;
    }
    // The list is emptied only once a store is known to be there; without one it keeps its earlier
    // content.
    out.clear();
    // A code that finds no country is passed over, so out may be shorter than codes and positions
    // in the two lists need not agree. A repeated code gives its country twice.
    for (const ustring& code : codes)
        if (auto country = s.store->selectOne<DBCountry>("country", {"code=?", {code}}))
            out.push_back(std::make_shared<DBCountry>(*country));
}

void TSDBReader::getPublishers(const std::vector<ustring>& countryCodes,
                               std::vector<std::shared_ptr<DBPublisherBasic>>& out) {
    Session s(m_access);
    if (!s)
        return;
    if (countryCodes.empty()) {
        s.store->selectShared(DBPublisherBasic::fieldDescriptors(), "publisher", "", out);
        return;
    }
    out.clear();
    std::vector<std::shared_ptr<DBPublisherBasic>> some;
    // The result is grouped in the order of the codes, and a repeated code adds its publishers
    // again. The same vector serves each round, which relies on selectShared replacing its
    // content; otherwise the rows of earlier countries would be inserted a second time.
    for (const ustring& code : countryCodes) {
        s.store->selectShared(DBPublisherBasic::fieldDescriptors(), "publisher",
                              {"countryCode=?", {code}}, some);
        out.insert(out.end(), some.begin(), some.end());
    }
}

// Joins publications to their publishers in memory: both tables are read once, the publishers go
// into a map by identifier, and each publication then looks up its own.
void TSDBReader::getPublicationsOfCountry(
    const ustring& countryCode, std::vector<std::shared_ptr<DBPublisherPublication>>& out) {
    Session s(m_access);
    if (!s)
        return;
    // Left as they are, both conditions select whole tables. For a country they must be narrowed
    // together, because a publication whose publisher is not among the loaded rows is dropped
    // below.
    SQLCondition condition;
    SQLCondition publisherCondition;
    if (!countryCode.empty() && countryCode.compare_cstr("*") != 0) {
        condition =
            SQLCondition("publisherId IN (SELECT publisherId FROM publisher WHERE countryCode=?)",
                         {countryCode});
        publisherCondition = SQLCondition("countryCode=?", {countryCode});
    }
    std::vector<std::shared_ptr<DBPublicationBasic>> publications;
    s.store->selectShared(DBPublicationBasic::fieldDescriptors(), "publication", condition,
                          publications);
    // The publishers of those publications in one query rather than one
    // query each (tens of thousands of publications name thousands of
    // publishers). An identifier held by more than one row names no
    // publisher, as a lookup by identifier would answer.
    std::vector<DBPublisherBasic> publisherRows;
    s.store->select(DBPublisherBasic::fieldDescriptors(), "publisher", publisherCondition,
                    publisherRows);
    // An empty optional as the value marks an identifier seen more than once, which differs from
    // an identifier that is not in the map at all.
    std::unordered_map<DBID, tsu::optional<DBPublisherBasic>> publishers;
    publishers.reserve(publisherRows.size());
    for (DBPublisherBasic& row : publisherRows) {
        // Copied before the row is moved from on the next line.
        const DBID id = row.publisherID;
        auto [at, added] = publishers.emplace(id, tsu::optional<DBPublisherBasic>(std::move(row)));
        // With rows for 4, 9 and 4 again, 9 keeps its publisher while the second 4 blanks the
        // entry for 4, and further rows for 4 leave it blank.
        if (!added)
            at->second = tsu::optional<DBPublisherBasic>();
    }
    for (const auto& publication : publications) {
        const auto found = publishers.find(publication->publisherID);
        // A publication without exactly one loaded publisher gets no entry, so out can grow by
        // fewer entries than there are publications.
        if (found == publishers.end() || !found->second)
            continue;
        auto entry = std::make_shared<DBPublisherPublication>();
        entry->publisherID = found->second->publisherID;
        entry->publisherName = found->second->name;
        entry->publicationID = publication->publicationID;
        entry->publicationName = publication->name;
        entry->countryCode = found->second->countryCode;
        entry->include = false;
        out.push_back(std::move(entry));
    }
}

void TSDBReader::getPublicationsOfPublisher(
    DBID publisherID, std::vector<std::shared_ptr<DBPublisherPublication>>& out) {
    Session s(m_access);
    if (!s)
        return;
    // Read once, since its name and country are repeated in each entry. For an unknown publisher
    // nothing is added, even if publication rows carry its identifier.
    auto publisher =
        s.store->selectOne<DBPublisher>("publisher", byId("publisherId=?", publisherID));
    if (!publisher)
        return;
    std::vector<DBPublicationBasic> publications;
    s.store->select(DBPublicationBasic::fieldDescriptors(), "publication",
                    byId("publisherId=?", publisherID), publications);
    for (const DBPublicationBasic& publication : publications) {
        auto entry = std::make_shared<DBPublisherPublication>();
        entry->publisherID = publisher->publisherID;
        entry->publisherName = publisher->name;
        entry->publicationID = publication.publicationID;
        entry->publicationName = publication.name;
        entry->countryCode = publisher->countryCode;
        out.push_back(std::move(entry));
    }
}

void TSDBReader::sectionsOfPublication(DBID publicationID,
                                       std::vector<std::shared_ptr<DBSectionBasic>>& out) {
    Session s(m_access);
    if (s)
        s.store->selectShared(DBSectionBasic::fieldDescriptors(), "section",
                              byId("publicationID=?", publicationID), out);
}

void TSDBReader::sizesOfMechSpec(DBID mechSpecID, std::vector<std::shared_ptr<DBSize>>& out) {
    Session s(m_access);
    if (s)
        s.store->selectShared(DBSize::fieldDescriptors(), "size", byId("mechSpecID=?", mechSpecID),
                              out);
}

void TSDBReader::stylesOfMechSpec(DBID mechSpecID, std::vector<std::shared_ptr<DBStyle>>& out) {
    Session s(m_access);
    if (s)
        s.store->selectShared(DBStyle::fieldDescriptors(), "style",
                              byId("mechSpecID=?", mechSpecID), out);
}

std::shared_ptr<umessage> TSDBReader::getMechSpecSettings(const DBMechSpec& spec) {
    Session s(m_access);
    if (!s)
        return nullptr;
    // The profiles are not part of the blob: they are added to the decoded message from their own
    // table, so the result reflects the colourProfile rows as they are now.
    std::shared_ptr<umessage> settings = tsdb::readSettingsBlob(spec.settingsBlob);
    auto process = s.store->selectOne<DBColourProfile>("colourProfile",
                                                       byId("profileID=?", spec.processProfileID));
    // An identifier without a row, or a row without a file name, adds no entry and is not an
    // error.
    if (process && !process->fileName.empty())
        addProfileEntry(*settings, "Setting_ProcessProfile", *process, spec.processProfileType);
    auto gray = s.store->selectOne<DBColourProfile>("colourProfile",
                                                    byId("profileID=?", spec.grayscaleProfileID));
    if (gray && !gray->fileName.empty())
        addProfileEntry(*settings, "Setting_GrayscaleProfile", *gray, spec.grayscaleProfileType);
    return settings;
}

std::shared_ptr<void> TSDBReader::holdView() {
    Session s(m_access);
    if (!s)
        return nullptr;
    std::shared_ptr<void> held = s.store->holdRead();
    if (!held)
        return nullptr;
    // The access stays open while the view is held; the view ends first.
    auto both = std::make_shared<std::pair<std::shared_ptr<TSDBAccess>, std::shared_ptr<void>>>(
        s.access, std::move(held));
    // The returned pointer shares ownership of the pair, so dropping its last copy destroys both
    // members. They are destroyed in reverse order, the view as second before the access as first,
    // which is why their order in the pair matters.
    return std::shared_ptr<void>(both, both.get());
}

std::shared_ptr<umessage> TSDBReader::getDestinationSettings(const ustring& publisherCode,
                                                             const ustring& publicationCode,
                                                             const ustring& sectionCode) {
    // Never read, but it has to live until the return: it keeps a writer from changing the tables
    // between two steps, which could pair an identifier from the old state with rows of the new
    // one. If no view can be had, the lookups below still run one by one.
    const std::shared_ptr<void> view = holdView();
    auto publisher = getPublisherByCode(publisherCode);
    if (!publisher)
        return nullptr;
    auto publication = getPublicationByCode(publisher->publisherID, publicationCode);
    if (!publication)
        return nullptr;
    auto section = getSectionByCode(publication->publicationID, sectionCode);
    if (!section)
        return nullptr;
    auto spec = getMechSpec(section->mechSpecID);
    if (!spec)
        return nullptr;
    // Runs while the view is still held, so the profile rows belong to the same state as the spec.
    return getMechSpecSettings(*spec);
}

umessage TSDBReader::mergeSettingEntries(const umessage& first, const umessage& second) {
    return tsdb::mergeSettingEntries(first, second);
}

bool TSDBReader::profilesPending() {
    // Needs no store, so it locks the access directly instead of opening a Session; asking does
    // not take the pending mark.
    std::shared_ptr<TSDBAccess> access = m_access.lock();
    return access && access->profilesPending();
}

ProfileInstallResult TSDBReader::installProfilesIfPending(const UFileSpecCore& dataFolder) {
    Session s(m_access);
    // The order of the tests matters: the pending mark is taken only when a store is there, so a
    // call made without one leaves it for a later call.
    if (!s || !s.access->takeProfilesPending())
        return ProfileInstallResult();
    return installColourProfiles(dataFolder, *s.store);
}
