// An in-process server for the updater tests: serves reply rows per table,
// answers a table with a server error code, or stalls a query until its
// thread is interrupted. Registered as both the query service and the
// updater's queries for the life of a FakeServerScope.
#pragma once

#include "tsdb/source/sync/TSDBUpdaterQueries.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tsdbsynctest {

class FakeServer : public HGDLLQueryService, public UpdaterQueries {
  public:
    struct Call {
        std::string table;
        std::vector<std::string> parameters;
        std::string part1, password;
    };

    std::map<std::string, std::vector<HGDLLRow>> rows;
    std::map<std::string, int32_t> errors;
    // A query this answers true for waits until its thread is interrupted.
    std::function<bool(const std::string& table, const std::vector<std::string>& parameters)>
        stallWhen;
    std::atomic<bool> stalled{false};

    void perform(const ServerConnectionSettings&, const ustring& table, const DBUser& credentials,
                 const std::function<void(const HGDLLRow&)>& handleRow) override {
        serve(table, {}, credentials, handleRow);
    }
    void perform(const ServerConnectionSettings&, const DBUser& credentials, const ustring& table,
                 const std::vector<ustring>& parameters,
                 const std::function<void(const HGDLLRow&)>& handleRow) override {
        serve(table, parameters, credentials, handleRow);
    }

    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // The tables asked for, in order.
    std::vector<std::string> tables() {
        std::vector<std::string> out;
        for (const Call& call : calls())
            out.push_back(call.table);
        return out;
    }

  private:
    void serve(const ustring& table, const std::vector<ustring>& parameters,
               const DBUser& credentials, const std::function<void(const HGDLLRow&)>& handleRow) {
        Call call{table.c_str(), {}, credentials.part1.c_str(), credentials.password.c_str()};
        for (const ustring& p : parameters)
            call.parameters.push_back(p.c_str());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(call);
        }
        if (stallWhen && stallWhen(call.table, call.parameters)) {
            stalled = true;
            for (;;)
                boost::this_thread::sleep(boost::posix_time::milliseconds(10));
        }
        auto error = errors.find(call.table);
        if (error != errors.end())
            throw HGDLL_exception(error->second, ustring("refused by the test server"));
        auto found = rows.find(call.table);
        if (found != rows.end())
            for (const HGDLLRow& row : found->second)
                handleRow(row);
    }

    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

struct FakeServerScope {
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    FakeServerScope() {
        setHGDLLQueryService(server);
        setUpdaterQueries(server);
    }
    ~FakeServerScope() {
        setHGDLLQueryService(nullptr);
        setUpdaterQueries(nullptr);
    }
    FakeServer* operator->() { return server.get(); }
};

// The user row the server sends for u-1 of the reference data.
inline HGDLLRow serverUser(const char* refreshHours = "6") {
    return {{"USERID", "u-1"},  {"COUNTRY", "DE"},        {"REFRESH_HOURS", refreshHours},
            {"UPLOAD_ON", "0"}, {"UPLOAD_DISCARDS", "0"}, {"KEY_UTYP", "0"}};
}

inline std::vector<HGDLLRow> serverCountries(std::initializer_list<const char*> codes) {
    std::vector<HGDLLRow> out;
    for (const char* code : codes)
        out.push_back(
            {{"CODE", code}, {"NAME", ustring((std::string("Country ") + code).c_str())}});
    return out;
}

} // namespace tsdbsynctest
