/* Child program for the UProcess tests. The first argument picks what it
 * does with its standard input and output:
 *   echo      copies its input to its output until the input ends
 *   args      writes {"args":[...]} with its further arguments, then echoes
 *   fds       writes {"fds":N}, N its open descriptors, then echoes
 *   once      reads one record, closes its input, writes the record back, ends
 *   late N    reads one record, waits N milliseconds, writes it back, then echoes
 *   exit      ends at once
 *   silent    reads its input until it ends and never answers
 *   stubborn  closes its input, ignores SIGTERM and never ends by itself
 */
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void write_all(const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t put = write(STDOUT_FILENO, bytes, count);
        if (put <= 0) {
            _exit(3);
        }
        bytes += put;
        count -= (size_t)put;
    }
}

static void echo(void) {
    char buffer[4096];
    ssize_t got;
    while ((got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
        write_all(buffer, (size_t)got);
    }
}

static void write_json_string(const char* text) {
    write_all("\"", 1);
    for (; *text; ++text) {
        if (*text == '"' || *text == '\\') {
            write_all("\\", 1);
        }
        write_all(text, 1);
    }
    write_all("\"", 1);
}

static int open_descriptors(void) {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    struct dirent* entry;
    if (folder == NULL) {
        return -1;
    }
    while ((entry = readdir(folder)) != NULL) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(folder);
    return count - 1; /* the folder's own descriptor */
}

/* Reads one JSON object by counting braces outside strings. */
static size_t read_record(char* buffer, size_t capacity) {
    size_t used = 0;
    int depth = 0, in_string = 0, escaped = 0;
    char c;
    while (used < capacity && read(STDIN_FILENO, &c, 1) == 1) {
        buffer[used++] = c;
        if (in_string) {
            if (escaped) {
                escaped = 0;
            } else if (c == '\\') {
                escaped = 1;
            } else if (c == '"') {
                in_string = 0;
            }
        } else if (c == '"') {
            in_string = 1;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            break;
        }
    }
    return used;
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "echo";
    if (strcmp(mode, "echo") == 0) {
        echo();
    } else if (strcmp(mode, "args") == 0) {
        write_all("{\"args\":[", 9);
        for (int i = 2; i < argc; ++i) {
            if (i > 2) {
                write_all(",", 1);
            }
            write_json_string(argv[i]);
        }
        write_all("]}", 2);
        echo();
    } else if (strcmp(mode, "fds") == 0) {
        char text[64];
        int length = snprintf(text, sizeof text, "{\"fds\":%d}", open_descriptors());
        write_all(text, (size_t)length);
        echo();
    } else if (strcmp(mode, "once") == 0) {
        static char buffer[65536];
        size_t used = read_record(buffer, sizeof buffer);
        close(STDIN_FILENO);
        write_all(buffer, used);
    } else if (strcmp(mode, "late") == 0) {
        static char buffer[65536];
        size_t used = read_record(buffer, sizeof buffer);
        usleep((useconds_t)(argc > 2 ? atoi(argv[2]) : 0) * 1000u);
        write_all(buffer, used);
        echo();
    } else if (strcmp(mode, "silent") == 0) {
        char buffer[4096];
        while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
    } else if (strcmp(mode, "stubborn") == 0) {
        signal(SIGTERM, SIG_IGN);
        close(STDIN_FILENO);
        for (;;) {
            pause();
        }
    }
    return 0;
}
