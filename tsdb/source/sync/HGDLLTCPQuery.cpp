/*
 * Runs one HG query from request to handler calls. perform() checks credentials and route, builds
 * the body once and hands it to attempt() up to three times; attempt() sends it, frames the reply
 * and lets deliverHGReply feed the handlers. Errors steer the loop: a database error ends it at
 * once, while network failures, garbled replies and runtime errors lead to a growing,
 * interruptible wait and another try.
 */
#include "tsdb/source/sync/HGDLLTCPQuery.h"

#include "tsdb/source/sync/HGExchange.h"
#include "tsdb/source/sync/HGReply.h"
#include "tsdb/source/sync/HGTrace.h"

#include "utils/log/Logger.h"
#include "utils/net/HttpClient.h"
#include "utils/net/ServiceTrust.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

namespace {

// Atomic because queries may be built on other threads; each constructor reads it once, so a
// change leaves existing queries as they are.
std::atomic<bool> gTraceDefault{false};
constexpr int kAttempts = 3;

// Goes by the message, since code 3 also marks errors that must not be retried. The two phrases
// are parts of kHGNetworkFailure and kHGUnexpectedResponse; rewording those texts without these
// would end the retries.
bool isRetryable(const HGDLL_exception& e) {
    const std::string text = e.what();
    return text.find("Unable to retrieve data from the database server") != std::string::npos ||
           text.find("unexpected response") != std::string::npos;
}

// Sleeps the retry wait in small steps, each an interruption point, so a
// cancel ends the wait at once.
void waitBeforeRetry(double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    while (std::chrono::steady_clock::now() < end) {
        boost::this_thread::interruption_point();
        // This sleep is no interruption point itself, so a cancel is noticed after one step of
        // about 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reached even with a wait of zero, so a pending cancel still stops the next attempt.
    boost::this_thread::interruption_point();
}

} // namespace

int32_t hgErrorCode(const ustring& codeText) {
    const std::string text = codeText.str();
    if (text.empty() || text[0] != 'Q')
        return 3;
    long long value = 0;
    for (std::size_t i = 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value cannot overflow however long the number is: "Q1205x"
        // gives 1205, "Q2147483648" gives 3.
        if (value > INT32_MAX)
            return 3;
    }
    return static_cast<int32_t>(value);
}

HGDLLHTTPQuery::HGDLLHTTPQuery(const ServerConnectionSettings& settings, int ordinal, int version,
                               const ustring& name)
    : settings(settings), name(name), ordinal(ordinal), version(version),
      mTrace(settings.trace || gTraceDefault.load()) {}

HGDLLHTTPQuery::~HGDLLHTTPQuery() = default;

void HGDLLHTTPQuery::setTrace(bool on) {
    gTraceDefault.store(on);
}

void HGDLLHTTPQuery::handleColumnNames(const std::vector<ustring>&) {}

void HGDLLHTTPQuery::handleError(const HGDLLRow& row) {
    const auto code = row.find(ustring("r"));
    const auto message = row.find(ustring("ERRORMSG"));
    // Without an "r" column the empty code text yields 3.
    throw HGDLL_exception(hgErrorCode(code == row.end() ? ustring() : code->second),
                          message == row.end() ? ustring() : message->second);
}

std::string HGDLLHTTPQuery::logContext() const {
    return "Ordinal " + std::to_string(ordinal) + " (" + name.str() + ")";
}

void HGDLLHTTPQuery::perform() {
    if (part1.empty() || part2.empty() || password.empty())
        throw TSDBException(8);
    const std::string url = settings.syncURL.str() + "?getdata";
    // The password never travels in clear to another machine, nor to a
    // proxy on another machine.
    if (!maySendCredentials(url, serverProxyRoute(settings))) {
        TS_LOG_ERROR("HGDLLHTTPQuery::perform")
            << logContext() << ": the query service's address is not https: " << url;
        throw HGDLL_exception(3, ustring("The database server's address must use https."));
    }
    // Every field ends with a TAB, the last one included. Ordinal 24, version 1 without parameters
    // gives the three credentials, then 24 and 1, each followed by its TAB.
    std::string body = "POST=";
    for (const ustring* text : {&part1, &part2, &password})
        body += text->str() + '\t';
    body += std::to_string(ordinal) + '\t' + std::to_string(version) + '\t';
    for (const ustring& parameter : parameters)
        body += parameter.str() + '\t';

    // Has no end condition: the loop is left by the return after a success or by a throw, at the
    // latest on attempt 3.
    for (int number = 1;; ++number) {
        // Logs a failed attempt; whether it was the last one.
        const auto lastAttempt = [&](const char* kind, const char* text) {
            TS_LOG_WARN("HGDLLHTTPQuery::perform")
                << logContext() << " attempt " << number << "/" << kAttempts << kind << text;
            if (number < kAttempts)
                return false;
            TS_LOG_ERROR("HGDLLHTTPQuery::perform") << logContext() << " failed after " << kAttempts
                                                    << " attempts. Last error: " << text;
            return true;
        };
        try {
            // Each attempt starts over, so a handler that threw midway gets the column names and
            // rows again from the first. Boost's interruption is not a std::exception and passes
            // all the catches below.
            attempt(body, number);
            return;
        } catch (const HGDLL_exception& e) {
            if (!isRetryable(e)) {
                TS_LOG_ERROR("HGDLLHTTPQuery::perform")
                    << logContext() << ": database error: " << e.what();
                throw;
            }
            if (lastAttempt(" failed with network/response error: ", e.what()))
                throw;
        } catch (const std::runtime_error& e) {
            if (lastAttempt(" failed: ", e.what()))
                throw;
        } catch (const std::exception& e) {
            TS_LOG_ERROR("HGDLLHTTPQuery::perform")
                << logContext() << ": non-retryable exception: " << e.what();
            throw;
        }
        // Doubles per failure: with retryWaitSeconds at 2 the waits are 2 and 4 seconds, and none
        // follows the third attempt.
        const double wait = settings.retryWaitSeconds * double(1 << (number - 1));
        TS_LOG_INFO("HGDLLHTTPQuery::perform") << "Retrying in " << wait << " seconds...";
        waitBeforeRetry(wait);
    }
}

void HGDLLHTTPQuery::attempt(const std::string& body, int number) {
    (void)number;
    HGTraceFile trace(mTrace);
    trace.writeSection("output", maskedHGBody(body, password.str()));

    std::string reply;
    try {
        reply = exchangeHGQuery(settings.syncURL.str() + "?getdata", body, settings);
    } catch (const std::runtime_error& e) {
        TS_LOG_ERROR("HGDLLHTTPQuery::perform") << "Database sync failed for ordinal " << ordinal
                                                << " (" << name.str() << "): " << e.what();
        // The fixed text is what isRetryable looks for; the client's own reason stays in the log
        // line above.
        throw HGDLL_exception(3, ustring(kHGNetworkFailure));
    }
    TS_LOG_DEBUG("HGDLLHTTPQuery::perform")
        << "Ordinal " << ordinal << " received response, size: " << reply.size() << " bytes";
    trace.writeSection("input", reply);

    HGReplyFrame frame;
    // Checks the whole reply before any handler is called, so a garbled one is retried without
    // having delivered a row. The frame refers to reply, which must stay alive until delivery
    // ends.
    frameHGReply(reply, frame, logContext());
    deliverHGReply(*this, frame, logContext());
}

void deliverHGReply(HGDLLHTTPQuery& query, const HGReplyFrame& frame, const std::string& context) {
    query.handleColumnNames(frame.columns);
    if (frame.errorReply && frame.rowCount == 0) {
        // An error reply without its row: never taken for an empty result.
        TS_LOG_ERROR("HGDLLHTTPQuery::perform") << context << ": error reply without rows";
        throw HGDLL_exception(3, ustring("The database server reported an error."));
    }
    HGRowBuilder rows(frame.columns);
    frame.eachRow([&](std::string_view text) {
        // The builder reuses its row object for the next text, so a handler must copy whatever it
        // wants to keep.
        const HGDLLRow& row = rows.build(text);
        if (frame.errorReply)
            query.handleError(row);
        else
            query.handleReply(row);
    });
}
