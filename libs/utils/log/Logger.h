// The process-wide logger.
//
// Every log site tests the logger's level mask for its level bit first and
// only then builds a LogRecord on its own stack, appends typed arguments and
// submits it. While a LogWriterScope is held, one background thread formats
// and writes the records; otherwise the submitting thread writes the line at
// once. Use the TS_LOG_* macros below; they do the mask test for you:
//
//     TS_LOG_WARN("UFileSpecCore::copy") << "attempt to copy a non-existing file";
//     TS_LOG_ERROR("UDoc::open").put_cstr("cannot open ").put_ustring(path);
//
// Line format:
//     [2026-03-14T09:26:53][WARN][6120][UFileSpecCore.cpp:UFileSpecCore::copy:1236] text
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

class ustring;

namespace tsu {

// Level bits. A record carries exactly one; a mask holds any combination.
inline constexpr int32_t kLogFault = 1;
inline constexpr int32_t kLogError = 2;
inline constexpr int32_t kLogWarn = 4;
inline constexpr int32_t kLogInfo = 8;
inline constexpr int32_t kLogDebug = 16;
inline constexpr int32_t kLogTrace = 32;

// Tags of the argument entries of a record.
enum LogArgTag : uint8_t {
    kLogArgText = 0,
    kLogArgBool = 1,
    kLogArgShort = 2,
    kLogArgUShort = 3,
    kLogArgInt = 4,
    kLogArgUInt = 5,
    kLogArgLong = 6,  // 32-bit long
    kLogArgULong = 7, // 32-bit unsigned long
    kLogArgInt64 = 8,
    kLogArgUInt64 = 9,
    kLogArgDouble = 10,
};

// One log line in the making: header fields plus a packed sequence of typed
// arguments (tag byte + native payload). Up to 128 bytes of arguments live
// inline; more move to the heap. Records are moved, never copied.
class LogRecord {
  public:
    static constexpr std::size_t kInlineCapacity = 128;

    LogRecord(int32_t level, const char* file, int32_t line, const char* function) noexcept;
    LogRecord(LogRecord&& other) noexcept;
    LogRecord& operator=(LogRecord&& other) noexcept;
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;
    ~LogRecord();

    // Appends one entry: the tag byte followed by count payload bytes.
    void append_arg(uint8_t tag, const void* bytes, std::size_t count);

    LogRecord& put_std_string(const std::string& text);
    LogRecord& put_ustring(const ustring& text);
    LogRecord& put_cstr(const char* text); // null is taken as the empty text
    LogRecord& put_text(const char* text, std::size_t length);
    LogRecord& put_bool(bool value);
    LogRecord& put_short(short value);
    LogRecord& put_ushort(unsigned short value);
    LogRecord& put_int(int value);
    LogRecord& put_uint(unsigned int value);
    // long is 64 bits here: values that fit 32 bits keep the 32-bit tag,
    // wider ones are stored as 64-bit so that nothing is truncated.
    LogRecord& put_long(long value);
    LogRecord& put_ulong(unsigned long value);
    LogRecord& put_int64(int64_t value);
    LogRecord& put_uint64(uint64_t value);
    LogRecord& put_double(double value);

    // Stream-like chaining for log sites.
    LogRecord& operator<<(const char* text) { return put_cstr(text); }
    LogRecord& operator<<(const std::string& text) { return put_std_string(text); }
    LogRecord& operator<<(std::string_view text) { return put_text(text.data(), text.size()); }
    LogRecord& operator<<(const ustring& text) { return put_ustring(text); }
    LogRecord& operator<<(char c) { return put_text(&c, 1); }
    LogRecord& operator<<(bool value) { return put_bool(value); }
    LogRecord& operator<<(short value) { return put_short(value); }
    LogRecord& operator<<(unsigned short value) { return put_ushort(value); }
    LogRecord& operator<<(int value) { return put_int(value); }
    LogRecord& operator<<(unsigned int value) { return put_uint(value); }
    LogRecord& operator<<(long value) { return put_long(value); }
    LogRecord& operator<<(unsigned long value) { return put_ulong(value); }
    LogRecord& operator<<(long long value) { return put_int64(value); }
    LogRecord& operator<<(unsigned long long value) { return put_uint64(value); }
    LogRecord& operator<<(double value) { return put_double(value); }
    LogRecord& operator<<(float value) { return put_double(value); }
    // Other pointers would silently become bool; refuse them.
    template <class T> LogRecord& operator<<(const T*) = delete;

    int32_t level() const { return m_level; }
    const char* file() const { return m_file; }
    int32_t line() const { return m_line; }
    const char* function() const { return m_function; }
    int64_t time() const { return m_time; }
    uint32_t thread() const { return m_thread; }
    std::size_t capacity() const { return m_capacity; }
    std::size_t length() const { return m_length; }
    // The argument bytes in use (inline or heap).
    const unsigned char* data() const { return m_heap ? m_heap : m_inline; }
    bool on_heap() const { return m_heap != nullptr; }

  private:
    int32_t m_level;
    const char* m_file;
    int32_t m_line;
    const char* m_function;
    int64_t m_time;
    uint32_t m_thread;
    unsigned char m_inline[kInlineCapacity];
    std::size_t m_capacity = kInlineCapacity;
    std::size_t m_length = 0;
    unsigned char* m_heap = nullptr;
};

struct LogWriterState;

class LoggerBase {
  public:
    constexpr LoggerBase(std::ostream* sink, int32_t level_mask)
        : m_sink(sink), m_level_mask(level_mask) {}
    LoggerBase(std::ostream* sink, std::string name, int32_t level_mask)
        : m_sink(sink), m_name(std::move(name)), m_level_mask(level_mask) {}
    // Waits until the writer has taken every queued record (so none refers to
    // this logger any more); without a writer, flushes the sink.
    virtual ~LoggerBase();
    LoggerBase(const LoggerBase&) = delete;
    LoggerBase& operator=(const LoggerBase&) = delete;

    int32_t level_mask() const noexcept { return m_level_mask; }
    bool enabled(int32_t level) const noexcept { return (m_level_mask & level) != 0; }
    std::ostream* sink() const noexcept { return m_sink; }
    const std::string& name() const noexcept { return m_name; }

    // Queues the record for the logger, or writes it at once when no writer
    // runs. The record is moved out; the caller destroys what is left.
    static void submit(LoggerBase* logger, LogRecord& record);
    static void submit(LoggerBase* logger, LogRecord&& record) { submit(logger, record); }

    // Writes one formatted line onto sink (nothing for an unknown level).
    static void write_record(const LogRecord& record, const std::string& name, std::ostream& sink);
    static void format_record(const LogRecord& record, const std::string& name, const char* word,
                              const char* when, std::ostream& sink);

    // Reference-counted start and stop of the writer thread; use LogWriterScope.
    // start_writer throws std::system_error when the thread cannot be started.
    static void start_writer();
    static void stop_writer();
    // True while a writer state exists.
    static bool writer_running();

    // For tests only: points the sink elsewhere and answers the previous one.
    // Do not call while the writer thread may be writing for this logger.
    std::ostream* redirect_sink_for_testing(std::ostream* sink) noexcept;

  private:
    static void writer_thread(LogWriterState* state);

    std::ostream* m_sink;
    std::string m_name;
    int32_t m_level_mask;
};

// A logger whose level mask starts as InitialMask.
template <int32_t InitialMask> class Logger : public LoggerBase {
  public:
    constexpr explicit Logger(std::ostream* sink) : LoggerBase(sink, InitialMask) {}
    Logger(std::ostream* sink, std::string name) : LoggerBase(sink, std::move(name), InitialMask) {}
};

// The global logger: sink std::clog, no name, mask 127.
extern Logger<127> g_logger;

// Holds the writer thread for its lifetime. Scopes nest; create and destroy
// them on the main thread only.
class LogWriterScope {
  public:
    LogWriterScope() { LoggerBase::start_writer(); }
    ~LogWriterScope() { LoggerBase::stop_writer(); }
    LogWriterScope(const LogWriterScope&) = delete;
    LogWriterScope& operator=(const LogWriterScope&) = delete;
};

// Helper of the log-site macros: "submitter = record" submits the record once
// all its arguments have been chained (assignment binds after << and .put_x).
class LogSubmitter {
  public:
    explicit LogSubmitter(LoggerBase& logger) noexcept : m_logger(logger) {}
    void operator=(LogRecord& record) { LoggerBase::submit(&m_logger, record); }
    void operator=(LogRecord&& record) { LoggerBase::submit(&m_logger, record); }

  private:
    LoggerBase& m_logger;
};

} // namespace tsu

// Log-site macros. FUNCTION is the qualified function name as a literal, such
// as "UFileSpecCore::copy". Nothing is built when the level bit is clear. The
// macro is one conditional expression, so it is safe as the body of an if
// without braces.
#define TS_LOG_TO(LOGGER, LEVEL, FUNCTION)                                                         \
    !((LOGGER).level_mask() & (LEVEL))                                                             \
        ? (void)0                                                                                  \
        : ::tsu::LogSubmitter{LOGGER} = ::tsu::LogRecord((LEVEL), __FILE__, __LINE__, (FUNCTION))

#define TS_LOG(LEVEL, FUNCTION) TS_LOG_TO(::tsu::g_logger, LEVEL, FUNCTION)
#define TS_LOG_FAULT(FUNCTION) TS_LOG(::tsu::kLogFault, FUNCTION)
#define TS_LOG_ERROR(FUNCTION) TS_LOG(::tsu::kLogError, FUNCTION)
#define TS_LOG_WARN(FUNCTION) TS_LOG(::tsu::kLogWarn, FUNCTION)
#define TS_LOG_INFO(FUNCTION) TS_LOG(::tsu::kLogInfo, FUNCTION)
#define TS_LOG_DEBUG(FUNCTION) TS_LOG(::tsu::kLogDebug, FUNCTION)
#define TS_LOG_TRACE(FUNCTION) TS_LOG(::tsu::kLogTrace, FUNCTION)
