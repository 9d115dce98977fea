/*
 * Binds each record structure to a constant column table and generates its descriptor list and
 * by-name accessors from that table. A column name passed to an accessor is looked up in the
 * table, and the type of the member found there selects the conversion from or to text. The tables
 * are shared, read-only data; the values live in the records. The remaining functions fill blobs,
 * serialise settings and answer questions about sizes and styles without going through the tables.
 */
#include "tsdb/source/DBRecords.h"

#include "utils/record/umessage.h"

#include <cstring>
#include <limits>
#include <sstream>

using tsdb::DBColumn;

// Defines the four members that TSDB_RECORD_OPERATIONS declares. The descriptor list is a
// function-local static: it is built on the first call, and the returned reference stays valid for
// later callers. An unknown name is no error: setColumn ignores it, getColumn gives an empty text
// and blobColumn gives null, so a misspelt column goes unnoticed at run time.
#define TSDB_DEFINE_OPERATIONS(Record, table)                                                      \
    const DBFieldDescriptorList& Record::fieldDescriptors() {                                      \
        static const DBFieldDescriptorList list = tsdb::descriptorsOf(table);                      \
        return list;                                                                               \
    }                                                                                              \
    void Record::setColumn(const ustring& name, const ustring& text) noexcept {                    \
        tsdb::setColumnOf(*this, table, name, text);                                               \
    }                                                                                              \
    ustring Record::getColumn(const ustring& name) const {                                         \
        return tsdb::getColumnOf(*this, table, name);                                              \
    }                                                                                              \
    DB_BLOB_t* Record::blobColumn(const ustring& name) {                                           \
        return tsdb::blobColumnOf(*this, table, name);                                             \
    }

namespace {

// Each row gives the local name, the type text, the server name and the member, and row order
// becomes descriptor order. The array size is written by hand: more rows than the count do not
// compile, but fewer leave entries with a null local name that the lookup would then read. Change
// both together.
const std::array<DBColumn<DBCountry>, 3> kCountry{{
    {"code", "ustring", "CODE", &DBCountry::code},
    {"name", "ustring", "NAME", &DBCountry::name},
    {"choice", "ustring", "NA", &DBCountry::choice},
}};

// The type text only goes into the descriptor list; conversion follows the C++ type of the member.
// Changing a member from int32_t to double therefore changes how its text is read, even if the row
// still says "int".
const std::array<DBColumn<DBPublisher>, 22> kPublisher{{
    {"publisherID", "DBID", "PUBLISHERID", &DBPublisher::publisherID},
    {"code", "ustring", "RCODE", &DBPublisher::code},
    {"countryCode", "ustring", "COUNTRY", &DBPublisher::countryCode},
    {"name", "ustring", "NAME", &DBPublisher::name},
    {"companyName", "ustring", "COMPANY_NAME", &DBPublisher::companyName},
    {"primaryContactName", "ustring", "PRI_CONTACT", &DBPublisher::primaryContactName},
    {"phoneNumber", "ustring", "PHONE_NUMBER", &DBPublisher::phoneNumber},
    {"faxNumber", "ustring", "FAX_NUMBER", &DBPublisher::faxNumber},
    {"street", "ustring", "STREET", &DBPublisher::street},
    {"street2", "ustring", "STREET2", &DBPublisher::street2},
    {"street3", "ustring", "STREET3", &DBPublisher::street3},
    {"suburb", "ustring", "SUBURB", &DBPublisher::suburb},
    {"zip", "ustring", "ZIP", &DBPublisher::zip},
    {"state", "ustring", "STATE", &DBPublisher::state},
    {"emailAddress", "ustring", "EMAIL_ADDRESS", &DBPublisher::emailAddress},
    {"mailURL", "ustring", "MAIN_URL", &DBPublisher::mailURL},
    {"comments", "ustring", "COMMENTS", &DBPublisher::comments},
    {"unit", "int", "UOM", &DBPublisher::unit},
    {"compression", "int", "COMPRESSION", &DBPublisher::compression},
    {"miscFlags", "int", "MISC_FLAGS", &DBPublisher::miscFlags},
    {"lastModified", "int64_t", "LASTVISITED", &DBPublisher::lastModified},
    {"use_gwg_ticket", "bool", "PR_USE_GWG_JOB_TICKET", &DBPublisher::use_gwg_ticket},
}};

// Server names belong to one table, not to a local name: publisherID is "RID" here but
// "PUBLISHERID" in kPublisher. A row copied between tables needs its server name checked.
const std::array<DBColumn<DBPublication>, 18> kPublication{{
    {"publicationID", "DBID", "NID", &DBPublication::publicationID},
    {"publisherID", "DBID", "RID", &DBPublication::publisherID},
    {"code", "ustring", "NCODE", &DBPublication::code},
    {"name", "ustring", "NNAME", &DBPublication::name},
    {"contactName", "ustring", "NCONTACT_NAMES", &DBPublication::contactName},
    {"phone", "ustring", "NPHONE_NUMBER", &DBPublication::phone},
    {"fax", "ustring", "NFAX_NUMBER", &DBPublication::fax},
    {"emailAddress", "ustring", "NEMAIL_ADDRESS", &DBPublication::emailAddress},
    {"mainURL", "ustring", "NMAIN_URL", &DBPublication::mainURL},
    {"deadlinesURL", "ustring", "NDEADLINES_URL", &DBPublication::deadlinesURL},
    {"deadlinesComments", "ustring", "NDEADLINES_CMTS", &DBPublication::deadlinesComments},
    {"ratesURL", "ustring", "NRATES_URL", &DBPublication::ratesURL},
    {"ratesComments", "ustring", "NRATES_CMTS", &DBPublication::ratesComments},
    {"statsURL", "ustring", "NSTATS_URL", &DBPublication::statsURL},
    {"statsComments", "ustring", "NSTATS_CMTS", &DBPublication::statsComments},
    {"comments", "ustring", "COMMENTS", &DBPublication::comments},
    {"include", "bool", "NA", &DBPublication::include},
    {"use_gwg_ticket", "bool", "PN_USE_GWG_JOB_TICKET", &DBPublication::use_gwg_ticket},
}};

// mechSpecID is "MID" on the server side here, and "MECHSPECID" in kMechSpec, kSize and kStyle.
const std::array<DBColumn<DBSection>, 6> kSection{{
    {"mechSpecID", "DBID", "MID", &DBSection::mechSpecID},
    {"publicationID", "DBID", "NID", &DBSection::publicationID},
    {"code", "ustring", "SCODE", &DBSection::code},
    {"name", "ustring", "SNAME", &DBSection::name},
    {"comments", "ustring", "SCOMMENTS", &DBSection::comments},
    {"commentsURL", "ustring", "SCOMMENTS_URL", &DBSection::commentsURL},
}};

// settingsBlob has no text form: setColumn leaves it alone and getColumn returns an empty text, so
// its bytes must be reached through blobColumn. The styles have no row at all and are added to the
// record separately.
const std::array<DBColumn<DBMechSpec>, 11> kMechSpec{{
    {"mechSpecID", "DBID", "MECHSPECID", &DBMechSpec::mechSpecID},
    {"publisherID", "DBID", "PUBLISHERID", &DBMechSpec::publisherID},
    {"name", "ustring", "NAME", &DBMechSpec::name},
    {"printerMarkSize", "double", "PRINT_MARKS_SIZE", &DBMechSpec::printerMarkSize},
    {"printerMarkOffset", "double", "PRINT_MARKS_OFFSET", &DBMechSpec::printerMarkOffset},
    {"grayscaleProfileID", "DBID", "PG_GREY", &DBMechSpec::grayscaleProfileID},
    {"grayscaleProfileType", "int", "PG_GREY_TYPE_23015C00", &DBMechSpec::grayscaleProfileType},
    {"processProfileID", "DBID", "PG_PROCESS", &DBMechSpec::processProfileID},
    {"processProfileType", "int", "PG_PROCESS_TYPE_23015B00", &DBMechSpec::processProfileType},
    {"allowVariableJobSizes", "bool", "ALLOW_VARIABLE_JOB_SIZES",
     &DBMechSpec::allowVariableJobSizes},
    {"settingsBlob", "DB_BLOB_t", "NA", &DBMechSpec::settingsBlob},
}};

// The sixteen rows cover the same members that DBSize::operator== compares, so a new column needs
// a change in both places. An integer that does not fit leaves the field alone: "3000000000" for
// columns keeps the earlier value, whereas a text without digits sets it to 0.
const std::array<DBColumn<DBSize>, 16> kSize{{
    {"mechSpecID", "DBID", "MECHSPECID", &DBSize::mechSpecID},
    {"columns", "int", "COLUMNS", &DBSize::columns},
    {"name", "ustring", "SIZENAME", &DBSize::name},
    {"width", "double", "WIDTH", &DBSize::width},
    {"fixedWidth", "bool", "FIXEDWIDTH", &DBSize::fixedWidth},
    {"depth", "double", "DEPTH", &DBSize::depth},
    {"fixedDepth", "bool", "FIXEDDEPTH", &DBSize::fixedDepth},
    {"requires2DPSFiles", "bool", "REQUIRE2DPS", &DBSize::requires2DPSFiles},
    {"bleedLeft", "double", "NA", &DBSize::bleedLeft},
    {"bleedRight", "double", "NA", &DBSize::bleedRight},
    {"bleedTop", "double", "NA", &DBSize::bleedTop},
    {"bleedBottom", "double", "NA", &DBSize::bleedBottom},
    {"typeLeft", "double", "NA", &DBSize::typeLeft},
    {"typeRight", "double", "NA", &DBSize::typeRight},
    {"typeTop", "double", "NA", &DBSize::typeTop},
    {"typeBottom", "double", "NA", &DBSize::typeBottom},
}};

// One record holds one style code of one specification, so a specification with three styles takes
// three records.
const std::array<DBColumn<DBStyle>, 2> kStyle{{
    {"mechSpecID", "DBID", "MECHSPECID", &DBStyle::mechSpecID},
    {"style", "int", "STYLE", &DBStyle::style},
}};

// The four ink values are checked only against the int32_t range, so a text of "150" is stored as
// 150.
const std::array<DBColumn<DBColour>, 7> kColour{{
    {"publisherID", "DBID", "PUBLISHERID", &DBColour::publisherID},
    {"type", "int", "TYPE", &DBColour::type},
    {"name", "ustring", "NAME", &DBColour::name},
    {"cyan", "int", "CYAN", &DBColour::cyan},
    {"magenta", "int", "MAGENTA", &DBColour::magenta},
    {"yellow", "int", "YELLOW", &DBColour::yellow},
    {"black", "int", "BLACK", &DBColour::black},
}};

// dateModified is kept as the text it arrived in and is not parsed. The md5 row still puts the
// column in the descriptor list, though getColumn gives an empty text for it.
const std::array<DBColumn<DBColourProfile>, 6> kColourProfile{{
    {"profileID", "DBID", "PROFILEID", &DBColourProfile::profileID},
    {"ownerID", "DBID", "NA", &DBColourProfile::ownerID},
    {"dateModified", "ustring", "DATEMODIFIED", &DBColourProfile::dateModified},
    {"fileName", "ustring", "FILENAME", &DBColourProfile::fileName},
    {"remotePath", "ustring", "PATH", &DBColourProfile::remotePath},
    {"md5", "md5Array_t", "NA", &DBColourProfile::md5},
}};

// The ids start at -1 in the structure, but a text without digits turns them into 0, not back into
// -1.
const std::array<DBColumn<DBPublisherPublication>, 6> kPublisherPublication{{
    {"publisherID", "DBID", "RID", &DBPublisherPublication::publisherID},
    {"publisherName", "ustring", "RNAME", &DBPublisherPublication::publisherName},
    {"publicationID", "DBID", "NID", &DBPublisherPublication::publicationID},
    {"publicationName", "ustring", "NNAME", &DBPublisherPublication::publicationName},
    {"include", "bool", "NA", &DBPublisherPublication::include},
    {"countryCode", "ustring", "NA", &DBPublisherPublication::countryCode},
}};

// A flag is true only for the text "1"; "true" or "yes" sets it to false. An empty text for
// refreshHours stores 0 and does not restore the initial 2.
const std::array<DBColumn<DBUser>, 11> kUser{{
    {"userID", "ustring", "USERID", &DBUser::userID},
    {"countryCode", "ustring", "COUNTRY", &DBUser::countryCode},
    {"refreshHours", "int", "REFRESH_HOURS", &DBUser::refreshHours},
    {"trackUploads", "bool", "UPLOAD_ON", &DBUser::trackUploads},
    {"trackDiscards", "bool", "UPLOAD_DISCARDS", &DBUser::trackDiscards},
    {"userType", "int", "KEY_UTYP", &DBUser::userType},
    {"part1", "ustring", "NA", &DBUser::part1},
    {"part2", "ustring", "NA", &DBUser::part2},
    {"password", "ustring", "NA", &DBUser::password},
    {"version", "int", "NA", &DBUser::version},
    {"syncTime", "ustring", "NA", &DBUser::syncTime},
}};

// A narrow view of the publication columns, with the same local and server names as in
// kPublication. Columns outside these three are ignored by setColumn.
const std::array<DBColumn<DBPublicationBasic>, 3> kPublicationBasic{{
    {"publicationID", "DBID", "NID", &DBPublicationBasic::publicationID},
    {"publisherID", "DBID", "RID", &DBPublicationBasic::publisherID},
    {"name", "ustring", "NNAME", &DBPublicationBasic::name},
}};

const std::array<DBColumn<DBPublisherBasic>, 3> kPublisherBasic{{
    {"publisherID", "DBID", "PUBLISHERID", &DBPublisherBasic::publisherID},
    {"countryCode", "ustring", "COUNTRY", &DBPublisherBasic::countryCode},
    {"name", "ustring", "NAME", &DBPublisherBasic::name},
}};

// Leaves out the two comment columns of kSection; the other names must stay in step with that
// table.
const std::array<DBColumn<DBSectionBasic>, 4> kSectionBasic{{
    {"mechSpecID", "DBID", "MID", &DBSectionBasic::mechSpecID},
    {"publicationID", "DBID", "NID", &DBSectionBasic::publicationID},
    {"code", "ustring", "SCODE", &DBSectionBasic::code},
    {"name", "ustring", "SNAME", &DBSectionBasic::name},
}};

// Both codes sit in one record here, so they are named publisherCode and publicationCode, where
// kPublisher and kPublication each use plain "code".
const std::array<DBColumn<DBPublisherUpdate>, 5> kPublisherUpdate{{
    {"publisherID", "DBID", "RID", &DBPublisherUpdate::publisherID},
    {"publisherCode", "ustring", "RCODE", &DBPublisherUpdate::publisherCode},
    {"publicationID", "DBID", "NID", &DBPublisherUpdate::publicationID},
    {"publicationCode", "ustring", "NCODE", &DBPublisherUpdate::publicationCode},
    {"lastModified", "int64_t", "LASTVISITED", &DBPublisherUpdate::lastModified},
}};

} // namespace

// Every record that declares the operations needs its line here, or their use fails at link time.
// The lines follow the tables because the generated bodies name them.
TSDB_DEFINE_OPERATIONS(DBCountry, kCountry)
TSDB_DEFINE_OPERATIONS(DBPublisher, kPublisher)
TSDB_DEFINE_OPERATIONS(DBPublication, kPublication)
TSDB_DEFINE_OPERATIONS(DBSection, kSection)
TSDB_DEFINE_OPERATIONS(DBMechSpec, kMechSpec)
TSDB_DEFINE_OPERATIONS(DBSize, kSize)
TSDB_DEFINE_OPERATIONS(DBStyle, kStyle)
TSDB_DEFINE_OPERATIONS(DBColour, kColour)
TSDB_DEFINE_OPERATIONS(DBColourProfile, kColourProfile)
TSDB_DEFINE_OPERATIONS(DBPublisherPublication, kPublisherPublication)
TSDB_DEFINE_OPERATIONS(DBUser, kUser)
TSDB_DEFINE_OPERATIONS(DBPublicationBasic, kPublicationBasic)
TSDB_DEFINE_OPERATIONS(DBPublisherBasic, kPublisherBasic)
TSDB_DEFINE_OPERATIONS(DBSectionBasic, kSectionBasic)
TSDB_DEFINE_OPERATIONS(DBPublisherUpdate, kPublisherUpdate)

void DB_BLOB_t::assign(const void* data, uint64_t size) {
    // The old contents go first, so a size of 0 leaves an empty blob and data is not read. For the
    // same reason data should not point into this blob's own bytes.
    clear();
    if (size == 0)
        return;
    // A new array is filled before it is handed over, and the old one is not overwritten, so
    // another holder of the earlier array still sees its bytes. If the allocation throws, the blob
    // stays as clear() left it and length is not set to the new size.
    std::shared_ptr<unsigned char[]> array(new unsigned char[size]);
    std::memcpy(array.get(), data, size);
    bytes = std::move(array);
    length = size;
}

void DBMechSpec::setSettings(const umessage& settings) {
    // The result is passed on by pointer and size, not as a C string, so zero bytes inside the
    // binary form are kept.
    std::ostringstream out(std::ios::binary);
    settings.write_binary(out);
    // The string is named so that data() and size() refer to the same buffer while assign copies
    // it; the blob does not depend on it afterwards.
    const std::string bytes = out.str();
    settingsBlob.assign(bytes.data(), bytes.size());
}

// Doubles are compared exactly, without tolerance: widths of 10.0 and 10.01 make two different
// sizes, and so does any difference in name or mechSpecID alone.
bool DBSize::operator==(const DBSize& o) const {
    return mechSpecID == o.mechSpecID && columns == o.columns && name == o.name &&
           width == o.width && fixedWidth == o.fixedWidth && depth == o.depth &&
           fixedDepth == o.fixedDepth && requires2DPSFiles == o.requires2DPSFiles &&
           bleedLeft == o.bleedLeft && bleedRight == o.bleedRight && bleedTop == o.bleedTop &&
           bleedBottom == o.bleedBottom && typeLeft == o.typeLeft && typeRight == o.typeRight &&
           typeTop == o.typeTop && typeBottom == o.typeBottom;
}

// One positive side is enough: 0, 0, 0.125, 0 gives true. Zero and negative values do not count,
// so -1, 0, 0, 0 gives false.
bool DBSize::hasBleed() const noexcept {
    return bleedLeft > 0 || bleedRight > 0 || bleedTop > 0 || bleedBottom > 0;
}

// A width of 0 stands for no bound and becomes the largest double, so a comparison against the
// limit needs no special case. Other values come back unchanged: 250.5 gives 250.5.
double DBSize::widthLimit() const noexcept {
    return width != 0 ? width : std::numeric_limits<double>::max();
}

// Follows the same zero rule as widthLimit, independently of it: a size may be bounded in width
// and open in depth.
double DBSize::depthLimit() const noexcept {
    return depth != 0 ? depth : std::numeric_limits<double>::max();
}

// The position in the array is the code less one, so the order of the names is part of the stored
// data's meaning: 1 gives "mono" and 4 gives "spot_as_process". New names belong at the end, with
// the upper bound below raised to match.
ustring DBStyle::styleName(int32_t code) {
    static const char* const names[] = {"mono", "spot",     "process", "spot_as_process",
                                        "hifi", "multispot"};
    // Keeps the index within 0..5; codes such as 0 or 7 give an empty text.
    if (code < 1 || code > 6)
        return ustring();
    return ustring(names[code - 1]);
}
