/* A stand-in for a child that serves requests (the normaliser program):
 * it reads one request line from its standard input and answers one JSON
 * record a line on its standard output. What it does is picked by the name
 * it is started under (the tests start it through links named after the
 * behaviour), since the driver starts its program without arguments:
 *   answers        reads the request, answers {"what":"complete","result":7}
 *   closes-input   closes its input at once and runs on
 *   closes-output  reads the request, closes its output (standard output
 *                  and error, which the driver reads as one) and runs on
 *   ends           reads the request and ends without an answer
 *   never-reads    runs on without reading
 *   reads-part     reads a few bytes of the request and runs on
 *   answers-part   reads the request, writes part of an answer and runs on
 * Each start appends its process id and a line end to the file "starts"
 * beside the link. "Runs on" is for ever: the driver has to end it.
 */
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void run_on(void) {
    for (;;)
        pause();
}

static void read_request(void) {
    char c = 0;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            return;
    }
}

static void say(const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(3);
        text += n;
        left -= (size_t)n;
    }
}

int main(int argc, char** argv) {
    (void)argc;
    char path[4096];
    char name[4096];
    snprintf(path, sizeof path, "%s", argv[0]);
    snprintf(name, sizeof name, "%s", basename(path));
    snprintf(path, sizeof path, "%s", argv[0]);
    char starts[4096 + 16];
    snprintf(starts, sizeof starts, "%s/starts", dirname(path));
    const int record = open(starts, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (record >= 0) {
        char line[32];
        const int length = snprintf(line, sizeof line, "%ld\n", (long)getpid());
        if (write(record, line, (size_t)length) != length)
            return 4;
        close(record);
    }

    if (strcmp(name, "answers") == 0) {
        read_request();
        say("{\"what\": \"complete\", \"result\": 7}\n");
        return 0;
    }
    if (strcmp(name, "closes-input") == 0) {
        close(STDIN_FILENO);
        run_on();
    }
    if (strcmp(name, "closes-output") == 0) {
        read_request();
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        run_on();
    }
    if (strcmp(name, "ends") == 0) {
        read_request();
        return 0;
    }
    if (strcmp(name, "never-reads") == 0)
        run_on();
    if (strcmp(name, "reads-part") == 0) {
        char part[16];
        if (read(STDIN_FILENO, part, sizeof part) <= 0)
            return 5;
        run_on();
    }
    if (strcmp(name, "answers-part") == 0) {
        read_request();
        say("{\"what\": \"comp");
        run_on();
    }
    return 2;
}
