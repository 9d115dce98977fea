// The records of the local database: one plain structure per table or
// projection, each with its column table (DBRecords.cpp) from which its
// descriptor list and text accessors come.
#pragma once

#include "tsdb/source/DBColumnTable.h"
#include "tsdb/source/DBTypes.h"

#include <vector>

// A forward declaration is enough because the type appears here only as a reference parameter; the
// source file includes the full definition.
class umessage;

// All three columns are text, so setColumn stores them as given and no value is refused.
struct DBCountry {
    static constexpr const char* kTable = "country";
    ustring code;
    ustring name;
    ustring choice; // "ALL", "SELECTED" or empty
    TSDB_RECORD_OPERATIONS(DBCountry)
};

// A new member is reached by column name only once it also has a row in the column table; without
// one it keeps its initial value when a record is filled through setColumn.
struct DBPublisher {
    static constexpr const char* kTable = "publisher";
    DBID publisherID = 0;
    ustring code;
    ustring countryCode;
    ustring name;
    ustring companyName;
    ustring primaryContactName;
    ustring phoneNumber;
    ustring faxNumber;
    ustring street;
    ustring street2;
    ustring street3;
    ustring suburb;
    ustring zip;
    ustring state;
    ustring emailAddress;
    ustring mailURL;
    ustring comments;
    int32_t unit = 0;
    int32_t compression = 0;
    int32_t miscFlags = 0;
    // Needs the 64-bit type: a value above 2147483647 would be refused in an int32_t field and
    // leave the old one standing.
    int64_t lastModified = 0;
    bool use_gwg_ticket = false;
    TSDB_RECORD_OPERATIONS(DBPublisher)
};

struct DBPublication {
    static constexpr const char* kTable = "publication";
    DBID publicationID = 0;
    DBID publisherID = 0;
    ustring code;
    ustring name;
    ustring contactName;
    ustring phone;
    ustring fax;
    ustring emailAddress;
    ustring mainURL;
    ustring deadlinesURL;
    ustring deadlinesComments;
    ustring ratesURL;
    ustring ratesComments;
    ustring statsURL;
    ustring statsComments;
    ustring comments;
    bool include = false;
    bool use_gwg_ticket = false;
    TSDB_RECORD_OPERATIONS(DBPublication)
};

// Ties a publication to a mechanical specification by holding both ids; nothing here checks that
// either exists.
struct DBSection {
    static constexpr const char* kTable = "section";
    DBID mechSpecID = 0;
    DBID publicationID = 0;
    ustring code;
    ustring name;
    ustring comments;
    ustring commentsURL;
    TSDB_RECORD_OPERATIONS(DBSection)
};

// Filled in up to three ways: plain columns through setColumn, the settings as a blob, and the
// styles one at a time through addStyle. Setting the columns alone leaves the other two empty.
struct DBMechSpec {
    static constexpr const char* kTable = "mechspec";
    DBID mechSpecID = 0;
    DBID publisherID = 0;
    ustring name;
    double printerMarkSize = 0;
    double printerMarkOffset = 0;
    DBID grayscaleProfileID = 0;
    int32_t grayscaleProfileType = 0;
    DBID processProfileID = 0;
    int32_t processProfileType = 0;
    bool allowVariableJobSizes = false;
    DB_BLOB_t settingsBlob;
    std::vector<int32_t> styleCodes; // filled from table "style", no column

    // Gives a reference to the record's own list, so it is valid only while the record lives, and
    // a later addStyle can invalidate iterators taken from it.
    const std::vector<int32_t>& styles() const noexcept { return styleCodes; }
    // Keeps call order and duplicates, and does not check the code; filling a record twice lists
    // its styles twice.
    void addStyle(int32_t code) { styleCodes.push_back(code); }
    // settingsBlob becomes the binary form of the settings.
    void setSettings(const umessage& settings);
    TSDB_RECORD_OPERATIONS(DBMechSpec)
};

struct DBSize {
    static constexpr const char* kTable = "size";
    DBID mechSpecID = 0;
    int32_t columns = 0;
    ustring name;
    // 0 means that no width is set, which widthLimit turns into an unbounded limit; depth works
    // alike.
    double width = 0;
    bool fixedWidth = false;
    double depth = 0;
    bool fixedDepth = false;
    bool requires2DPSFiles = false;
    double bleedLeft = 0;
    double bleedRight = 0;
    double bleedTop = 0;
    double bleedBottom = 0;
    double typeLeft = 0;
    double typeRight = 0;
    double typeTop = 0;
    double typeBottom = 0;

    // Compares every data member, so a member added to the structure must be added there too.
    bool operator==(const DBSize& other) const;
    bool hasBleed() const noexcept;
    // Tests the same condition as widthLimit: when this is false, the limit is the largest double.
    // A negative width counts as non-zero.
    bool isWidthNonZero() const noexcept { return width != 0; }
    bool isDepthNonZero() const noexcept { return depth != 0; }
    // The upper bound a custom size is checked against.
    double widthLimit() const noexcept;
    double depthLimit() const noexcept;
    TSDB_RECORD_OPERATIONS(DBSize)
};

// The initial style of 0 is outside the named codes 1..6, so styleName gives an empty text for it.
struct DBStyle {
    static constexpr const char* kTable = "style";
    DBID mechSpecID = 0;
    int32_t style = 0;

    bool operator==(const DBStyle& other) const noexcept {
        return mechSpecID == other.mechSpecID && style == other.style;
    }
    // "mono", "spot", "process", "spot_as_process", "hifi", "multispot".
    static ustring styleName(int32_t code);
    TSDB_RECORD_OPERATIONS(DBStyle)
};

struct DBColour {
    static constexpr const char* kTable = "colour";
    DBID publisherID = 0;
    int32_t type = 0;
    ustring name;
    int32_t cyan = 0;
    int32_t magenta = 0;
    int32_t yellow = 0;
    int32_t black = 0;
    TSDB_RECORD_OPERATIONS(DBColour)
};

// Both ids are plain numbers starting at 0, and the file name is stored without any check of its
// form.
struct DBColourProfile {
    static constexpr const char* kTable = "colourProfile";
    DBID profileID = 0;
    DBID ownerID = 0;
    ustring dateModified;
    ustring fileName;
    ustring remotePath;
    md5Array_t md5{}; // never filled; stored as empty text
    TSDB_RECORD_OPERATIONS(DBColourProfile)
};

struct DBPublisherPublication {
    static constexpr const char* kTable = "selectedPublication";
    // Both ids start at -1 here, while the ids of the other records start at 0, so a test for an
    // unfilled record must not look for 0.
    DBID publisherID = -1;
    ustring publisherName;
    DBID publicationID = -1;
    ustring publicationName;
    bool include = false;
    ustring countryCode;
    TSDB_RECORD_OPERATIONS(DBPublisherPublication)
};

struct DBUser {
    static constexpr const char* kTable = "user";
    ustring userID;
    ustring countryCode;
    // Holds until a column text replaces it; a record that never receives this column keeps 2.
    int32_t refreshHours = 2;
    bool trackUploads = false;
    bool trackDiscards = false;
    int32_t userType = 0;
    ustring part1;
    ustring part2;
    ustring password;
    int32_t version = 0;
    ustring syncTime;

    // Tests the lowest bit only: a userType of 5 (binary 101) gives true, and 4 gives false.
    bool hasUserTypeFlag1() const noexcept { return (userType & 1) != 0; }
    // True when the bit is clear, the reverse sense of the test above: 5 gives false, while 1 and
    // the initial 0 give true.
    bool lacksUserTypeFlag4() const noexcept { return (userType & 4) == 0; }
    TSDB_RECORD_OPERATIONS(DBUser)
};

// Shares its table name with DBPublication but holds only the ids and the name, for reading a list
// without the long text columns.
struct DBPublicationBasic {
    static constexpr const char* kTable = "publication";
    DBID publicationID = 0;
    DBID publisherID = 0;
    ustring name;
    TSDB_RECORD_OPERATIONS(DBPublicationBasic)
};

// The short form of DBPublisher, on the same table; local names match the full record's.
struct DBPublisherBasic {
    static constexpr const char* kTable = "publisher";
    DBID publisherID = 0;
    ustring countryCode;
    ustring name;
    TSDB_RECORD_OPERATIONS(DBPublisherBasic)
};

// The short form of DBSection, keeping the id pair that links a publication to its specification.
struct DBSectionBasic {
    static constexpr const char* kTable = "section";
    DBID mechSpecID = 0;
    DBID publicationID = 0;
    ustring code;
    ustring name;
    TSDB_RECORD_OPERATIONS(DBSectionBasic)
};

// The server's change stamp of one publication (used by the updater).
struct DBPublisherUpdate {
    // There is no kTable in this structure, so generic code that reads Record::kTable does not
    // compile for it.
    DBID publisherID = 0;
    ustring publisherCode;
    DBID publicationID = 0;
    ustring publicationCode;
    int64_t lastModified = 0;
    TSDB_RECORD_OPERATIONS(DBPublisherUpdate)
};
