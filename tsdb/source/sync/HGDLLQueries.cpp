/*
 * Turns two server reads into HG queries: the server's date, and the rows of the user table passed
 * on to a caller's function. Both copy the user's three credentials into the base class, whose
 * perform() refuses to send without them, and then receive the reply row by row in handleReply.
 */
#include "tsdb/source/sync/HGDLLQueries.h"

#include <memory>

HGDLLGetDate::HGDLLGetDate(const ServerConnectionSettings& settings, const DBUser& user)
    : HGDLLHTTPQuery(settings, 24, 1, ustring()) {
    part1 = user.part1;
    part2 = user.part2;
    password = user.password;
}

void HGDLLGetDate::handleReply(const HGDLLRow& row) {
    const auto found = row.find(ustring("DATE"));
    // A row without the column counts as empty text and takes the same path as an unreadable date.
    std::string text = found == row.end() ? std::string() : found->second.str();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    UDateTime parsed;
    // Each row overwrites the result, so an unreadable later row clears a date read before it.
    if (parsed.parse_http_date(ustring(std::string_view(text))))
        mDate = parsed;
    else
        mDate.set_null();
}

namespace {

// A server query whose rows go to a caller's function.
class ForwardingQuery : public HGDLLHTTPQuery {
  public:
    ForwardingQuery(const ServerConnectionSettings& settings, int ordinal, int version,
                    const ustring& name, const DBUser& credentials,
                    const std::function<void(const HGDLLRow&)>& handleRow)
        : HGDLLHTTPQuery(settings, ordinal, version, name), mHandleRow(handleRow) {
        part1 = credentials.part1;
        part2 = credentials.part2;
        password = credentials.password;
    }
    void handleReply(const HGDLLRow& row) override { mHandleRow(row); }

  private:
    // A reference, not a copy: the function must outlive the query, as it does in the service's
    // perform(), where the query is a local.
    const std::function<void(const HGDLLRow&)>& mHandleRow;
};

} // namespace

void HGDLLHTTPQueryService::perform(const ServerConnectionSettings& settings, const ustring& table,
                                    const DBUser& credentials,
                                    const std::function<void(const HGDLLRow&)>& handleRow) {
    if (table.compare_cstr("user") != 0)
        throw HGDLL_exception(3, ustring("No server query without parameters reads the table ") +
                                     table + ".");
    ForwardingQuery query(settings, 1, 1, table, credentials, handleRow);
    query.perform();
}

void registerHGDLLQueryService() {
    setHGDLLQueryService(std::make_shared<HGDLLHTTPQueryService>());
}
