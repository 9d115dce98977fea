/*
 * Exercises logging from a single record up to the background writer. A LogRecord gathers tagged
 * arguments in its own buffer, LoggerBase::write_record turns it into one line of text, and a
 * Logger with a level mask and a sink passes records on. Without a running writer the submitting
 * thread prints at once; within a LogWriterScope the records are queued and the writer prints and
 * flushes them. The format tests call write_record directly, so neither mask nor queue takes part.
 * The global logger's sink and the writer must be back as they were when a test ends.
 */
#include "utils/log/Logger.h"
#include "utils/string/ustring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using tsu::LoggerBase;
using tsu::LogRecord;

// The line without its time stamp, which depends on the clock.
std::string strip_time(const std::string& line) {
    static const std::regex stamp(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\])");
    // A line that does not start with a stamp comes back unchanged, so the empty output of an
    // invisible level stays empty.
    return std::regex_replace(line, stamp, "[T]");
}

std::string format(const LogRecord& r, const std::string& name = {}) {
    std::ostringstream out;
    LoggerBase::write_record(r, name, out);
    return strip_time(out.str());
}

std::string tid(const LogRecord& r) {
    return std::to_string(r.thread());
}

// A stream buffer that records how often it was synced (flushed).
class CountingBuf : public std::stringbuf {
  public:
    int syncs = 0;

  protected:
    // A flush of the stream ends up here, while plain writes do not, which lets a test tell
    // written from flushed.
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

} // namespace

TEST(LoggerFormat, HeaderForEachKindOfLocation) {
    struct Case {
        const char* file;
        const char* function;
        std::string name;
        std::string expected_after_thread;
    };
    // The file is cut down to what follows its last slash or backslash. The line number belongs to
    // the file: with only a function, 1236 is left out, and with neither, the whole bracket goes.
    // A logger name gets its own bracket.
    const Case cases[] = {
        {R"(C:\src\utils\UFileSpecCore)", "UFileSpecCore::copy", "",
         "[UFileSpecCore:UFileSpecCore::copy:1236] msg\n"},
        {"/work/libs/utils/file/UFileSpecCore.cpp", "F::g", "",
         "[UFileSpecCore.cpp:F::g:1236] msg\n"},
        {"plain.cpp", nullptr, "", "[plain.cpp:1236] msg\n"},
        {nullptr, "Only::function", "", "[Only::function] msg\n"},
        {nullptr, nullptr, "", " msg\n"},
        {nullptr, nullptr, "net", "[net] msg\n"},
    };
    for (const Case& c : cases) {
        LogRecord r(tsu::kLogWarn, c.file, 1236, c.function);
        r.put_cstr("msg");
        EXPECT_EQ(format(r, c.name), "[T][WARN][" + tid(r) + "]" + c.expected_after_thread)
            << (c.file ? c.file : "(no file)");
    }
}

TEST(LoggerFormat, LevelWordsAndInvisibleLevels) {
    const std::pair<int32_t, const char*> words[] = {
        {tsu::kLogFault, "FAULT"}, {tsu::kLogError, "ERROR"}, {tsu::kLogWarn, "WARN"},
        {tsu::kLogInfo, "INFO"},   {tsu::kLogDebug, "DEBUG"}, {tsu::kLogTrace, "TRACE"}};
    for (auto [level, word] : words) {
        LogRecord r(level, nullptr, 0, nullptr);
        EXPECT_EQ(format(r), "[T][" + std::string(word) + "][" + tid(r) + "] \n");
    }
    // None of these equals one of the six levels, so not even a header comes out; -1 has every bit
    // set and still counts as no level.
    for (int32_t level : {0, 3, 64, 127, -1}) {
        LogRecord r(level, "f.cpp", 1, "f");
        r.put_cstr("x");
        EXPECT_EQ(format(r), "") << level;
    }
}

TEST(LoggerFormat, TimeIsLocalIsoWithoutFraction) {
    LogRecord r(tsu::kLogInfo, nullptr, 0, nullptr);
    std::ostringstream out;
    LoggerBase::write_record(r, {}, out);
    // Only the shape is matched, as the clock's value is not known; the closing bracket right
    // after the seconds rules out a fraction or a zone.
    EXPECT_TRUE(
        std::regex_search(out.str(), std::regex(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\]\[)")))
        << out.str();
}

TEST(LoggerFormat, ArgumentsPrintTogetherWithoutSeparators) {
    LogRecord r(tsu::kLogInfo, nullptr, 0, nullptr);
    r.put_cstr("platform key:")
        .put_bool(true)
        .put_bool(false)
        .put_cstr("|")
        .put_short(-7)
        .put_ushort(65535)
        .put_int(-2147483647 - 1)
        .put_uint(4294967295u)
        .put_long(-5)
        .put_ulong(6)
        .put_int64(-9000000000LL)
        .put_uint64(18446744073709551615ULL)
        .put_cstr("|")
        .put_double(3.14159265)
        .put_cstr("|")
        .put_double(1e20)
        .put_std_string(std::string("|std"))
        .put_ustring(ustring("|u"));
    // Numbers follow each other with nothing between, so -7 and 65535 read as -765535. Doubles get
    // six significant digits: 3.14159265 becomes 3.14159, and 1e20 takes the exponent form.
    EXPECT_EQ(format(r), "[T][INFO][" + tid(r) + "] platform key:truefalse|" + "-7" + "65535" +
                             "-2147483648" + "4294967295" + "-5" + "6" + "-9000000000" +
                             "18446744073709551615" + "|3.14159|1e+20|std|u\n");
}

// A record reaches its sink in one write, so that on the standard error a
// line printed by another thread meanwhile cannot land inside it.
TEST(LoggerFormat, ARecordIsOneWriteToTheSink) {
    class WriteCounter : public std::stringbuf {
      public:
        int writes = 0;

      protected:
        // A single character written by itself comes through overflow; the
        // buffer's own growth inside xsputn does too, and is not a write.
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            ++writes;
            inside = true;
            const std::streamsize written = std::stringbuf::xsputn(s, n);
            inside = false;
            return written;
        }
        int_type overflow(int_type c) override {
            if (!inside)
                ++writes;
            return std::stringbuf::overflow(c);
        }

      private:
        bool inside = false;
    };
    LogRecord r(tsu::kLogWarn, "dir/file.cpp", 12, "function");
    r.put_cstr("two\nlines ").put_int(7).put_double(0.5);
    WriteCounter counter;
    std::ostream sink(&counter);
    LoggerBase::write_record(r, "name", sink);
    EXPECT_EQ(counter.writes, 1);
    EXPECT_EQ(strip_time(counter.str()),
              "[T][WARN][" + tid(r) + "][name][file.cpp:function:12] two\\nlines 70.5\n");
}

TEST(LoggerFormat, TextEscapesLineFeedAndStopsAtNul) {
    LogRecord r(tsu::kLogInfo, nullptr, 0, nullptr);
    // Only the line feed is turned into a backslash and an n, which keeps a record on one line;
    // the carriage return goes out as it is.
    r.put_cstr("a\nb\rc\n");
    r.put_text("de\0fg", 5); // printed up to the NUL; the next argument follows
    r.put_int(1);
    r << std::string("h\n\ni");
    EXPECT_EQ(format(r), "[T][INFO][" + tid(r) + "] a\\nb\rc\\nde1h\\n\\ni\n");
}

TEST(LoggerFormat, UnknownTagsAndTruncatedPayloadAreHarmless) {
    LogRecord r(tsu::kLogInfo, nullptr, 0, nullptr);
    r.append_arg(200, nullptr, 0); // unknown tag, skipped by itself
    r.put_cstr("ok");
    r.append_arg(tsu::kLogArgInt64, "\1\2", 2); // too short: output stops there
    EXPECT_EQ(format(r), "[T][INFO][" + tid(r) + "] ok\n");
}

TEST(LogRecordBuffer, InlineUpTo128BytesThenDoublesOnHeap) {
    LogRecord r(tsu::kLogInfo, nullptr, 0, nullptr);
    // One text entry of 128 bytes: tag + 126 characters + NUL.
    r.put_std_string(std::string(126, 'x'));
    EXPECT_EQ(r.length(), 128u);
    EXPECT_EQ(r.capacity(), 128u);
    EXPECT_FALSE(r.on_heap());

    r.put_bool(true).put_bool(false); // 2 more bytes: needed 130 -> 256
    EXPECT_TRUE(r.on_heap());
    EXPECT_EQ(r.capacity(), 256u);
    // Each bool takes two bytes, its tag and its value: 128 + 2 + 2 = 132.
    EXPECT_EQ(r.length(), 132u);

    // The entry adds 1 + 300 + 1 bytes to the 132, giving 434, so doubling to 512 is enough.
    r.put_std_string(std::string(300, 'y')); // needed 434 > 2*256 ? no: 512
    EXPECT_EQ(r.capacity(), 512u);
    // 434 + 1002 = 1436 is more than twice 512, so the capacity becomes exactly what is needed.
    r.put_std_string(std::string(1000, 'z')); // needed 1436 > 1024
    EXPECT_EQ(r.capacity(), 1436u);

    const std::string expected = "[T][INFO][" + tid(r) + "] " + std::string(126, 'x') +
                                 "truefalse" + std::string(300, 'y') + std::string(1000, 'z') +
                                 "\n";
    EXPECT_EQ(format(r), expected);

    LogRecord moved(std::move(r));
    EXPECT_TRUE(moved.on_heap());
    // The heap block changes owner, so the source must fall back to its inline buffer with length
    // 0; otherwise both records would free the same block.
    EXPECT_FALSE(r.on_heap());
    EXPECT_EQ(r.length(), 0u);
    EXPECT_EQ(format(moved), expected);

    LogRecord small(tsu::kLogInfo, nullptr, 0, nullptr);
    small.put_cstr("inline");
    moved = std::move(small); // frees the heap block, copies inline bytes
    EXPECT_FALSE(moved.on_heap());
    EXPECT_EQ(format(moved), "[T][INFO][" + tid(moved) + "] inline\n");
}

TEST(LogSite, DisabledLevelBuildsNothing) {
    std::ostringstream out;
    tsu::Logger<tsu::kLogWarn | tsu::kLogError> logger(&out);
    int evaluated = 0;
    auto arg = [&] {
        ++evaluated;
        return "built";
    };
    TS_LOG_TO(logger, tsu::kLogDebug, "LogSite::test") << arg();
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(out.str(), "");

    // The if/else form keeps the caller's else with the caller's if.
    bool else_taken = false;
    // Never true, as evaluated is still 0; if the macro's own branches caught the else, else_taken
    // would stay false.
    if (evaluated != 0)
        TS_LOG_TO(logger, tsu::kLogWarn, "LogSite::test") << arg();
    else
        else_taken = true;
    EXPECT_TRUE(else_taken);

    // Must stay directly above the log statement, whose line the record reports.
    const int line = __LINE__ + 1;
    TS_LOG_TO(logger, tsu::kLogWarn, "LogSite::test").put_cstr("a ").put_int(5) << " " << arg();
    EXPECT_EQ(evaluated, 1);
    EXPECT_NE(strip_time(out.str()).find("[WARN]"), std::string::npos);
    EXPECT_NE(
        out.str().find("[logger_test.cpp:LogSite::test:" + std::to_string(line) + "] a 5 built\n"),
        std::string::npos)
        << out.str();
}

TEST(LogSite, GlobalLoggerHasEveryLevelAndWritesAtOnceWithoutFlush) {
    EXPECT_EQ(tsu::g_logger.level_mask(), 127);
    EXPECT_TRUE(tsu::g_logger.name().empty());
    // A running writer would queue the records, and buf could still be empty when it is read
    // below.
    ASSERT_FALSE(LoggerBase::writer_running());

    CountingBuf buf;
    std::ostream out(&buf);
    std::ostream* old = tsu::g_logger.redirect_sink_for_testing(&out);
    EXPECT_EQ(old, &std::clog);
    TS_LOG_ERROR("LogSite::global") << "now";
    TS_LOG_TRACE("LogSite::global") << "trace";
    // Put back before buf and out go away, or the global logger would keep a pointer to a dead
    // stream.
    tsu::g_logger.redirect_sink_for_testing(old);

    const auto lines = lines_of(buf.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("][ERROR]["), std::string::npos);
    EXPECT_NE(lines[1].find("] trace"), std::string::npos);
    EXPECT_EQ(buf.syncs, 0); // written by the submitting thread, never flushed
}

TEST(LogWriter, QueuedRecordsAreWrittenInOrderAndFlushedByTheWriter) {
    CountingBuf buf;
    std::ostream out(&buf);
    tsu::Logger<127> logger(&out, "w");
    constexpr int kThreads = 4, kPerThread = 500;
    {
        // The threads are joined inside the scope, so every record is submitted while the writer
        // runs; leaving the scope has to drain the queue, as all 2000 lines are expected
        // afterwards.
        tsu::LogWriterScope scope;
        ASSERT_TRUE(LoggerBase::writer_running());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < kPerThread; ++i)
                    TS_LOG_TO(logger, tsu::kLogInfo, "LogWriter::run") << "t" << t << " " << i;
            });
        for (auto& th : threads)
            th.join();
    }
    EXPECT_FALSE(LoggerBase::writer_running());
    EXPECT_GT(buf.syncs, 0);

    const auto lines = lines_of(buf.str());
    ASSERT_EQ(lines.size(), size_t(kThreads * kPerThread));
    // Lines of different threads may mix in any way, so each thread has its own counter of the
    // number due next.
    std::vector<int> next(kThreads, 0);
    for (const std::string& l : lines) {
        ASSERT_NE(l.find("][w][logger_test.cpp:LogWriter::run:"), std::string::npos) << l;
        const auto pos = l.find("] t");
        ASSERT_NE(pos, std::string::npos);
        int t = -1, i = -1;
        // Skips the three characters "] t" to reach the thread number: "] t2 17" gives t = 2 and i
        // = 17.
        ASSERT_EQ(std::sscanf(l.c_str() + pos + 3, "%d %d", &t, &i), 2) << l;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++) << "lines of one thread keep submission order";
    }
}

TEST(LogWriter, NestedScopesStopWithTheOuterOne) {
    std::ostringstream out;
    tsu::Logger<127> logger(&out);
    {
        tsu::LogWriterScope outer;
        {
            tsu::LogWriterScope inner;
            TS_LOG_TO(logger, tsu::kLogInfo, "LogWriter::nested") << "inner";
        }
        EXPECT_TRUE(LoggerBase::writer_running());
        TS_LOG_TO(logger, tsu::kLogInfo, "LogWriter::nested") << "outer";
    }
    EXPECT_FALSE(LoggerBase::writer_running());
    // With the writer gone this line is printed by the calling thread, behind the two queued ones.
    TS_LOG_TO(logger, tsu::kLogInfo, "LogWriter::nested") << "after";
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("inner"), std::string::npos);
    EXPECT_NE(lines[1].find("outer"), std::string::npos);
    EXPECT_NE(lines[2].find("after"), std::string::npos);
}

TEST(LogWriter, DestroyingALoggerWaitsForItsQueuedRecords) {
    tsu::LogWriterScope scope;
    // Repeated because a logger that returned too early would lose lines only now and then,
    // depending on how the two threads run.
    for (int round = 0; round < 20; ++round) {
        std::ostringstream out;
        {
            // The logger dies before out does, so its destructor is the last moment at which the
            // writer may still use the stream.
            tsu::Logger<127> logger(&out);
            for (int i = 0; i < 200; ++i)
                TS_LOG_TO(logger, tsu::kLogDebug, "LogWriter::detach") << i;
        } // must not return while the writer still holds its records
        EXPECT_EQ(lines_of(out.str()).size(), 200u) << "round " << round;
    }
}
