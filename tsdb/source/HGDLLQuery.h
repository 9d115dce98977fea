// What the database access needs of the server synchronisation's query
// service: the connection settings, the server's coded error, and a query
// that posts a table request with the user's credentials and hands every
// reply row to the query's row handler. The service itself belongs to the
// synchronisation; it registers its implementation here.
#pragma once

#include "tsdb/source/DBRecords.h"
#include "tsdb/source/TSDBException.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Addresses and options handed to the server clients.
struct ServerConnectionSettings {
    ustring syncURL;
    ustring imageURL;
    // The HTTP proxy the clients go through: an empty address and port -1
    // when the user set none.
    ustring proxyAddress;
    int32_t proxyPort = -1;
    ustring proxyUserName;
    ustring proxyPassword;
    int32_t timeoutSeconds = 60;
    bool trace = false;
    // The first wait before a query is tried again; each later wait doubles.
    double retryWaitSeconds = 2.0;
};

// The service user's credentials as the preferences keep them.
struct ServiceCredentials {
    ustring part1;
    ustring part2;
    ustring password;
};

// An error reported by the server: its numeric code and message.
class HGDLL_exception : public TSDBException {
  public:
    HGDLL_exception(int32_t code, const ustring& message)
        : TSDBException(code), m_message(message) {}
    const char* what() const noexcept override { return m_message.c_str(); }

  private:
    ustring m_message;
};

// One reply row: server column name -> text.
using HGDLLRow = std::map<ustring, ustring>;

// The transport of the queries. perform posts the query for the table with
// the credentials of the user record and calls handleRow once per reply row;
// it raises HGDLL_exception for the server's errors and other TSDBException
// codes for transport failures.
class HGDLLQueryService {
  public:
    virtual ~HGDLLQueryService() = default;
    virtual void perform(const ServerConnectionSettings& settings, const ustring& table,
                         const DBUser& credentials,
                         const std::function<void(const HGDLLRow&)>& handleRow) = 0;
};

// The registered service; none until the synchronisation registers one.
void setHGDLLQueryService(std::shared_ptr<HGDLLQueryService> service);
std::shared_ptr<HGDLLQueryService> hgdllQueryService();

// A query of records of type T: each reply row becomes one record, set from
// the columns of T's descriptors whose server column the row holds with
// non-empty text.
template <class T> class HGDLLQuery {
  public:
    HGDLLQuery(const ServerConnectionSettings& settings, const DBUser& credentials,
               const ustring& table, std::vector<T>& rows)
        : m_settings(settings), m_credentials(credentials), m_table(table), m_rows(rows) {}

    // TSDBException 9 when no query service is registered.
    void perform() {
        std::shared_ptr<HGDLLQueryService> service = hgdllQueryService();
        if (!service)
            throw TSDBException(9);
        service->perform(m_settings, m_table, m_credentials,
                         [this](const HGDLLRow& row) { handleRecord(row); });
    }

    void handleRecord(const HGDLLRow& row) {
        T record;
        for (const DBFieldDescriptor& d : T::fieldDescriptors()) {
            if (d.serverColumn.compare_cstr("NA") == 0)
                continue; // filled locally, never from a reply
            auto found = row.find(d.serverColumn);
            if (found != row.end() && !found->second.empty())
                record.setColumn(d.localColumn, found->second);
        }
        m_rows.push_back(std::move(record));
    }

  private:
    ServerConnectionSettings m_settings;
    DBUser m_credentials;
    ustring m_table;
    std::vector<T>& m_rows;
};
