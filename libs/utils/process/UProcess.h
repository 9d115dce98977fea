// UProcess: a child program whose standard input and output are pipes,
// spoken to with umessage records in their JSON form.
//
// The child is started with an argument vector (spawn_child), never through
// a shell: the argument text is split into words at blanks, a pair of double
// quotes keeps blanks inside one word. The parent's own pipe ends are
// close-on-exec, and the child keeps no other descriptor of the parent but
// its standard input, output and error (the latter is /dev/null).
//
// Reads and writes wait for the child as long as it takes, unless the caller
// sets an answer time limit (a normaliser may work on a large file for many
// minutes without a word); a child that does not answer within a limit set
// is taken down and the call answers false.
// wait() closes the pipes and gives the child the exit time limit to end,
// then terminates it.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <sys/types.h>

#include <chrono>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class umessage;

class UProcess {
  public:
    static constexpr std::chrono::milliseconds kDefaultExitLimit{std::chrono::seconds(30)};

    UProcess();
    ~UProcess();
    UProcess(const UProcess&) = delete;
    UProcess& operator=(const UProcess&) = delete;

    // Starts the program with the words of the argument text. False, with a
    // log line, when a child runs already, the program is not a file, or the
    // pipes or the child cannot be made.
    bool launch(const UFileSpecCore& program, const ustring& arguments);

    // Writes the record and flushes; a write that fails because the child has
    // gone restarts the child once and writes again.
    bool send_message(const umessage& record);

    // Reads the next record; false when no child runs, the child ended or
    // closed its output, sent damaged data or did not answer in time.
    bool read_message(umessage& record);

    // Closes both pipes and reaps the child (see the header comment).
    void wait();

    bool running() const { return m_process != -1; }
    pid_t process_id() const { return m_process; }
    const UFileSpecCore& program() const { return m_program; }
    const ustring& arguments() const { return m_arguments; }

    // No limit (std::nullopt, the default) waits for the child's answer
    // without end; the limit applies to the next launch.
    void set_answer_limit(std::optional<std::chrono::milliseconds> limit) {
        m_answer_limit = limit;
    }
    void set_exit_limit(std::chrono::milliseconds limit) { m_exit_limit = limit; }

    // The command line as text: the program's path, one space, the arguments.
    static ustring command_line(const UFileSpecCore& program, const ustring& arguments);
    // The argument vector handed to the child: the program's path, then the
    // words of the argument text.
    static std::vector<std::string> argument_vector(const UFileSpecCore& program,
                                                    const ustring& arguments);

  private:
    UFileSpecCore m_program;
    ustring m_arguments;
    pid_t m_process = -1;
    std::unique_ptr<std::istream> m_input;
    std::unique_ptr<std::ostream> m_output;
    // Set by the pipe devices when the child let the answer limit pass.
    std::shared_ptr<bool> m_timed_out;
    std::optional<std::chrono::milliseconds> m_answer_limit;
    std::chrono::milliseconds m_exit_limit = kDefaultExitLimit;

    void reap(bool terminate_now);
};
