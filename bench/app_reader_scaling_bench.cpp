// app_reader_scaling_bench [--runs N]
//
// The readers of outside input that the document controller and the live
// synchronisation added, on crafted inputs at n and at 4n: the transaction
// log's packet reader, the page store's reply reader, the live-sync reply
// body, and output-name expansion with truncation. Each row prints the best
// time at n and 4n and their ratio: 4 is linear, above 5 the row is flagged
// "!!" and the exit status is 1.
#include "app/JobTransactionLog.h"
#include "app/OutputNaming.h"
#include "app/PageStoreRequest.h"
#include "best_time.h"
#include "liveSync/LiveSyncBody.h"
#include "ticketHandling/UserFields.h"
#include "utils/log/Logger.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kFlagRatio = 5;

void appendBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A log of count records of 200 bytes each (the reader unscrambles any
// bytes; what they decode to does not matter for its cost).
std::string transactionLog(std::size_t count) {
    std::string log;
    appendBigEndian32(log, static_cast<std::uint32_t>(count + 1));
    const std::string record(200, 'r');
    for (std::size_t i = 0; i < count; ++i) {
        appendBigEndian32(log, static_cast<std::uint32_t>(record.size()));
        log += record;
    }
    return log;
}

// A reply with count header lines before its result line.
std::string pageStoreReply(std::size_t count) {
    std::string reply = "HTTP/1.1 200 OK\r\n";
    for (std::size_t i = 0; i < count; ++i)
        reply += "X-Upload-Service: status of the upload service\r\n";
    return reply + "\r\n0\n";
}

std::string liveSyncArray(std::size_t count) {
    std::string body = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            body += ',';
        body += "{\"Publisher\":{\"Code\":\"P";
        body += std::to_string(i);
        body += "\"}}";
    }
    return body + "]";
}

std::string liveSyncNesting(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

struct NameInput {
    WTicketT ticket;
    ustring nameTemplate;
};

// A template of count four-letter tokens and page tokens over a ticket
// whose user field holds a long value.
NameInput nameInput(std::size_t count) {
    auto destination = std::make_shared<umessage>();
    setUserField(*destination, ustring("ABCD"),
                 std::make_shared<umessage>(makeUserField(ustring("S"), ustring(), ustring(),
                                                          ustring("value-of-the-field"), false)));
    auto ticket = std::make_shared<umessage>();
    ticket->append<umessage>("destinations", umessage_details::type_message, destination, true);
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += (i % 8 == 7) ? "<PAGE>" : "x<ABCD>";
    return {WTicketT(ticket), ustring(std::string_view(text))};
}

struct Case {
    const char* name;
    std::size_t n;
    std::function<std::function<void()>(std::size_t)> make; // the work at a size
};

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    tsu::g_logger.redirect_sink_for_testing(nullptr);

    const std::vector<Case> cases = {
        {"transaction log, records", 20000,
         [](std::size_t n) {
             // Files, as the upload reads and writes them.
             const fs::path folder = fs::temp_directory_path();
             const fs::path log = folder / ("app_reader_scaling_" + std::to_string(n) + ".log");
             std::ofstream(log, std::ios::binary) << transactionLog(n);
             const UFileSpecCore in((ustring(log.string().c_str())));
             const UFileSpecCore out((ustring((log.string() + ".tst").c_str())));
             return [in, out] { JobTransactionLog::toXmlPacket(in, out); };
         }},
        {"page-store reply, header lines", 20000,
         [](std::size_t n) {
             auto reply = std::make_shared<std::string>(pageStoreReply(n));
             return [reply] {
                 std::istringstream in(*reply);
                 bool retry = false;
                 try {
                     VaultmereOnline::ADirectUploadQuery::readResult(in, retry);
                 } catch (const std::exception&) {
                 }
             };
         }},
        {"live-sync body, objects", 5000,
         [](std::size_t n) {
             auto body = std::make_shared<std::string>(liveSyncArray(n));
             return [body] { readLiveSyncBody(*body); };
         }},
        {"live-sync body, nesting", 50000,
         [](std::size_t n) {
             auto body = std::make_shared<std::string>(liveSyncNesting(n));
             return [body] { readLiveSyncBody(*body); };
         }},
        {"output name, tokens + truncation", 2000,
         [](std::size_t n) {
             auto input = std::make_shared<NameInput>(nameInput(n));
             return [input] {
                 ustring name = expandNameTemplate(input->ticket, ustring("document"),
                                                   input->nameTemplate, FileNameFormats()) +
                                ".pdf";
                 truncateToLimit(name, 64, 3);
             };
         }},
    };

    int status = 0;
    std::printf("%-44s %12s %12s %7s\n", "reader", "n (ms)", "4n (ms)", "4n/n");
    for (const Case& c : cases) {
        const auto atN = c.make(c.n);
        const auto at4N = c.make(4 * c.n);
        const double n = Seconds(atN, runs);
        const double n4 = Seconds(at4N, runs);
        const double ratio = n > 0 ? n4 / n : 0;
        const bool flagged = ratio > kFlagRatio;
        status |= flagged ? 1 : 0;
        std::printf("%-44s %12.3f %12.3f %7.2f%s\n", c.name, n * 1e3, n4 * 1e3, ratio,
                    flagged ? " !!" : "");
    }
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        if (entry.path().filename().string().rfind("app_reader_scaling_", 0) == 0)
            fs::remove(entry.path());
    return status;
}
