#include "app/TransactionLogUpload.h"

#include "app/JobTransactionLog.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"
#include "utils/net/TCPQuery.h"
#include "utils/time/UDateTime.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

const char kLogName[] = ".TransactionLog";
const char kSendingName[] = ".TransactionLog.sending";
const char kDamagedName[] = ".TransactionLog.damaged";
constexpr int kMaxDamagedNames = 1000;
// TIMEOUT values above this many seconds are taken as this.
constexpr int kMaxTimeoutSeconds = 86400;
constexpr std::size_t kCopyBlock = 65536;

UFileSpecCore child(const UFileSpecCore& folder, const ustring& name) {
    UFileSpecCore path = folder;
    path.append(name);
    return path;
}

// The decimal digits at the start of the text; 0 when there are none.
int leadingNumber(const ustring& text) {
    long long value = 0;
    for (char c : text.view()) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > kMaxTimeoutSeconds)
            return kMaxTimeoutSeconds;
    }
    return static_cast<int>(value);
}

constexpr std::uint64_t kToEnd = ~std::uint64_t(0);

// Copies the bytes of `from` from offset up to end (or its end) to the end
// of `to`. On failure `to` is cut back to its former size and false is
// answered.
bool appendBytes(const UFileSpecCore& from, std::uint64_t offset, std::uint64_t end,
                 const UFileSpecCore& to) {
    std::ifstream in;
    from.open_ifstream(in, std::ios::in | std::ios::binary);
    std::ofstream out;
    to.open_ofstream(out, std::ios::out | std::ios::app | std::ios::binary);
    if (!in || !out)
        return false;
    const std::uint64_t before = to.size();
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<char> block(kCopyBlock);
    std::uint64_t left = end == kToEnd ? kToEnd : end - std::min(end, offset);
    while (in && out && left > 0) {
        const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), left));
        in.read(block.data(), want);
        if (in.gcount() > 0) {
            out.write(block.data(), in.gcount());
            if (left != kToEnd)
                left -= static_cast<std::uint64_t>(in.gcount());
        }
    }
    out.flush();
    const bool copied = (left == 0 || in.eof()) && static_cast<bool>(out);
    out.close();
    if (copied && out)
        return true;
    std::error_code error;
    std::filesystem::resize_file(to.native_path(), before, error);
    return false;
}

// Puts the log's undecodable rest into the first free ".TransactionLog.damaged"
// name; false when it could not be kept.
bool keepDamagedRest(const UFileSpecCore& folder, const UFileSpecCore& log, std::uint64_t from,
                     std::uint64_t end) {
    for (int i = 0; i < kMaxDamagedNames; ++i) {
        const ustring name =
            i == 0 ? ustring(kDamagedName) : ustring(kDamagedName) + "." + ustring::format("%d", i);
        const UFileSpecCore target = child(folder, name);
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(target.native_path(), error)))
            continue;
        if (!appendBytes(log, from, end, target)) {
            target.remove();
            return false;
        }
        TS_LOG_WARN("uploadTransactionLog")
            << "damaged transaction log records kept in " << name.c_str();
        return true;
    }
    return false;
}

// Under the database lock: hands the current log over to the sending file.
void takeLogForSending(const UFileSpecCore& log, const UFileSpecCore& sending) {
    if (!log.is_file())
        return;
    std::error_code error;
    if (!sending.exists()) {
        std::filesystem::rename(log.native_path(), sending.native_path(), error);
        if (error)
            TS_LOG_ERROR("uploadTransactionLog") << "cannot move the log: " << error.message();
        return;
    }
    // An earlier delivery failed: its file goes first, the newer records
    // after it (without the newer log's header).
    if (appendBytes(log, 4, kToEnd, sending))
        log.remove();
}

// Under the database lock, after a delivery of the first `sent` bytes of the
// sending file: removes it, or, when another process added records
// meanwhile, keeps those behind a fresh header.
void dropSentRecords(const UFileSpecCore& sending, std::uint64_t sent) {
    if (sending.size() <= sent) {
        sending.remove();
        return;
    }
    UFileSpecCore rest = sending;
    rest.set_extension("rest");
    rest.remove();
    {
        std::ofstream out;
        rest.open_ofstream(out, std::ios::out | std::ios::trunc | std::ios::binary);
        out.write("\0\0\0\0", 4);
        if (!out)
            return;
    }
    if (!appendBytes(sending, sent, kToEnd, rest)) {
        rest.remove();
        return;
    }
    std::error_code error;
    std::filesystem::rename(rest.native_path(), sending.native_path(), error);
}

} // namespace

ustring transactionPacketUserName(const ustring& userID) {
    std::string name(userID.view());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || (i == 0 && c == '.'))
            name[i] = '_';
    }
    if (name.empty())
        return ustring("_");
    return ustring(std::string_view(name));
}

void uploadTransactionLog(const DBUser& user) noexcept {
    UFileSpecCore packet;
    try {
        UFileSpecCore folder, sending;
        {
            const std::unique_ptr<LockFile> lock = acquireDbLock();
            folder = transactionDataFolder();
            sending = child(folder, kSendingName);
            takeLogForSending(child(folder, kLogName), sending);
        }
        if (sending.is_file()) {
            UDateTime now(UDateTime::kLocal);
            now.set_now();
            packet = child(folder,
                           transactionPacketUserName(user.userID) + "-" +
                               ustring::format("%04d%02d%02d%02d%02d%02d", now.year(), now.month(),
                                               now.day(), now.hour(), now.minute(), now.second()) +
                               ".tst");
            const JobTransactionLog::PacketResult result =
                JobTransactionLog::toXmlPacket(sending, packet);
            if (result.written) {
                TSPreferences& preferences = TSPreferences::instance();
                preferences.lockForRead();
                std::shared_ptr<HTTPProxyInfo> proxy = preferences.httpProxyInfo();
                preferences.unlockRead();
                TCPQuery query("Upload", proxy, leadingNumber(getConfigValue("TIMEOUT")));
                if (query.uploadFile(getConfigValue("TXURL"), packet)) {
                    const bool damaged = result.goodEnd < result.fileSize;
                    if (!damaged ||
                        keepDamagedRest(folder, sending, result.goodEnd, result.fileSize)) {
                        const std::unique_ptr<LockFile> lock = acquireDbLock();
                        dropSentRecords(sending, result.fileSize);
                    }
                }
            }
        }
    } catch (...) {
        // Silent by design: the records wait for the next synchronisation.
    }
    try {
        if (packet.is_valid())
            packet.remove();
    } catch (...) {
    }
}
