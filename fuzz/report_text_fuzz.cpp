// The command-line report is written from report records that may come from
// outside (a re-run test case, a damaged engine report): read as JSON, they
// must give a report whose lines scripts can trust, whatever their texts.
//
// Input: a JSON record; its "checkReport" and "fixReport" records (the whole
// record as check report when it has none) and its "name" text.
#include "app/CommandLineReport.h"

#include "fuzz_json_record.h"
#include "utils/record/umessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    umessage record;
    if (!ReadFuzzJsonRecord(data, size, record))
        return 0;
    umessage check;
    if (!record.get_message_at("checkReport", 0, check))
        check = record;
    umessage fix;
    record.get_message_at("fixReport", 0, fix);
    ustring name;
    record.get_string("name", 0, name);

    std::ostringstream quick;
    const int code = writeReport(quick, check, fix, name, false);
    // Exactly one line of each header, whatever the texts hold.
    std::istringstream lines(quick.str());
    int taskError = 0, description = 0, segmentEnd = 0;
    bool failed = false;
    for (std::string line; std::getline(lines, line);) {
        taskError += line.rfind("TASK_ERROR=", 0) == 0;
        if (line.rfind("TASK_ERROR_DESC=", 0) == 0) {
            ++description;
            failed = line.rfind("TASK_ERROR_DESC=Error processing", 0) == 0;
        }
        segmentEnd += line == "END_SEGMENT=1:Tessarin Results";
    }
    if (taskError != 1 || description != 1 || segmentEnd != 1 || failed != (code == -1))
        std::abort();

    std::ostringstream detailed;
    if (writeReport(detailed, check, fix, name, true) != code)
        std::abort();
    std::istringstream back(detailed.str());
    umessage reread;
    if (!reread.read(back))
        std::abort();
    return 0;
}
