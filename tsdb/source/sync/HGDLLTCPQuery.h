// The HG query protocol: one POST of the service user's credentials, the
// operation's ordinal and layout version and its parameters to the query
// service; the framed reply's rows go to the query's handler. Failed
// exchanges and garbled replies are tried three times in all.
#pragma once

#include "tsdb/source/HGDLLQuery.h"

#include <string>
#include <vector>

struct HGReplyFrame;

class HGDLLHTTPQuery {
  public:
    HGDLLHTTPQuery(const ServerConnectionSettings& settings, int ordinal, int version,
                   const ustring& name);
    virtual ~HGDLLHTTPQuery();
    HGDLLHTTPQuery(const HGDLLHTTPQuery&) = delete;
    HGDLLHTTPQuery& operator=(const HGDLLHTTPQuery&) = delete;

    virtual void handleColumnNames(const std::vector<ustring>& names);
    virtual void handleReply(const HGDLLRow& row) = 0;
    // Throws the server's error of the row ("r" code, "ERRORMSG" message).
    virtual void handleError(const HGDLLRow& row);

    // The whole exchange, on the caller's thread. Throws TSDBException 8
    // without credentials, HGDLL_exception for the server's errors and
    // failures that outlast the retries, and passes on what a handler throws
    // (retried when it is a runtime error) and the thread's interruption.
    void perform();

    // The trace default of queries made from now on (each query also traces
    // when its own settings ask for it).
    static void setTrace(bool on);

  protected:
    ServerConnectionSettings settings;
    ustring name;
    int ordinal;
    int version;
    ustring part1;
    ustring part2;
    ustring password;
    std::vector<ustring> parameters;

  private:
    void attempt(const std::string& body, int number);
    std::string logContext() const;

    bool mTrace;
};

// Hands a framed reply to the query's handlers as each attempt does: the
// column names, then every row to handleError (an error reply) or
// handleReply. An error reply without rows is an error of its own
// (HGDLL_exception 3), never an empty result. context names the query in the
// log ("Ordinal N (name)"). The frame's body must still be alive.
void deliverHGReply(HGDLLHTTPQuery& query, const HGReplyFrame& frame, const std::string& context);

// The code of a server error text: the number after a leading "Q" (0 when no
// digit follows), else 3; 3 too when the number does not fit.
int32_t hgErrorCode(const ustring& codeText);
