// The job transaction log: what a closing document leaves behind about its
// job, in the data folder of the preferences.
//
//   - "TS Checked Jobs.txt": one TAB-separated line per destination, always
//     appended (TAB, CR and LF inside a value are written as blanks, so a
//     value never splits a line or a field);
//   - ".TransactionLog": a 4-byte big-endian header (the number the next
//     record will carry), then records of a 4-byte big-endian length and the
//     record text scrambled with a fresh keyed XOR chain (transactionLogKey)
//     per record; written only when the service user tracks such jobs;
//   - "VAV Preferences" in the roaming application-data folder: 68-byte
//     records of a NUL-terminated user ID (at most 63 bytes of it are kept)
//     and a little-endian sequence counter, so numbering goes on after an
//     upload removed the log.
//
// Writers of ".TransactionLog" take the database lock file (acquireDbLock)
// for every append; the upload takes it only to move the log aside. A
// process-wide mutex serialises the transactions of one process.
//
// Failure behaviour: nothing here shows anything. A log that cannot be
// written is left as it was: an append that fails part way cuts the file
// back to its last whole record and leaves header and counter unchanged. A
// log in the old plain-XML form is moved aside to ".TransactionLog.xml"
// (or a numbered sibling), never emptied. recordDocument throws
// std::runtime_error "cannot get db lock" after five attempts, once the
// text line is written.
#pragma once

#include "datastruct/TicketRecord.h"
#include "tsdb/source/DBRecords.h"
#include "utils/file/LockFile.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"
#include "utils/time/UDateTime.h"

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <vector>

// The key of the records' XOR chain. It only keeps the records from being
// read at a glance. The configuration value TXLOGKEY replaces the default;
// writer and reader must use the same key.
inline constexpr const char* kDefaultTransactionLogKey = "TessarinTxLog";
ustring transactionLogKey();

// Four-character item codes, most significant byte first.
constexpr std::uint32_t itemCode(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) |
           (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// Keeps space, ' ( ) , - . _, digits and ASCII letters; every other UTF-16
// code unit becomes "&#xHH;" (up to 0xFF) or "&#xHHHH;".
ustring escapeXmlChar(const ustring& text);
// "mono" 1, "spot" 2, "process" 3, "spot_as_process" 4, "hifi" 5,
// "multispot" 6, anything else 0 (exact, case-sensitive).
int colourStyleNumber(const ustring& style);

// The items of one binary record.
struct QueryItemList {
    std::vector<ustring> items;
    int version = 0;

    void addText(std::uint32_t code, const ustring& value);
    void addInt(std::uint32_t code, int value);
    // Fixed with 2 decimals, trailing zeros and '.' removed; "0" for zero.
    void addNumber(std::uint32_t code, double value);
};

// The job sequence counter of one service user in "VAV Preferences".
class JobSequenceCounter {
  public:
    // The name field's size: 63 bytes of the user ID and a NUL.
    static constexpr std::size_t kNameSize = 64;
    static constexpr std::size_t kRecordSize = 68;

    // Finds (or places at the end) the user's record; 0 when the file cannot
    // be opened, and then nothing is stored later.
    int open(const ustring& userID);
    // Writes the user's record back and closes the file.
    void store(int counter);

    // The name as it is stored: up to the first NUL, at most 63 bytes.
    static ustring storedName(const ustring& userID);

  private:
    std::unique_ptr<std::fstream> m_file;
    std::uint64_t m_position = 0;
    ustring m_name;
};

// The database lock file beside the DatabaseSpec file ("<name>.L"): none
// when no database file exists; up to five attempts 2 seconds apart
// (interruptible); then std::runtime_error "cannot get db lock".
std::unique_ptr<LockFile> acquireDbLock();

// The data folder of the preferences, taken under their read lock.
UFileSpecCore transactionDataFolder();

class JobTransactionLog {
  public:
    // Waits for the process-wide mutex; the job time is now (local time).
    JobTransactionLog(const DBUser* user, const WTicketT& ticket, const ustring& outputName,
                      bool discarded);
    ~JobTransactionLog();
    JobTransactionLog(const JobTransactionLog&) = delete;
    JobTransactionLog& operator=(const JobTransactionLog&) = delete;

    // The text line(s), then the binary records when the user tracks them.
    void recordDocument();
    void writeCheckedJobs();
    void writeCheckedJobLine(std::ostream& out, const umessage& destination);
    void buildRecords();
    void buildQueryItems(QueryItemList& list, const umessage& destination);
    // Appends one record per list; counter in: the user's counter, out: the
    // number the next record will carry.
    void appendRecord(const std::vector<QueryItemList>& lists, int& counter);

    void setJobTime(const UDateTime& time) { m_jobTime = time; }
    const UDateTime& jobTime() const { return m_jobTime; }

    // The record text of one list with its sequence number, unscrambled.
    static ustring recordText(const QueryItemList& list, std::uint32_t number);

    // Unscrambles the records of a log into an XML packet (head, records,
    // tail). Reading stops at a record whose length runs past the end of the
    // file or exceeds kMaxRecordLength; everything from there on is not in
    // the packet. Answers false when the log cannot be read or the packet
    // not written.
    struct PacketResult {
        bool written = false;
        std::uint32_t records = 0;
        std::uint64_t goodEnd = 0;  // offset after the last whole record
        std::uint64_t fileSize = 0; // bytes from goodEnd on are damaged
    };
    static constexpr std::uint32_t kMaxRecordLength = 1u << 20;
    static PacketResult toXmlPacket(const UFileSpecCore& log, const UFileSpecCore& packet);
    // The same from the log's bytes into a stream (the fuzz target's entry).
    static PacketResult writeXmlPacket(std::istream& log, std::ostream& packet);

  private:
    const DBUser* m_user;
    UDateTime m_jobTime{UDateTime::kLocal};
    bool m_discarded;
    WTicketT m_ticket;
    ustring m_outputName;
    std::unique_lock<std::mutex> m_guard;
};
