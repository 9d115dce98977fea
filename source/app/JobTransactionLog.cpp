/*
 * Records what one finished job leaves in the data folder and turns the scrambled log back into
 * XML. recordDocument writes the tab-separated text lines first and then, if the user tracks such
 * jobs, builds one item list per destination and appends them as numbered, scrambled records.
 * Numbers come from both the log's header and a per-user counter file, the larger winning, so
 * numbering survives a removed log. A transaction object holds a process-wide mutex for its whole
 * life, and the append also takes the database lock file. writeXmlPacket reads the same layout
 * with the same key and stops at the first damaged record.
 */
#include "app/JobTransactionLog.h"

#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"
#include "utils/system/BuildInfo.h"
#include "utils/system/MachineIdentity.h"
#include "utils/system/Scrambler.h"

#include <boost/thread/thread.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

const char kLogName[] = ".TransactionLog";
const char kCheckedJobsName[] = "TS Checked Jobs.txt";
const char kCounterName[] = "VAV Preferences";
// Written around the unscrambled records by writeXmlPacket, with sizeof minus 1 so that the
// terminating NUL stays out of the packet.
const char kPacketHead[] = "<?xml version=\"1.0\"?><data>";
const char kPacketTail[] = "</data>";

constexpr int kItemListVersion = 5;

// Five attempts at the lock file, two seconds apart.
constexpr int kLockAttempts = 5;
constexpr int kLockWaitSeconds = 2;

// Names an old plain-XML log is moved to: ".TransactionLog.xml", then
// ".TransactionLog.1.xml" and so on.
constexpr int kMaxAsideNames = 1000;

// A function-local static is built on first use, and thread-safely, so the mutex is ready
// whichever thread makes the first transaction.
std::mutex& transactionMutex() {
    static std::mutex mutex;
    return mutex;
}

// Most significant byte first whatever the machine's byte order: 0x01020304 is stored as 01 02 03
// 04. Used for the log's header and lengths and, through codeText, for item names.
void putBigEndian(char* out, std::uint32_t value) {
    out[0] = static_cast<char>(value >> 24);
    out[1] = static_cast<char>(value >> 16);
    out[2] = static_cast<char>(value >> 8);
    out[3] = static_cast<char>(value);
}

std::uint32_t bigEndian(const char* in) {
    // The bytes are read as unsigned because a plain char may be signed: 0xFF would then widen to
    // 0xFFFFFFFF and swamp the other three bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
           std::uint32_t(b[3]);
}

ustring textAt(const umessage& record, const char* name, std::uint64_t index) {
    ustring value;
    record.get_string(name, index, value);
    return value;
}

// Infinity and NaN become 0 here, as does a missing value, so the items built from it hold plain
// numbers.
double numberAt(const umessage& record, const char* name) {
    const double value = record.double_or(name, 0, 0.0);
    return std::isfinite(value) ? value : 0.0;
}

int intAt(const umessage& record, const char* name) {
    int value = 0;
    if (!record.get_int(name, 0, value))
        return 0;
    return value;
}

// A text-log value: TAB, CR and LF would split the line or its fields.
ustring plainField(const ustring& value) {
    // Works on a copy and swaps byte for byte, so the length stays the same and the caller's value
    // is untouched.
    ustring out = value;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '\t' || c == '\r' || c == '\n')
            out.data()[i] = ' ';
    }
    return out;
}

// Zero padding keeps every part at a fixed width, as the yyyymmddhh24miss mask in toDate needs: 5
// March gives 0305, not 35.
ustring fourteenDigits(const UDateTime& time) {
    return ustring::format("%04d%02d%02d%02d%02d%02d", time.year(), time.month(), time.day(),
                           time.hour(), time.minute(), time.second());
}

// The expression uses only characters that escapeXmlChar keeps (letters, digits, quote,
// parentheses, comma, underscore), so it reaches the record unchanged through addText.
ustring toDate(const ustring& digits) {
    return "to_date('" + digits + "','yyyymmddhh24miss')";
}

// The reverse of itemCode: the number made from "USER" gives the text "USER" again. The length is
// passed explicitly because the four bytes have no NUL after them.
ustring codeText(std::uint32_t code) {
    char text[4];
    putBigEndian(text, code);
    return ustring(std::string_view(text, 4));
}

// Code "USER" with value "ab" gives <qUSER>ab</qUSER>. Nothing is escaped here, so callers must
// pass text that is already fit for XML.
void appendItem(std::vector<ustring>& items, std::uint32_t code, const ustring& value) {
    const ustring name = codeText(code);
    items.push_back("<q" + name + ">" + value + "</q" + name + ">");
}

bool pathExists(const std::string& path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link also counts as taken. That
    // matters to moveAside, since a rename may replace an existing target without complaint.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Moves the file to the first free name of ".TransactionLog.xml",
// ".TransactionLog.1.xml", ...; false when none is free or the move fails.
bool moveAside(const UFileSpecCore& log) {
    const std::string path = log.native_path();
    for (int i = 0; i < kMaxAsideNames; ++i) {
        const std::string target = i == 0 ? path + ".xml" : path + "." + std::to_string(i) + ".xml";
        if (pathExists(target))
            continue;
        std::error_code error;
        std::filesystem::rename(path, target, error);
        // Only the first free name is tried. A failed rename ends the search, and the caller then
        // leaves the old log alone.
        return !error;
    }
    return false;
}

// Drops everything from the given size on, which appendRecord passes as the offset where the
// failed record began. An error is only logged, because the append is already being given up.
void cutBack(const UFileSpecCore& log, std::uint64_t size) {
    std::error_code error;
    std::filesystem::resize_file(log.native_path(), size, error);
    if (error)
        TS_LOG_ERROR("JobTransactionLog::appendRecord")
            << "cannot cut the log back to its last record: " << error.message();
}

UFileSpecCore child(const UFileSpecCore& folder, const char* name) {
    UFileSpecCore path = folder;
    path.append(name);
    return path;
}

} // namespace

// Both appendRecord and writeXmlPacket fetch the key here, which keeps the two sides in step.
// Records written before a change of TXLOGKEY no longer unscramble to their text after it.
ustring transactionLogKey() {
    const ustring configured = getConfigValue("TXLOGKEY");
    return configured.empty() ? ustring(kDefaultTransactionLogKey) : configured;
}

// ---- items ------------------------------------------------------------------------

ustring escapeXmlChar(const ustring& text) {
    // Going through UTF-16 makes the references independent of how the text is stored in bytes.
    // "A&B" becomes "A&#x26;B", and the euro sign, U+20AC, becomes "&#x20AC;".
    const std::u16string units = text.convert_to_wstring();
    std::string out;
    out.reserve(units.size());
    for (char16_t unit : units) {
        const bool kept = (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') ||
                          (unit >= '0' && unit <= '9') || unit == ' ' || unit == '\'' ||
                          unit == '(' || unit == ')' || unit == ',' || unit == '-' || unit == '.' ||
                          unit == '_';
        if (kept) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        // The longest reference, such as "&#x20AC;", is 8 characters and a NUL, so 16 bytes are
        // enough.
        char reference[16];
        std::snprintf(reference, sizeof reference, unit <= 0xFF ? "&#x%02X;" : "&#x%04X;",
                      static_cast<unsigned>(unit));
        out += reference;
    }
    return ustring(std::string_view(out));
}

// The number is the position in the table plus one, so "process" at index 2 gives 3. Reordering
// the table or inserting a name would change the numbers in new records.
int colourStyleNumber(const ustring& style) {
    static const char* const kStyles[] = {"mono", "spot",     "process", "spot_as_process",
                                          "hifi", "multispot"};
    for (int i = 0; i < 6; ++i)
        if (style == kStyles[i])
            return i + 1;
    return 0;
}

void QueryItemList::addText(std::uint32_t code, const ustring& value) {
    appendItem(items, code, escapeXmlChar(value));
}

// Digits and a minus sign need no escaping, so the text goes straight to appendItem.
void QueryItemList::addInt(std::uint32_t code, int value) {
    const tsu::NumberText text(value);
    appendItem(items, code, ustring(text.view()));
}

void QueryItemList::addNumber(std::uint32_t code, double value) {
    if (!std::isfinite(value))
        value = 0.0;
    const tsu::NumberText fixed(value, std::chars_format::fixed, 2);
    std::string_view text = fixed.view();
    // The test is made on the rounded text, not the value: 0.004 is "0.00" by now and -0.001 is
    // "-0.00", and both must come out as a bare "0".
    if (tsu::read_double(std::string(text).c_str()) == 0) {
        appendItem(items, code, "0");
        return;
    }
    // With two fixed decimals there is always a point, so only decimal zeros are removed: 12.50
    // gives "12.5", and 100.00 loses its two zeros, then the point, and stays "100".
    while (!text.empty() && text.back() == '0')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    appendItem(items, code, ustring(text));
}

// ---- sequence counter -------------------------------------------------------------

ustring JobSequenceCounter::storedName(const ustring& userID) {
    // The cut has to match what a record can hold, because open compares this form with the stored
    // names. IDs that agree in their first 63 bytes therefore share one counter.
    std::string_view name = userID.view();
    const std::size_t nul = name.find('\0');
    if (nul != std::string_view::npos)
        name = name.substr(0, nul);
    if (name.size() > kNameSize - 1)
        name = name.substr(0, kNameSize - 1);
    return ustring(name);
}

// Leaves the file open and m_position at the user's record for the store that follows. A result of
// 0 can mean a new user, a stored 0 or a file that could not be opened; in the last case m_file
// stays null and store does nothing.
int JobSequenceCounter::open(const ustring& userID) {
    m_file.reset();
    m_name = storedName(userID);
    m_position = 0;
    UFileSpecCore folder = UFileSpecCore::from_folder_id(UFileSpecCore::kAppDataFolder);
    if (!folder.is_valid())
        return 0;
    if (!folder.is_directory())
        folder.mkdirs();
    const UFileSpecCore path = child(folder, kCounterName);
    auto file = std::make_unique<std::fstream>();
    path.open_fstream(*file, std::ios::in | std::ios::out | std::ios::binary);
    if (!*file) {
        file->clear();
        // Opening for both reading and writing does not create a missing file, so a second try
        // with trunc makes an empty one.
        path.open_fstream(*file, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    }
    if (!*file)
        return 0;
    m_file = std::move(file);

    // One pass over the records; a partial record at the end is overwritten
    // by a new one, so the records stay 68 bytes apart.
    char record[kRecordSize];
    std::uint64_t position = 0;
    while (m_file->read(record, kRecordSize)) {
        // strnlen stops at the field's 64 bytes, so a name field without a NUL is not read past
        // its end.
        const std::size_t length = strnlen(record, kNameSize);
        if (std::string_view(record, length) == m_name.view()) {
            m_position = position;
            const auto* b = reinterpret_cast<const unsigned char*>(record + kNameSize);
            const std::uint32_t value = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
                                        (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
            m_file->clear();
            return static_cast<int>(value);
        }
        position += kRecordSize;
    }
    // The read that ended the loop set the end and fail bits; unless they are cleared, store finds
    // the stream not good and writes nothing. With a file of 150 bytes the position is now 136,
    // after two whole records, and the 14 stray bytes get overwritten.
    m_file->clear();
    m_position = position;
    return 0;
}

// Works once per open, since the file is closed at the end whether or not the write succeeded.
void JobSequenceCounter::store(int counter) {
    if (!m_file)
        return;
    if (m_file->good()) {
        // The zeroed buffer supplies the NUL and the padding after the name. m_name comes from
        // storedName and has at most 63 bytes, so the copy stays inside the name field.
        char record[kRecordSize] = {};
        std::memcpy(record, m_name.data(), m_name.size());
        const auto value = static_cast<std::uint32_t>(counter);
        // Least significant byte first, the order in which open puts the value together: 258 is
        // stored as 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            record[kNameSize + i] = static_cast<char>(value >> (8 * i));
        m_file->seekp(static_cast<std::streamoff>(m_position));
        m_file->write(record, kRecordSize);
        m_file->flush();
        if (!*m_file)
            TS_LOG_ERROR("JobSequenceCounter::store") << "the job counter could not be written";
    }
    m_file.reset();
}

// ---- lock and folders -------------------------------------------------------------

UFileSpecCore transactionDataFolder() {
    return UFileSpecCore(TSPreferences::readDataFolder());
}

// Null means there is no database file to guard, and appendRecord then goes on without a lock. A
// lock that stays taken is reported by the exception instead, so the two cases must be kept apart.
std::unique_ptr<LockFile> acquireDbLock() {
    const ustring spec = TSPreferences::read("DatabaseSpec");
    const UFileSpecCore database(spec);
    if (spec.empty() || !database.is_file())
        return nullptr;
    UFileSpecCore lockPath = database;
    if (!lockPath.go_up())
        return nullptr;
    lockPath.append(database.name(false) + ".L");
    auto lock = std::make_unique<LockFile>(lockPath);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (lock->acquire())
            return lock;
        // This sleep is an interruption point, so a cancelled thread leaves here with boost's
        // interruption exception. It also follows the fifth failed try, which puts the final throw
        // about 10 seconds after the first attempt.
        boost::this_thread::sleep(boost::posix_time::seconds(kLockWaitSeconds));
    }
    throw std::runtime_error("cannot get db lock");
}

// ---- the transaction --------------------------------------------------------------

JobTransactionLog::JobTransactionLog(const DBUser* user, const WTicketT& ticket,
                                     const ustring& outputName, bool discarded)
    : m_user(user), m_discarded(discarded), m_ticket(ticket), m_outputName(outputName),
      m_guard(transactionMutex()) {
    // The mutex is already held at this point, so the job time does not include the wait for an
    // earlier transaction. The mutex is not recursive: a thread must not make a second object
    // while its first one lives. The user is kept as a bare pointer and must outlive this object.
    m_jobTime.set_now();
}

JobTransactionLog::~JobTransactionLog() = default;

// The text lines come first because buildRecords can throw when the lock is not to be had, and
// they must be on disk by then. Without a user there are no binary records.
void JobTransactionLog::recordDocument() {
    writeCheckedJobs();
    if (!m_user)
        return;
    if (m_discarded ? m_user->trackDiscards : m_user->trackUploads)
        buildRecords();
}

void JobTransactionLog::writeCheckedJobs() {
    if (!m_ticket.hasRecord())
        return;
    const UFileSpecCore path = child(transactionDataFolder(), kCheckedJobsName);
    std::ofstream out;
    path.open_ofstream(out, std::ios::out | std::ios::app | std::ios::binary);
    if (!out)
        return;
    // The lines are made first and written in one piece.
    std::ostringstream lines;
    const std::uint64_t count = m_ticket.destinationCount();
    // A job without destinations still leaves one line, with the destination's fields taken from
    // an empty record. A null destination in the loop is treated the same way.
    if (count == 0) {
        writeCheckedJobLine(lines, umessage());
    } else {
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::shared_ptr<umessage> destination = m_ticket.destination(i);
            writeCheckedJobLine(lines, destination ? *destination : umessage());
        }
    }
    const std::string text = lines.str();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void JobTransactionLog::writeCheckedJobLine(std::ostream& out, const umessage& destination) {
    if (!m_ticket.hasRecord())
        return;
    const tsu::Rect2D trim = m_ticket.getTrimBox();
    // A box may have negative extents, so the size is taken without its sign. Six significant
    // digits are kept: 841.8898 is written as 841.89.
    const tsu::NumberText width(std::fabs(trim.width), std::chars_format::general, 6);
    const tsu::NumberText height(std::fabs(trim.height), std::chars_format::general, 6);
    // The order of these 18 fields is the file's column order. Index 1 of publisher and
    // publication comes before index 0.
    const ustring fields[] = {
        m_jobTime.iso8601(true),
        m_outputName,
        textAt(destination, "publisher", 1),
        textAt(destination, "publisher", 0),
        textAt(destination, "publication", 1),
        textAt(destination, "publication", 0),
        textAt(destination, "section", 0),
        m_ticket.destinationStyles(),
        "21",
        ustring(width.view()),
        ustring(height.view()),
        ustring(tsu::NumberText(intAt(destination, "columns")).view()),
        textAt(destination, "namedSize", 0),
        "1",
        m_ticket.operatorName(),
        textAt(destination, "country", 0),
        m_discarded ? "1" : "0",
        textAt(destination, "identifier", 0),
    };
    std::string line;
    for (const ustring& field : fields) {
        line += plainField(field).str();
        // Every field is followed by a TAB, the last one too, so each line ends in TAB and LF.
        line += '\t';
    }
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

// Reads the counter, builds all lists before the lock is taken, then appends them in one call,
// which keeps the time under the lock short.
void JobTransactionLog::buildRecords() {
    JobSequenceCounter sequence;
    int counter = sequence.open(m_user ? m_user->userID : ustring());
    std::vector<QueryItemList> lists;
    const std::uint64_t count = m_ticket.destinationCount();
    if (count == 0) {
        lists.emplace_back();
        buildQueryItems(lists.back(), umessage());
    } else {
        lists.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::shared_ptr<umessage> destination = m_ticket.destination(i);
            lists.emplace_back();
            buildQueryItems(lists.back(), destination ? *destination : umessage());
        }
    }
    try {
        appendRecord(lists, counter);
    } catch (...) {
        // A lock timeout or an interruption lands here. The counter is written back and its file
        // closed before the exception goes on to the caller.
        sequence.store(counter);
        throw;
    }
    sequence.store(counter);
}

// Adds the same 32 items in the same order for every destination. Items without a value are added
// empty rather than left out, so the layout does not depend on the data.
void JobTransactionLog::buildQueryItems(QueryItemList& list, const umessage& destination) {
    list.version = kItemListVersion;
    const ustring userID = m_user ? m_user->userID : ustring();
    const ustring userCountry = m_user ? m_user->countryCode : ustring();
    const tsu::Rect2D trim = m_ticket.getTrimBox();
    const tsu::Rect2D bleed = m_ticket.getBleedBox();

    // Stays empty when there is no user or the sync time cannot be parsed, and the TDBD item is
    // then empty too.
    ustring syncDate;
    if (m_user) {
        UDateTime synced(UDateTime::kLocal);
        if (synced.parse_iso8601(m_user->syncTime) && !synced.is_null())
            syncDate = toDate(fourteenDigits(synced));
    }

    list.addText(itemCode("USER"), userID);
    // The slash is not among the kept characters, so the suffix "/PC" appears in the record as
    // "&#x2F;PC".
    list.addText(itemCode("TSVR"), ustring(tsu::buildVersionWithBuild() + "/PC"));
    list.addInt(itemCode("VERS"), list.version);
    list.addText(itemCode("FNAM"), m_outputName);
    list.addInt(itemCode("STYL"), colourStyleNumber(textAt(destination, "style", 0)));
    list.addInt(itemCode("FORM"), 21);
    list.addNumber(itemCode("AWID"), std::fabs(trim.width));
    list.addNumber(itemCode("ADEP"), std::fabs(trim.height));
    list.addNumber(itemCode("BLEW"), std::fabs(bleed.width));
    list.addNumber(itemCode("BLED"), std::fabs(bleed.height));
    list.addInt(itemCode("MVIM"), 0);
    list.addInt(itemCode("TLPI"), 72);
    list.addText(itemCode("PUBC"), textAt(destination, "publication", 0));
    list.addText(itemCode("PUBN"), textAt(destination, "publication", 1));
    list.addText(itemCode("SECC"), textAt(destination, "section", 0));
    list.addNumber(itemCode("BWID"), numberAt(destination, "width"));
    list.addInt(itemCode("BCOL"), intAt(destination, "columns"));
    list.addNumber(itemCode("BDEP"), numberAt(destination, "depth"));
    list.addText(itemCode("SIZN"), textAt(destination, "namedSize", 0));
    list.addText(itemCode("ARTS"), m_ticket.operatorName());
    list.addText(itemCode("TDAT"), toDate(fourteenDigits(m_jobTime)));
    list.addInt(itemCode("DISC"), m_discarded ? 1 : 0);
    list.addInt(itemCode("PGES"), 1);
    list.addText(itemCode("KUQ0"), textAt(destination, "identifier", 0));
    list.addText(itemCode("TDBD"), syncDate);
    list.addText(itemCode("CNME"), user_name());
    list.addText(itemCode("VNME"), ustring());
    list.addText(itemCode("DOCC"), textAt(destination, "country", 0));
    list.addText(itemCode("USRC"), userCountry);
    list.addText(itemCode("PSHC"), textAt(destination, "publisher", 0));
    list.addText(itemCode("NSP1"), textAt(destination, "publisher", 1));
    list.addText(itemCode("VERP"), ustring());
}

// The sequence number goes in as qBUMP ahead of the list's own items. It is passed in because it
// is known only under the lock, after the lists are built.
ustring JobTransactionLog::recordText(const QueryItemList& list, std::uint32_t number) {
    std::string text = "<job>";
    text += "<qBUMP>";
    text += tsu::NumberText(number).view();
    text += "</qBUMP>";
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        text += list.items[i].view();
        // A line break follows items 4, 8, 12 and so on; qBUMP is not counted. The 32 items of
        // buildQueryItems thus fill eight lines.
        if (i % 4 == 3)
            text += '\n';
    }
    text += "</job>\n";
    return ustring(std::string_view(text));
}

void JobTransactionLog::appendRecord(const std::vector<QueryItemList>& lists, int& counter) {
    static const char kFunction[] = "JobTransactionLog::appendRecord";
    // Declared before the stream, so it is destroyed after the stream has closed and the file is
    // complete before the lock object goes. Taking it first also means that a timeout throws
    // before the log is touched.
    const std::unique_ptr<LockFile> lock = acquireDbLock();
    const UFileSpecCore path = child(transactionDataFolder(), kLogName);

    std::fstream file;
    path.open_fstream(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) {
        file.clear();
        path.open_fstream(file, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    }
    if (!file)
        return;

    char header[4];
    file.read(header, 4);
    const bool wholeHeader = file.gcount() == 4;
    // A new or very short file ends the read with the fail bit set, which would block the writes
    // below. Numbering in the header then starts from 0.
    file.clear();
    std::uint32_t next = 0;
    // The first four bytes decide between the two forms. Taken as a record number, "<?xm" would be
    // 1010792557, so the test holds while the numbering stays below that.
    if (wholeHeader && std::memcmp(header, "<?xm", 4) == 0) {
        // A log of the old plain-XML form: kept for whoever wants it.
        file.close();
        // The stream was closed before this because the same object is opened again on the path
        // afterwards. If the move fails, nothing is written, so the old log keeps its content.
        if (!moveAside(path)) {
            TS_LOG_ERROR(kFunction) << "cannot move the old log aside";
            return;
        }
        path.open_fstream(file, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        if (!file)
            return;
    } else if (wholeHeader) {
        next = bigEndian(header);
    }

    // Writing the header now gives a new file its first 4 bytes, so records start at offset 4 as
    // the reader expects. It also shows whether the file can be written before a number is used
    // up. The seek is required between reading and writing on one stream.
    putBigEndian(header, next);
    file.seekp(0);
    file.write(header, 4);
    file.flush();
    if (!file) {
        TS_LOG_ERROR(kFunction) << "cannot write the log's header";
        return;
    }

    // After an upload removed the log the header is 0; with a user counter of 41 the next record
    // carries 41. If the header says 50, another user has moved the log on and 50 is used. A
    // negative counter counts as 0.
    std::uint32_t number = std::max(next, static_cast<std::uint32_t>(std::max(counter, 0)));
    for (const QueryItemList& list : lists) {
        ustring text = recordText(list, number);
        // Starting the chain anew for each record lets the reader unscramble each one on its own.
        // The scrambling is done in place and keeps the length.
        KeyedScrambler scrambler;
        keyed_scrambler_init(scrambler, transactionLogKey());
        keyed_scrambler_scramble(scrambler, text.data(), text.size());

        file.seekp(0, std::ios::end);
        // Remembered as the point to cut back to if this record fails.
        const std::streamoff end = file.tellp();
        char length[4];
        putBigEndian(length, static_cast<std::uint32_t>(text.size()));
        file.write(length, 4);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.flush();
        bool written = static_cast<bool>(file);
        // The header moves on only after the record has been flushed. Two lists starting at 7 give
        // records 7 and 8 and leave the header at 9.
        if (written) {
            putBigEndian(header, number + 1);
            file.seekp(0);
            file.write(header, 4);
            file.flush();
            written = static_cast<bool>(file);
        }
        if (!written) {
            // A full disk or the like: the file goes back to its last whole
            // record with the header it had, so the next append and the
            // upload find it readable.
            TS_LOG_ERROR(kFunction) << "a record could not be written; the log is cut back";
            file.close();
            // tellp answers -1 on a stream that has already failed, and there is then no offset to
            // cut to.
            if (end >= 0)
                cutBack(path, static_cast<std::uint64_t>(end));
            std::fstream repair;
            path.open_fstream(repair, std::ios::in | std::ios::out | std::ios::binary);
            // The header may already hold number + 1, or part of it, so it is set back to the
            // failed record's number. The counter gets the same value, and the next append uses
            // that number again. Records written earlier in this call stay.
            putBigEndian(header, number);
            repair.write(header, 4);
            counter = static_cast<int>(number);
            return;
        }
        ++number;
    }
    counter = static_cast<int>(number);
}

// ---- the packet -------------------------------------------------------------------

JobTransactionLog::PacketResult JobTransactionLog::writeXmlPacket(std::istream& log,
                                                                  std::ostream& packet) {
    PacketResult result;
    log.seekg(0, std::ios::end);
    const std::streamoff size = log.tellg();
    log.seekg(0, std::ios::beg);
    if (size < 0 || !log)
        return result;
    result.fileSize = static_cast<std::uint64_t>(size);
    packet.write(kPacketHead, sizeof kPacketHead - 1);

    const ustring key = transactionLogKey();
    std::vector<char> buffer(1024);
    // A log shorter than its header gives an offset below 4, which keeps the loop from running.
    // The packet is then head and tail only, with no records.
    std::uint64_t offset = std::min<std::uint64_t>(4, result.fileSize);
    char header[4];
    if (offset == 4 && log.read(header, 4) && std::memcmp(header, "<?xm", 4) == 0)
        offset = 0; // a log of the old plain-XML form holds no records to read
    log.seekg(static_cast<std::streamoff>(offset));
    // Each pass takes one record; lengths are checked against the bytes
    // left, so a damaged length never allocates more than the file holds.
    while (offset >= 4 && offset < result.fileSize) {
        const std::uint64_t left = result.fileSize - offset;
        if (left < 4)
            break;
        char prefix[4];
        if (!log.read(prefix, 4))
            break;
        const std::uint32_t length = bigEndian(prefix);
        // left is at least 4 here, so the subtraction cannot wrap. In a file of 30 bytes with
        // offset 4, left is 26 and the largest length accepted is 22.
        if (length > kMaxRecordLength || length > left - 4)
            break;
        if (length > buffer.size())
            buffer.resize(length);
        if (!log.read(buffer.data(), length))
            break;
        KeyedScrambler scrambler;
        keyed_scrambler_init(scrambler, key);
        keyed_scrambler_unscramble(scrambler, buffer.data(), length);
        packet.write(buffer.data(), length);
        offset += 4 + std::uint64_t(length);
        ++result.records;
    }
    // Equal to fileSize when every record was read; a smaller value marks where the damage starts.
    // written says only whether the packet went out, so a caller must compare the two to notice
    // lost records.
    result.goodEnd = offset;
    packet.write(kPacketTail, sizeof kPacketTail - 1);
    packet.flush();
    result.written = static_cast<bool>(packet);
    return result;
}

JobTransactionLog::PacketResult JobTransactionLog::toXmlPacket(const UFileSpecCore& log,
                                                               const UFileSpecCore& packet) {
    std::ifstream in;
    log.open_ifstream(in, std::ios::in | std::ios::binary);
    if (!in)
        return PacketResult();
    std::ofstream out;
    packet.open_ofstream(out, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out)
        return PacketResult();
    PacketResult result = writeXmlPacket(in, out);
    // Closing writes out what is still buffered and can fail at that point, for instance on a full
    // disk, so success is settled only after it.
    out.close();
    if (!out)
        result.written = false;
    return result;
}
