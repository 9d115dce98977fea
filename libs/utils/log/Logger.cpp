#include "utils/log/Logger.h"

#include "utils/string/NumberText.h"
#include "utils/string/ustring.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace tsu {

// Constant-initialised where the library allows it; before a dynamic
// initialisation the object is all zero (mask 0: every log site is skipped).
Logger<127> g_logger{&std::clog};

namespace {

uint32_t current_thread_id() {
    thread_local const uint32_t id = static_cast<uint32_t>(::gettid());
    return id;
}

// Spin lock over the queue map and the process-wide state pointer. It lives
// outside the state so that a submitter can test the pointer and queue under
// one lock, and the state is never freed under a submitter's feet.
std::atomic<int> g_spin{0};

class SpinGuard {
  public:
    SpinGuard() {
        while (g_spin.exchange(1, std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }
    ~SpinGuard() { g_spin.store(0, std::memory_order_release); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;
};

// Serialises loggers that detach against the freeing of the state.
constinit std::mutex g_lifecycle;

constexpr auto kIdleWait = std::chrono::milliseconds(50);

} // namespace

struct LogQueue {
    LoggerBase* logger;
    std::vector<LogRecord> records;
};

struct LogWriterState {
    int32_t ref_count = 1;
    std::mutex mutex;
    std::condition_variable condition;
    std::thread writer;
    std::vector<LogQueue> queues;     // sorted by logger address; guarded by g_spin
    std::size_t queued = 0;           // records in queues; guarded by g_spin
    std::vector<LoggerBase*> writing; // loggers of the batch being written; guarded by mutex
    bool finished = false;            // the writer has ended; guarded by mutex

    // The record vector of the logger, inserted at its sorted place when absent.
    // Call under the spin lock.
    std::vector<LogRecord>& queue_for(LoggerBase* logger) {
        auto it = std::lower_bound(
            queues.begin(), queues.end(), logger,
            [](const LogQueue& q, LoggerBase* l) { return std::less<LoggerBase*>()(q.logger, l); });
        if (it == queues.end() || it->logger != logger)
            it = queues.insert(it, LogQueue{logger, {}});
        return it->records;
    }

    bool all_queues_empty() {
        SpinGuard spin;
        return queued == 0;
    }

    bool has_records(LoggerBase* logger) {
        SpinGuard spin;
        for (const LogQueue& q : queues)
            if (q.logger == logger)
                return !q.records.empty();
        return false;
    }

    // Waits until the writer holds no record of the logger (queued or in the
    // batch being written), then drops the logger's entry.
    void detach_logger(LoggerBase* logger) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished && (has_records(logger) ||
                             std::find(writing.begin(), writing.end(), logger) != writing.end()))
            condition.wait_for(lock, kIdleWait);
        SpinGuard spin;
        auto it = std::find_if(queues.begin(), queues.end(),
                               [logger](const LogQueue& q) { return q.logger == logger; });
        if (it != queues.end())
            queues.erase(it);
    }
};

namespace {
LogWriterState* g_state = nullptr; // guarded by g_spin
} // namespace

// ---------------------------------------------------------------- LogRecord

LogRecord::LogRecord(int32_t level, const char* file, int32_t line, const char* function) noexcept
    : m_level(level), m_file(file), m_line(line), m_function(function),
      m_time(static_cast<int64_t>(std::time(nullptr))), m_thread(current_thread_id()) {}

LogRecord::LogRecord(LogRecord&& other) noexcept
    : m_level(other.m_level), m_file(other.m_file), m_line(other.m_line),
      m_function(other.m_function), m_time(other.m_time), m_thread(other.m_thread),
      m_capacity(other.m_capacity), m_length(other.m_length), m_heap(other.m_heap) {
    if (!m_heap)
        std::memcpy(m_inline, other.m_inline, m_length);
    other.m_heap = nullptr;
    other.m_capacity = kInlineCapacity;
    other.m_length = 0;
}

LogRecord& LogRecord::operator=(LogRecord&& other) noexcept {
    if (this == &other)
        return *this;
    delete[] m_heap;
    m_level = other.m_level;
    m_file = other.m_file;
    m_line = other.m_line;
    m_function = other.m_function;
    m_time = other.m_time;
    m_thread = other.m_thread;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    m_heap = other.m_heap;
    if (!m_heap)
        std::memcpy(m_inline, other.m_inline, m_length);
    other.m_heap = nullptr;
    other.m_capacity = kInlineCapacity;
    other.m_length = 0;
    return *this;
}

LogRecord::~LogRecord() {
    delete[] m_heap;
}

void LogRecord::append_arg(uint8_t tag, const void* bytes, std::size_t count) {
    const std::size_t needed = m_length + 1 + count;
    if (needed > m_capacity) {
        const std::size_t capacity = std::max(m_capacity * 2, needed);
        auto* block = new unsigned char[capacity];
        std::memcpy(block, data(), m_length);
        delete[] m_heap;
        m_heap = block;
        m_capacity = capacity;
    }
    unsigned char* out = m_heap ? m_heap : m_inline;
    out[m_length] = tag;
    if (count)
        std::memcpy(out + m_length + 1, bytes, count);
    m_length += count + 1;
}

LogRecord& LogRecord::put_text(const char* text, std::size_t length) {
    // Entry: the bytes, then one NUL. A text with a NUL inside is kept up to
    // that byte, so that the reader finds the next entry where it begins.
    if (text && length)
        if (const void* nul = std::memchr(text, 0, length))
            length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    const std::size_t needed = m_length + 1 + length + 1;
    if (needed > m_capacity || !text) {
        // Rare path: build the payload separately.
        std::string payload(text ? text : "", text ? length : 0);
        append_arg(kLogArgText, payload.c_str(), payload.size() + 1);
        return *this;
    }
    unsigned char* out = m_heap ? m_heap : m_inline;
    out[m_length] = kLogArgText;
    std::memcpy(out + m_length + 1, text, length);
    out[m_length + 1 + length] = 0;
    m_length = needed;
    return *this;
}

LogRecord& LogRecord::put_std_string(const std::string& text) {
    return put_text(text.data(), text.size());
}

LogRecord& LogRecord::put_ustring(const ustring& text) {
    return put_text(text.c_str(), text.size());
}

LogRecord& LogRecord::put_cstr(const char* text) {
    return put_text(text ? text : "", text ? std::strlen(text) : 0);
}

LogRecord& LogRecord::put_bool(bool value) {
    const uint8_t b = value ? 1 : 0;
    append_arg(kLogArgBool, &b, 1);
    return *this;
}

LogRecord& LogRecord::put_short(short value) {
    const int16_t v = value;
    append_arg(kLogArgShort, &v, 2);
    return *this;
}

LogRecord& LogRecord::put_ushort(unsigned short value) {
    const uint16_t v = value;
    append_arg(kLogArgUShort, &v, 2);
    return *this;
}

LogRecord& LogRecord::put_int(int value) {
    const int32_t v = value;
    append_arg(kLogArgInt, &v, 4);
    return *this;
}

LogRecord& LogRecord::put_uint(unsigned int value) {
    const uint32_t v = value;
    append_arg(kLogArgUInt, &v, 4);
    return *this;
}

LogRecord& LogRecord::put_long(long value) {
    if (value >= std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max()) {
        const int32_t v = static_cast<int32_t>(value);
        append_arg(kLogArgLong, &v, 4);
        return *this;
    }
    return put_int64(value);
}

LogRecord& LogRecord::put_ulong(unsigned long value) {
    if (value <= std::numeric_limits<uint32_t>::max()) {
        const uint32_t v = static_cast<uint32_t>(value);
        append_arg(kLogArgULong, &v, 4);
        return *this;
    }
    return put_uint64(value);
}

LogRecord& LogRecord::put_int64(int64_t value) {
    append_arg(kLogArgInt64, &value, 8);
    return *this;
}

LogRecord& LogRecord::put_uint64(uint64_t value) {
    append_arg(kLogArgUInt64, &value, 8);
    return *this;
}

LogRecord& LogRecord::put_double(double value) {
    append_arg(kLogArgDouble, &value, 8);
    return *this;
}

// --------------------------------------------------------------- LoggerBase

namespace {

const char* level_word(int32_t level) {
    switch (level) {
    case kLogFault:
        return "FAULT";
    case kLogError:
        return "ERROR";
    case kLogWarn:
        return "WARN";
    case kLogInfo:
        return "INFO";
    case kLogDebug:
        return "DEBUG";
    case kLogTrace:
        return "TRACE";
    default:
        return nullptr;
    }
}

// The part of a source path after its last separator. Both separators are
// taken so that POSIX paths from __FILE__ print as base names as well.
const char* base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    return base;
}

template <class T> T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void write_text(std::ostream& sink, const unsigned char* p, const unsigned char* end) {
    // Line feeds become "\n" so that each record stays on one line.
    const unsigned char* run = p;
    for (; p < end && *p; ++p) {
        if (*p == '\n') {
            sink.write(reinterpret_cast<const char*>(run), p - run);
            sink.write("\\n", 2);
            run = p + 1;
        }
    }
    sink.write(reinterpret_cast<const char*>(run), p - run);
}

// Numbers are formed with std::to_chars, so the sink's locale never groups
// their digits or changes the decimal point; doubles read as "%g" writes them.
void write_args(std::ostream& sink, const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        const uint8_t tag = *p++;
        const std::size_t left = static_cast<std::size_t>(end - p);
        auto fits = [left](std::size_t n) { return n <= left; };
        switch (tag) {
        case kLogArgText: {
            write_text(sink, p, end);
            const void* nul = std::memchr(p, 0, left);
            p = nul ? static_cast<const unsigned char*>(nul) + 1 : end;
            break;
        }
        case kLogArgBool:
            if (!fits(1))
                return;
            sink << (*p ? "true" : "false");
            p += 1;
            break;
        case kLogArgShort:
            if (!fits(2))
                return;
            sink << tsu::NumberText(load<int16_t>(p)).view();
            p += 2;
            break;
        case kLogArgUShort:
            if (!fits(2))
                return;
            sink << tsu::NumberText(load<uint16_t>(p)).view();
            p += 2;
            break;
        case kLogArgInt:
        case kLogArgLong:
            if (!fits(4))
                return;
            sink << tsu::NumberText(load<int32_t>(p)).view();
            p += 4;
            break;
        case kLogArgUInt:
        case kLogArgULong:
            if (!fits(4))
                return;
            sink << tsu::NumberText(load<uint32_t>(p)).view();
            p += 4;
            break;
        case kLogArgInt64:
            if (!fits(8))
                return;
            sink << tsu::NumberText(load<int64_t>(p)).view();
            p += 8;
            break;
        case kLogArgUInt64:
            if (!fits(8))
                return;
            sink << tsu::NumberText(load<uint64_t>(p)).view();
            p += 8;
            break;
        case kLogArgDouble:
            if (!fits(8))
                return;
            sink << tsu::NumberText(load<double>(p), std::chars_format::general, 6).view();
            p += 8;
            break;
        default:
            break; // an unknown tag byte is skipped by itself
        }
    }
}

} // namespace

void LoggerBase::write_record(const LogRecord& record, const std::string& name,
                              std::ostream& sink) {
    const char* word = level_word(record.level());
    if (!word)
        return;

    char when[32] = "";
    const std::time_t t = static_cast<std::time_t>(record.time());
    std::tm local{};
    if (::localtime_r(&t, &local))
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);

    // The record is formed aside and handed to the sink in one write: on
    // the standard error every piece would be a write of its own, and a
    // line printed meanwhile by another thread could land inside it.
    // (A stream of its own per record: records are also written while the
    // program ends, after the thread's own objects are gone.)
    std::ostringstream line;
    format_record(record, name, word, when, line);
    const std::string_view text = line.view();
    sink.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void LoggerBase::format_record(const LogRecord& record, const std::string& name, const char* word,
                               const char* when, std::ostream& sink) {
    sink << '[' << when << "][" << word << "][" << tsu::NumberText(record.thread()).view() << ']';
    if (!name.empty())
        sink << '[' << name << ']';
    if (record.file() || record.function()) {
        sink << '[';
        if (record.file()) {
            sink << base_name(record.file()) << ':';
            if (record.function())
                sink << record.function() << ':';
            sink << tsu::NumberText(record.line()).view();
        } else {
            sink << record.function();
        }
        sink << ']';
    }
    sink << ' ';
    write_args(sink, record.data(), record.data() + record.length());
    sink << '\n';
}

void LoggerBase::submit(LoggerBase* logger, LogRecord& record) {
    {
        SpinGuard spin;
        if (LogWriterState* state = g_state) {
            state->queue_for(logger).push_back(std::move(record));
            // Only the first record after a swap needs to wake the writer; it
            // takes everything queued up to then in one batch.
            if (state->queued++ == 0)
                state->condition.notify_all();
            return;
        }
    }
    if (logger && logger->m_sink)
        write_record(record, logger->m_name, *logger->m_sink);
}

void LoggerBase::writer_thread(LogWriterState* state) {
    // Lowest normal priority: a higher nice value for this thread only.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);

    std::vector<LogQueue> batch;
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        while (state->all_queues_empty())
            state->condition.wait_for(lock, kIdleWait); // bounded: a wake-up is never lost
        {
            SpinGuard spin;
            batch.swap(state->queues);
            state->queued = 0;
        }
        state->writing.clear();
        for (const LogQueue& q : batch)
            if (q.logger && !q.records.empty())
                state->writing.push_back(q.logger);
        lock.unlock();

        bool stop = false;
        for (LogQueue& q : batch) {
            if (!q.logger) {
                stop = true;
                continue;
            }
            if (!q.logger->m_sink)
                continue;
            for (const LogRecord& r : q.records)
                write_record(r, q.logger->m_name, *q.logger->m_sink);
            if (!q.records.empty())
                q.logger->m_sink->flush();
        }
        batch.clear();

        lock.lock();
        state->writing.clear();
        state->condition.notify_all();
        if (stop)
            break;
    }
    state->finished = true;
    state->condition.notify_all();
}

void LoggerBase::start_writer() {
    {
        SpinGuard spin;
        if (g_state) {
            ++g_state->ref_count;
            return;
        }
    }
    auto* state = new LogWriterState;
    try {
        state->writer = std::thread(&LoggerBase::writer_thread, state);
    } catch (...) {
        delete state;
        throw;
    }
    SpinGuard spin;
    g_state = state;
}

void LoggerBase::stop_writer() {
    LogWriterState* state;
    {
        SpinGuard spin;
        state = g_state;
        if (!state || --state->ref_count > 0)
            return;
        state->queue_for(nullptr).push_back(LogRecord(kLogFault, nullptr, -1, nullptr));
        ++state->queued;
        state->condition.notify_all();
    }
    state->writer.join();

    std::lock_guard<std::mutex> life(g_lifecycle);
    {
        SpinGuard spin;
        g_state = nullptr;
    }
    // Records queued after the stop batch was taken are discarded with the state.
    delete state;
}

bool LoggerBase::writer_running() {
    SpinGuard spin;
    return g_state != nullptr;
}

std::ostream* LoggerBase::redirect_sink_for_testing(std::ostream* sink) noexcept {
    std::ostream* old = m_sink;
    m_sink = sink;
    return old;
}

LoggerBase::~LoggerBase() {
    std::lock_guard<std::mutex> life(g_lifecycle);
    LogWriterState* state;
    {
        SpinGuard spin;
        state = g_state;
    }
    if (state)
        state->detach_logger(this);
    else if (m_sink)
        m_sink->flush();
}

} // namespace tsu
