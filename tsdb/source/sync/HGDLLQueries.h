// The concrete HG queries of the server synchronisation: the insert queries
// (HGDLLInsert.h), the server's date, and the query service through which
// the database access's own queries (HGDLLQuery<DBUser>, the user check)
// reach the server.
//
// Ordinal, version and parameters of each query:
//   HGDLLQuery<DBUser>, HGDLLReplace<DBUser>   1  1  none
//   HGDLLGetCountries                          2  1  the user's ID
//   HGDLLInsert<DBPublisherPublication>        5  1  country code, user's ID (added by the caller)
//   HGDLLGetAllPublishersForUpdate             6  1  country code, the user's ID
//   HGDLLInsert<DBPublisher>                   8  2  ID count, ID list ("PUBLISHERID")
//   HGDLLInsert<DBPublication>                 9  2  ID count, ID list ("NID")
//   HGDLLInsert<DBSection>                    10  3  ID count, ID list ("NID")
//   HGDLLInsert<DBColour>                     11  1  ID count, ID list ("PUBLISHERID")
//   HGDLLInsertMechSpecs                      12  1  ID count, ID list ("MECHSPECID")
//   HGDLLInsertSizes                          13  1  ID count, ID list ("MECHSPECID")
//   HGDLLInsert<DBStyle>                      14  1  ID count, ID list ("MECHSPECID")
//   HGDLLGetDate                              24  1  none
//   HGDLLGetColourProfiles                    25  2  ID count, ID list ("PROFILEID")
#pragma once

#include "tsdb/source/sync/HGDLLInsert.h"
#include "utils/time/UDateTime.h"

// The server's current date and time, from the reply column "DATE" (an
// HTTP date); null until a row with a readable date arrives.
class HGDLLGetDate : public HGDLLHTTPQuery {
  public:
    HGDLLGetDate(const ServerConnectionSettings& settings, const DBUser& user);
    void handleReply(const HGDLLRow& row) override;
    const UDateTime& date() const { return mDate; }

  private:
    UDateTime mDate;
};

// The query service of the database access (tsdb/source/HGDLLQuery.h) over
// this protocol: a query of the table "user" is the server's user query
// (ordinal 1); other tables have no query without parameters and are
// refused with HGDLL_exception 3.
class HGDLLHTTPQueryService : public HGDLLQueryService {
  public:
    void perform(const ServerConnectionSettings& settings, const ustring& table,
                 const DBUser& credentials,
                 const std::function<void(const HGDLLRow&)>& handleRow) override;
};

// Registers an HGDLLHTTPQueryService as the database access's query service.
// Linking any insert query registers it at start-up as well.
void registerHGDLLQueryService();
