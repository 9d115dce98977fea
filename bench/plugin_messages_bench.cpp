// The key-stream reader and the plug-in message reader on crafted inputs at
// n and 4n: many groups in one record, one group of many keys, long strings,
// many destinations, one destination with many user fields, many page-label
// ranges. Each line gives both times (best of three) and their ratio, which
// stays near 4 when the cost grows with the input (processor time, so that
// the other work of a shared machine counts less); the machine's load is
// printed first.
#include "plugins/KeyStream.h"
#include "plugins/PluginMessages.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

// The best processor time of three runs of the reader over its own copy of
// the input, made before the clock starts: the machine is shared, so
// waiting for a processor is left out, and so is copying the input.
double Seconds(const std::string& input, void (*read)(std::string), int runs) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        std::string copy = input;
        timespec start{}, end{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        read(std::move(copy));
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        best = std::min(best, double(end.tv_sec - start.tv_sec) +
                                  1e-9 * double(end.tv_nsec - start.tv_nsec));
    }
    return best;
}

using Build = std::function<void(UKeyOutStream&, int)>;

std::string stream(const Build& build, int n) {
    std::ostringstream out(std::ios::out | std::ios::binary);
    {
        UKeyOutStream writer(out, tagCode("JOB5"));
        build(writer, n);
    }
    return out.str();
}

// Reads every group of "LL" the way the message readers do: a fixed set of
// lookups per group.
void readGroups(std::string bytes) {
    UKeyInStream in(std::move(bytes));
    in.enterRecord(keyCode("LL"));
    std::int32_t sum = 0;
    ustring text;
    while (in.indexRecordFields()) {
        std::int32_t value = 0;
        in.selectKey(keyCode("AA")).readInt(value).selectKey(keyCode("SS")).readString(text);
        in.selectKey(keyCode("ZZ")).readInt(value);
        sum += value;
    }
    if (sum == -1)
        std::puts("");
}

void readMessage(std::string bytes) {
    std::istringstream in(std::move(bytes));
    WTicketT ticket;
    PluginData plugin;
    readPluginTicket(in, ticket, plugin);
}

void destination(UKeyOutStream& w, int i) {
    w.setKey(keyCode("CC")).writeString(ustring("DE"));
    w.setKey(keyCode("RC")).writeString(ustring("P" + std::to_string(i)));
    w.setKey(keyCode("St")).writeInt(3);
    w.setKey(keyCode("SX")).writeDouble(100.5);
    w.setKey(keyCode("SY")).writeDouble(50.25);
    w.setKey(keyCode("ID")).writeString(ustring("id-" + std::to_string(i)));
}

} // namespace

int main(int argc, char** argv) {
    // An argument keeps the cases whose name contains it.
    const std::string only = argc > 1 ? argv[1] : "";
    std::ifstream load("/proc/loadavg");
    std::string loadText;
    std::getline(load, loadText);
    std::printf("load: %s\n", loadText.c_str());

    struct Case {
        const char* name;
        int n;
        Build build;
        void (*read)(std::string);
    };
    const Case cases[] = {
        {"key stream: groups of one record", 200000,
         [](UKeyOutStream& w, int n) {
             w.beginRecord(keyCode("LL"));
             for (int i = 0; i < n; ++i) {
                 w.setKey(keyCode("AA")).writeInt(i);
                 w.setKey(keyCode("SS")).writeString(ustring("x"));
             }
         },
         readGroups},
        {"key stream: one group of many keys", 15000,
         [](UKeyOutStream& w, int n) {
             w.beginRecord(keyCode("LL"));
             for (int i = 0; i < n; ++i)
                 w.setKey(std::uint16_t(0x0100 + i)).writeInt(i);
         },
         readGroups},
        {"key stream: long strings", 2000,
         [](UKeyOutStream& w, int n) {
             w.beginRecord(keyCode("LL"));
             const ustring text(std::string(4096, 'q'));
             for (int i = 0; i < n; ++i) {
                 w.setKey(keyCode("AA")).writeInt(i);
                 w.setKey(keyCode("SS")).writeString(text);
             }
         },
         readGroups},
        {"message: destinations", 20000,
         [](UKeyOutStream& w, int n) {
             w.beginRecord(keyCode("JJ"));
             w.endRecord();
             w.beginRecord(keyCode("GG"));
             w.setKey(keyCode("GA")).writeBool(true);
             w.beginRecord(keyCode("LL"));
             for (int i = 0; i < n; ++i)
                 destination(w, i);
         },
         readMessage},
        {"message: user fields of one destination", 20000,
         [](UKeyOutStream& w, int n) {
             w.beginRecord(keyCode("JJ"));
             w.endRecord();
             w.beginRecord(keyCode("GG"));
             w.beginRecord(keyCode("LL"));
             destination(w, 0);
             w.beginRecord(keyCode("UF"));
             // Names in reverse order, each given twice: the worst order.
             for (int i = 0; i < 2 * n; ++i) {
                 w.setKey(keyCode("UP")).writeString(ustring("F" + std::to_string(n - i / 2)));
                 w.setKey(keyCode("UV")).writeString(ustring("v"));
             }
         },
         readMessage},
        {"message: page-label ranges", 100000,
         [](UKeyOutStream& w, int n) {
             w.beginRecord(keyCode("JJ"));
             w.beginRecord(keyCode("LX"));
             for (int i = 0; i < n; ++i) {
                 w.setKey(keyCode("sS")).writeInt(1);
                 w.setKey(keyCode("sN")).writeInt(2);
                 w.setKey(keyCode("sP")).writeString(ustring("A-"));
             }
         },
         readMessage},
    };
    for (const Case& c : cases) {
        if (!only.empty() && std::string(c.name).find(only) == std::string::npos)
            continue;
        const std::string small = stream(c.build, c.n);
        const std::string large = stream(c.build, 4 * c.n);
        const double one = Seconds(small, c.read, 3);
        const double four = Seconds(large, c.read, 3);
        std::printf("%-42s n=%-7d %9zu bytes %8.4f s   4n %10zu bytes %8.4f s   ratio %.2f\n",
                    c.name, c.n, small.size(), one, large.size(), four, four / one);
    }
    return 0;
}
