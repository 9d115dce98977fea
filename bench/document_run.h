// What the two roads of document-run share: the options, the run's world
// (a copy of the database, the preferences, the ticket, the loopback page
// store and transaction service) and the fields of its output line. The
// controller road (document_run.cpp) drives TSDocument through a scripted
// view; the window road (document_run_window.cpp) clicks through the real
// document window.
#pragma once

#include "app/app_fixture.h"
#include "peers/PageStorePeer.h"
#include "peers/TransactionPeer.h"
#include "ticketHandling/TicketFiles.h"
#include "utils/record/umessage.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TSDocument;

namespace docrun {

struct Options {
    std::vector<std::string> files;
    std::string ticket, db, settings, accept, send, notify, tx, keep, proof;
    std::string limit = "600";
    bool dialog = false;
    bool checkSent = false;
    bool window = false;
};

// The items joined by the separator; `none` for no items.
std::string joined(const std::vector<std::string>& items, const char* separator,
                   const char* none = "-");
std::string readBytes(const std::filesystem::path& path);
// The whole records of a transaction log.
std::uint64_t logRecordCount(const std::filesystem::path& log);
// The kinds of the report's fault problems, each once, in report order.
std::string faultKinds(const umessage& report);
// The report's first "exception" or "error" text on one line, "-" when it
// has none.
std::string engineError(const umessage& report);

// The world of one run: set up once, fresh peers per file, and the job
// transaction log read back and uploaded after each file.
class RunWorld {
  public:
    explicit RunWorld(const Options& options) : mOptions(options) {}
    virtual ~RunWorld() = default;
    RunWorld(const RunWorld&) = delete;
    RunWorld& operator=(const RunWorld&) = delete;

  protected:
    // The engine, the database copy (its user sends with --send), the
    // preferences, the application and the ticket; false, with a message
    // on standard error, when the run cannot start.
    bool setUp();
    // A fresh loopback page store (--send peer) and transaction service
    // (no --tx) for the next file.
    void startFilePeers();
    // After the file's windows went: the records of the transaction log its
    // documents left and whether its upload reached the service ("yes",
    // "no", "-" without a log). The N-th file's log and packet go into
    // --keep.
    std::pair<std::uint64_t, std::string> uploadLog(std::size_t index);
    // Whether the database copy's user sends.
    bool sending() const { return !mOptions.send.empty(); }
    // A new document for the file, opened with the run's ticket when it has
    // one; throws when the document got no view.
    TSDocument* openDocument(const std::string& path);

    const Options& mOptions;
    apptest::AppWorld mWorld;
    std::unique_ptr<peers::PageStorePeer> mStore;
    std::unique_ptr<peers::TransactionPeer> mTransactions;
    std::optional<WTicketT> mTicket;
    std::string mAcceptFolder;
};

// The window road (document_run_window.cpp); answers the exit status.
int runWindows(const Options& options, int argc, char** argv);

} // namespace docrun
