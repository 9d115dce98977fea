// The HG queries whose reply rows become rows of a local table: each reply
// column named by a field descriptor of the record type is bound (as a
// parameter, never spliced into SQL) to the descriptor's local column, and
// the row is inserted through one prepared statement on the table that
// carries the query's name.
//
// A query built with an ID set sends the set (count, then each ID followed by
// "~", in the set's text order) and inserts only the rows whose ID column
// holds one of its IDs. A row whose insert fails is logged and skipped; the
// query goes on and insertedCount counts only the rows stored.
#pragma once

#include "tsdb/source/SQLDB.h"
#include "tsdb/source/sync/HGDLLTCPQuery.h"

#include <memory>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

// The server operation of each record type's query: ordinal, reply version
// and the names under which its log lines appear.
template <class T> struct HGInsertQueryOf;

#define TS_HG_INSERT_QUERY(Record, N, V)                                                           \
    template <> struct HGInsertQueryOf<Record> {                                                   \
        static constexpr int ordinal = N;                                                          \
        static constexpr int version = V;                                                          \
        static constexpr const char* handleReplyName =                                             \
            "HGDLLInsert<class " #Record ">::handleReply";                                         \
        static constexpr const char* destructorName =                                              \
            "HGDLLInsert<class " #Record ">::~HGDLLInsert";                                        \
    };

TS_HG_INSERT_QUERY(DBUser, 1, 1)
TS_HG_INSERT_QUERY(DBCountry, 2, 1)
TS_HG_INSERT_QUERY(DBPublisherPublication, 5, 1)
TS_HG_INSERT_QUERY(DBPublisherUpdate, 6, 1)
TS_HG_INSERT_QUERY(DBPublisher, 8, 2)
TS_HG_INSERT_QUERY(DBPublication, 9, 2)
TS_HG_INSERT_QUERY(DBSection, 10, 3)
TS_HG_INSERT_QUERY(DBColour, 11, 1)
TS_HG_INSERT_QUERY(DBMechSpec, 12, 1)
TS_HG_INSERT_QUERY(DBSize, 13, 1)
TS_HG_INSERT_QUERY(DBStyle, 14, 1)
TS_HG_INSERT_QUERY(DBColourProfile, 25, 2)
#undef TS_HG_INSERT_QUERY

// The record-type independent part of HGDLLInsert<T>.
class HGDLLInsertBase : public HGDLLHTTPQuery {
  public:
    ~HGDLLInsertBase() override;

    void handleReply(const HGDLLRow& row) override;
    // Whether the row is stored: every row without an ID set, else the rows
    // whose ID column holds an ID of the set (exact text).
    virtual bool acceptRecord(const HGDLLRow& row);
    // Binds the columns computed from the row; nothing here.
    virtual void completeRecord(const HGDLLRow& row);

    // Parameters the caller adds after construction (the country code and
    // the user's ID of the publication list).
    void appendParameter(const ustring& value) { parameters.push_back(value); }

    int insertedCount() const { return mInserted; }
    int failedCount() const { return mFailed; }

  protected:
    struct Names {
        const char* handleReply;
        const char* destructor;
    };
    // Prepares the insert statement on the table named name. With ids, the
    // ID count and list are appended to the parameters.
    HGDLLInsertBase(const ServerConnectionSettings& settings, SQLDB& db, const DBUser& user,
                    int ordinal, int version, const ustring& name, Names names,
                    const DBFieldDescriptorList& descriptors, const std::set<ustring>* ids,
                    const ustring& idColumn);

    bool hasDescriptor(const char* localColumn) const;
    // Counts a row a subclass kept in another way than the insert statement
    // as stored (for insertedCount and the closing log line).
    void countStored() { ++mInserted; }
    // Counts a row that could not be kept (for failedCount and the log).
    void countFailed() { ++mFailed; }

    SQLDB& database;
    std::unique_ptr<SQLDB::insert_statement> statement;
    const std::set<ustring>* ids;
    ustring idColumn;
    const DBFieldDescriptorList& descriptors;

  private:
    // What each row binds, worked out once from the descriptors.
    enum class BindKind { number, integer, text };
    struct ColumnBind {
        const ustring* serverColumn;
        const ustring* localColumn;
        BindKind kind;
    };
    std::vector<ColumnBind> mBinds;
    // The IDs of the set, for a lookup per row that does not compare texts
    // down a tree.
    std::unordered_set<std::string_view> mIdLookup;
    Names mNames;
    int mInserted = 0;
    int mFailed = 0;
};

template <class T> class HGDLLInsert : public HGDLLInsertBase {
  public:
    using Query = HGInsertQueryOf<T>;

    HGDLLInsert(const ServerConnectionSettings& settings, SQLDB& db, const DBUser& user,
                const ustring& name, const std::set<ustring>* ids, const ustring& idColumn)
        : HGDLLInsertBase(settings, db, user, Query::ordinal, Query::version, name,
                          {Query::handleReplyName, Query::destructorName}, T::fieldDescriptors(),
                          ids, idColumn) {}
    HGDLLInsert(const ServerConnectionSettings& settings, SQLDB& db, const DBUser& user,
                const ustring& name)
        : HGDLLInsert(settings, db, user, name, nullptr, ustring()) {}
};

template <class T> class HGDLLReplace;

// The user row: the table is emptied before the first row is stored, so a
// reply without rows leaves it as it was.
template <> class HGDLLReplace<DBUser> : public HGDLLInsert<DBUser> {
  public:
    HGDLLReplace(const ServerConnectionSettings& settings, SQLDB& db, const DBUser& user,
                 const ustring& name)
        : HGDLLInsert<DBUser>(settings, db, user, name) {}
    void handleReply(const HGDLLRow& row) override;

  private:
    bool mCleared = false;
};

// The country list; the user's ID is the parameter.
class HGDLLGetCountries : public HGDLLInsert<DBCountry> {
  public:
    HGDLLGetCountries(const ServerConnectionSettings& settings, SQLDB& db, const DBUser& user,
                      const ustring& name);
};

// The change stamps of one country's publications.
class HGDLLGetAllPublishersForUpdate : public HGDLLInsert<DBPublisherUpdate> {
  public:
    HGDLLGetAllPublishersForUpdate(const ServerConnectionSettings& settings, SQLDB& db,
                                   const DBUser& user, const ustring& name,
                                   const ustring& countryCode);
};

// The colour profiles of a set of profile IDs.
class HGDLLGetColourProfiles : public HGDLLInsert<DBColourProfile> {
  public:
    using HGDLLInsert<DBColourProfile>::HGDLLInsert;
};

// Sizes with their bleed and type-area margins, each half the difference of
// the outer and inner measure (0 when the outer measure is not positive), in
// the unit of the size.
class HGDLLInsertSizes : public HGDLLInsert<DBSize> {
  public:
    using HGDLLInsert<DBSize>::HGDLLInsert;
    void completeRecord(const HGDLLRow& row) override;
};

class MechSpecCheckCatalogue;

// Mech specs with their check settings (MechSpecSettings.h) in the settings
// blob; the printer-mark size and offset are 0 unless "PRINT_MARKS" is "1".
// The catalogue is the one registered when the query is made.
class HGDLLInsertMechSpecs : public HGDLLInsert<DBMechSpec> {
  public:
    HGDLLInsertMechSpecs(const ServerConnectionSettings& settings, SQLDB& db, const DBUser& user,
                         const ustring& name, const std::set<ustring>* ids,
                         const ustring& idColumn);
    void completeRecord(const HGDLLRow& row) override;

  private:
    std::shared_ptr<const MechSpecCheckCatalogue> mCatalogue;
};
