#include "utils/process/UProcess.h"

#include "utils/process/SpawnChild.h"

#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream.hpp>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace io = boost::iostreams;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A child that ignores the termination request gets this long before it is killed.
constexpr milliseconds kTerminateGrace{1000};

// Owns one descriptor; the stream devices share it, and the last copy closes it.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// Waits until the descriptor is ready for the events or the limit passes;
// without a limit it waits as long as it takes.
// 1: ready (or hung up / in error, which the next read or write reports),
// 0: the limit passed, -1: poll failed.
int wait_ready(int fd, short events, std::optional<milliseconds> limit) {
    const Clock::time_point deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    for (;;) {
        int wait_ms = -1;
        if (limit) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return 0;
            }
            wait_ms = static_cast<int>(std::min<long long>(left.count(), INT32_MAX));
        }
        pollfd entry{fd, events, 0};
        const int rc = ::poll(&entry, 1, wait_ms);
        if (rc > 0) {
            return 1;
        }
        if (rc < 0 && errno != EINTR) {
            return -1;
        }
    }
}

// Boost.Iostreams source over the read end of the child's output pipe.
class PipeSource {
  public:
    using char_type = char;
    using category = io::source_tag;

    PipeSource(std::shared_ptr<Descriptor> fd, std::optional<milliseconds> limit,
               std::shared_ptr<bool> timed_out)
        : m_fd(std::move(fd)), m_limit(limit), m_timed_out(std::move(timed_out)) {}

    std::streamsize read(char* bytes, std::streamsize count) {
        for (;;) {
            const int ready = wait_ready(m_fd->fd, POLLIN, m_limit);
            if (ready == 0) {
                *m_timed_out = true;
                throw std::ios_base::failure("no answer from child process");
            }
            if (ready < 0) {
                throw std::ios_base::failure("cannot poll child process pipe");
            }
            const ssize_t got = ::read(m_fd->fd, bytes, static_cast<std::size_t>(count));
            if (got > 0) {
                return got;
            }
            if (got == 0) {
                return -1; // the child closed its output
            }
            if (errno != EINTR && errno != EAGAIN) {
                throw std::ios_base::failure("cannot read child process pipe");
            }
        }
    }

  private:
    std::shared_ptr<Descriptor> m_fd;
    std::optional<milliseconds> m_limit;
    std::shared_ptr<bool> m_timed_out;
};

// Boost.Iostreams sink over the write end of the child's input pipe.
class PipeSink {
  public:
    using char_type = char;
    using category = io::sink_tag;

    PipeSink(std::shared_ptr<Descriptor> fd, std::optional<milliseconds> limit,
             std::shared_ptr<bool> timed_out)
        : m_fd(std::move(fd)), m_limit(limit), m_timed_out(std::move(timed_out)) {}

    std::streamsize write(const char* bytes, std::streamsize count) {
        std::streamsize done = 0;
        while (done < count) {
            const int ready = wait_ready(m_fd->fd, POLLOUT, m_limit);
            if (ready == 0) {
                *m_timed_out = true;
                throw std::ios_base::failure("child process does not read its input");
            }
            if (ready < 0) {
                throw std::ios_base::failure("cannot poll child process pipe");
            }
            const ssize_t put = tsu::process::write_without_sigpipe(
                m_fd->fd, bytes + done, static_cast<std::size_t>(count - done));
            if (put >= 0) {
                done += put;
            } else if (errno != EINTR && errno != EAGAIN) {
                throw std::ios_base::failure("cannot write child process pipe");
            }
        }
        return count;
    }

  private:
    std::shared_ptr<Descriptor> m_fd;
    std::optional<milliseconds> m_limit;
    std::shared_ptr<bool> m_timed_out;
};

void close_all(std::initializer_list<int> fds) {
    for (int fd : fds) {
        ::close(fd);
    }
}

// Reaps the child when it ends within the limit; true when it is gone.
bool reap_within(pid_t pid, milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    milliseconds pause{1};
    for (;;) {
        int status = 0;
        const pid_t rc = ::waitpid(pid, &status, WNOHANG);
        if (rc == pid || (rc < 0 && errno == ECHILD)) {
            return true; // ECHILD: reaped elsewhere, or SIGCHLD is ignored
        }
        if (rc < 0 && errno != EINTR) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds(50));
    }
}

} // namespace

UProcess::UProcess() = default;

UProcess::~UProcess() {
    wait();
}

ustring UProcess::command_line(const UFileSpecCore& program, const ustring& arguments) {
    ustring line = program.path();
    line.push_back(' ');
    line.append(arguments);
    return line;
}

std::vector<std::string> UProcess::argument_vector(const UFileSpecCore& program,
                                                   const ustring& arguments) {
    std::vector<std::string> words{program.native_path()};
    std::string word;
    bool in_word = false;
    bool in_quotes = false;
    for (char c : arguments.view()) {
        if (c == '"') {
            in_quotes = !in_quotes;
            in_word = true; // "" is an empty word
        } else if (!in_quotes && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (in_word) {
                words.push_back(std::move(word));
                word.clear();
                in_word = false;
            }
        } else {
            word.push_back(c);
            in_word = true;
        }
    }
    if (in_word) {
        words.push_back(std::move(word));
    }
    return words;
}

bool UProcess::launch(const UFileSpecCore& program, const ustring& arguments) {
    if (m_process != -1) {
        TS_LOG_INFO("UProcess::launch") << "process already running";
        return false;
    }
    if (!program.is_file()) {
        TS_LOG_ERROR("UProcess::launch") << "file does not exist";
        return false;
    }
    // Copies: a restart passes the remembered fields themselves.
    const UFileSpecCore program_copy = program;
    const ustring arguments_copy = arguments;
    const std::vector<std::string> words = argument_vector(program_copy, arguments_copy);

    // Every end is close-on-exec, and the child keeps no descriptor but its
    // standard input and output (these two ends) and error (/dev/null).
    int input_pipe[2];
    int output_pipe[2];
    if (::pipe2(input_pipe, O_CLOEXEC) != 0) {
        TS_LOG_ERROR("UProcess::launch") << "cannot create pipe, " << errno;
        return false;
    }
    if (::pipe2(output_pipe, O_CLOEXEC) != 0) {
        TS_LOG_ERROR("UProcess::launch") << "cannot create pipe, " << errno;
        close_all({input_pipe[0], input_pipe[1]});
        return false;
    }

    tsu::process::ChildSetup setup;
    setup.input = input_pipe[0];
    setup.output = output_pipe[1];
    const pid_t pid = tsu::process::spawn_child(words, setup);
    if (pid < 0) {
        std::cerr << "cannot CreateProcess" << std::endl;
        close_all({input_pipe[0], input_pipe[1], output_pipe[0], output_pipe[1]});
        return false;
    }

    close_all({input_pipe[0], output_pipe[1]});
    // Non-blocking parent ends let the devices bound every wait with poll().
    ::fcntl(input_pipe[1], F_SETFL, ::fcntl(input_pipe[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(output_pipe[0], F_SETFL, ::fcntl(output_pipe[0], F_GETFL) | O_NONBLOCK);

    m_process = pid;
    m_timed_out = std::make_shared<bool>(false);
    m_input = std::make_unique<io::stream<PipeSource>>(
        PipeSource(std::make_shared<Descriptor>(output_pipe[0]), m_answer_limit, m_timed_out));
    m_output = std::make_unique<io::stream<PipeSink>>(
        PipeSink(std::make_shared<Descriptor>(input_pipe[1]), m_answer_limit, m_timed_out));
    m_program = program_copy;
    m_arguments = arguments_copy;
    return true;
}

bool UProcess::send_message(const umessage& record) {
    if (m_process == -1 || !m_output) {
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        record.write_and_flush(*m_output);
        if (!m_output->fail()) {
            return true;
        }
        // The child has gone or stopped reading: start a fresh one.
        reap(*m_timed_out);
        if (!launch(m_program, m_arguments)) {
            return false;
        }
    }
    return false;
}

bool UProcess::read_message(umessage& record) {
    if (m_process == -1 || !m_input) {
        return false;
    }
    if (record.read(*m_input)) {
        return true;
    }
    if (*m_timed_out) {
        TS_LOG_ERROR("UProcess::read_message")
            << "no answer from child process within "
            << static_cast<long long>(m_answer_limit.value_or(milliseconds(0)).count()) << " ms";
        reap(true);
    }
    return false;
}

void UProcess::wait() {
    reap(false);
}

void UProcess::reap(bool terminate_now) {
    // Input first, then output: the child sees the end of its standard input.
    m_input.reset();
    m_output.reset();
    if (m_process == -1) {
        return;
    }
    if (terminate_now || !reap_within(m_process, m_exit_limit)) {
        TS_LOG_WARN("UProcess::wait") << "child process does not end, terminating it";
        ::kill(m_process, SIGTERM);
        if (!reap_within(m_process, kTerminateGrace)) {
            ::kill(m_process, SIGKILL);
            reap_within(m_process, std::chrono::hours(1));
        }
    }
    m_process = -1;
}
