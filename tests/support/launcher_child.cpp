// The program that the console launcher's tests start through a copy of the
// launcher named "launcher_child-console". Like the real program it first
// reconnects its standard streams to the launcher's pipes, then does what
// its first argument says:
//   exit N            ends with code N
//   args              writes every further argument followed by a NUL byte
//   burst N           writes N bytes to standard output and N to standard error
//   cat               copies standard input to standard output until its end
//   lines             writes three lines and ends at once
//   signal N          ends through signal N
//   noopen N [MS]     (without reconnecting) ends with code N, after MS
//                     milliseconds
//   sigpipe           writes "ignored" or "default": its SIGPIPE disposition
//   marker PATH       creates the file PATH and ends with 0
//   count             reads standard input to its end, writes the byte count
//   wait              writes its process id and a line end, then waits for a signal
#include "app/LauncherPipes.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            std::exit(3);
        data += n;
        size -= std::size_t(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "noopen") {
        if (argc > 3)
            ::usleep(useconds_t(std::atoi(argv[3])) * 1000);
        return argc > 2 ? std::atoi(argv[2]) : 0;
    }
    reopenStdioOnLauncherPipes();
    if (command == "exit")
        return argc > 2 ? std::atoi(argv[2]) : 0;
    if (command == "args") {
        for (int i = 2; i < argc; ++i)
            writeAll(1, argv[i], std::strlen(argv[i]) + 1);
        return 0;
    }
    if (command == "burst") {
        const std::size_t total = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
        std::vector<char> block(65536);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = char('a' + i % 26);
        for (int fd : {1, 2}) {
            for (std::size_t done = 0; done < total;) {
                const std::size_t n = std::min(block.size(), total - done);
                writeAll(fd, block.data(), n);
                done += n;
            }
        }
        return 0;
    }
    if (command == "cat" || command == "count") {
        std::vector<char> block(65536);
        unsigned long long count = 0;
        for (;;) {
            const ssize_t n = ::read(0, block.data(), block.size());
            if (n <= 0)
                break;
            count += std::size_t(n);
            if (command == "cat")
                writeAll(1, block.data(), std::size_t(n));
        }
        if (command == "count")
            std::printf("%llu\n", count);
        return 0;
    }
    if (command == "lines") {
        std::printf("one\ntwo\n");
        std::fflush(stdout);
        std::fprintf(stderr, "three\n");
        std::_Exit(0);
    }
    if (command == "signal") {
        std::signal(SIGTERM, SIG_DFL);
        ::kill(::getpid(), argc > 2 ? std::atoi(argv[2]) : SIGTERM);
        ::pause();
    }
    if (command == "wait") {
        std::printf("%ld\n", long(::getpid()));
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (command == "sigpipe") {
        struct sigaction current {};
        ::sigaction(SIGPIPE, nullptr, &current);
        const char* text = current.sa_handler == SIG_IGN ? "ignored\n" : "default\n";
        writeAll(1, text, std::strlen(text));
        return 0;
    }
    if (command == "marker" && argc > 2) {
        std::FILE* file = std::fopen(argv[2], "w");
        if (file)
            std::fclose(file);
        return 0;
    }
    return 2;
}
