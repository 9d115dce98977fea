#include "app/CommandLineReport.h"

#include "Settings/ProblemDescriptionTable.h"
#include "utils/system/ProblemText.h"

#include <array>
#include <map>
#include <ostream>
#include <utility>

namespace {

// The severity groups in the order the report lists them.
struct SeverityGroup {
    const char* word;
    const char* label;
};
constexpr std::array<SeverityGroup, 3> kGroups{{
    {"fault", "Fault"},
    {"warn", "Warning"},
    {"note", "Note"},
}};

// The text of a failure the engine or the job recorded, empty when none.
ustring recordedFailure(const umessage& report) {
    ustring text;
    for (const char* field : {"error", "exception"}) {
        if (report.get_string(field, 0, text) || report.has_field(field))
            return text.empty() ? ustring(field) : text;
    }
    return ustring();
}

void writeLine(std::ostream& out, const ustring& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out << '\n';
}

} // namespace

ustring oneLineText(const ustring& text) {
    ustring result(text);
    for (ustring::size_type i = 0; i < result.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(result[i]);
        if (c < 0x20 || c == 0x7F)
            result[i] = ' ';
    }
    return result;
}

CommandLineOutcome commandLineOutcome(const umessage& checkReport, const umessage& fixReport) {
    const bool fixed = !fixReport.empty();
    const umessage& current = fixed ? fixReport : checkReport;
    CommandLineOutcome outcome;
    outcome.hasFaults = current.bool_at_path_or("checkReport/hasFaults", false);
    ustring failure = recordedFailure(current);
    if (!failure.empty() && current.bool_at_path_or("locked", false)) {
        // The engine's own text for a locked file names an internal
        // assertion; the reader of the report needs the reason.
        failure = "the file is locked: it is encrypted and opens only with its password";
    }
    if (failure.empty() && fixed) {
        // A fix that names no fixed file has nothing to post-process, even
        // when it recorded no failure of its own.
        ustring fixedMedia;
        if (!fixReport.get_string("fixedMedia", 0, fixedMedia) || fixedMedia.empty())
            failure = "the fix wrote no file";
    }
    if (!failure.empty()) {
        outcome.failed = true;
        outcome.failure = oneLineText(failure);
        outcome.exitCode = -1;
    }
    return outcome;
}

void writeReportItems(const umessage& report, std::ostream& out) {
    // Per group: check-key number -> text; the map keeps the numbers in
    // ascending order and lets a later entry of a key replace an earlier one.
    std::array<std::map<int, ustring>, kGroups.size()> groups;
    uint64_t count = 0;
    report.value_count("problems", count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> entry;
        if (!report.get_message_ptr("problems", i, entry) || !entry)
            continue;
        ustring severity;
        entry->get_string("sev", 0, severity);
        for (std::size_t g = 0; g < kGroups.size(); ++g) {
            if (severity == kGroups[g].word) {
                const int number = ProblemDescriptionTable::legacyCodeOf(entry->what());
                groups[g][number] = oneLineText(problem_translated_text(*entry));
                break;
            }
        }
    }
    for (std::size_t g = 0; g < kGroups.size(); ++g) {
        for (const auto& [number, text] : groups[g]) {
            out << kGroups[g].label << ": [" << number << "] ";
            writeLine(out, text);
        }
    }
}

int writeReport(std::ostream& out, const umessage& checkReport, const umessage& fixReport,
                const ustring& inputName, bool detailed) {
    const CommandLineOutcome outcome = commandLineOutcome(checkReport, fixReport);
    if (detailed) {
        // The JSON form escapes every control byte, so texts stay inside
        // their strings.
        umessage both;
        both.add_message_copy("checkReport", checkReport);
        if (!fixReport.empty())
            both.add_message_copy("fixReport", fixReport);
        both.write_and_flush(out);
        out << '\n';
        return outcome.exitCode;
    }

    const ustring name = oneLineText(inputName);
    writeLine(out, "REPORT_VERSION=1");
    writeLine(out, outcome.failed || outcome.hasFaults ? "TASK_ERROR=1" : "TASK_ERROR=0");
    // Built by concatenation: a "%1" inside the file name stays text.
    ustring description("TASK_ERROR_DESC=");
    if (outcome.failed)
        description += "Error processing \"" + name + "\": " + outcome.failure;
    else if (outcome.hasFaults)
        description += "Faults Detected in \"" + name + "\"";
    else
        description += "Processed \"" + name + "\" OK";
    writeLine(out, description);
    writeLine(out, "");
    writeLine(out, "REPORT_GENERATOR=TessarinPDF");
    writeLine(out, "REPORT_FORMAT_VERSION=1");
    writeLine(out, "");
    writeLine(out, "BEGIN_SEGMENT=1:Tessarin Results");
    writeReportItems(checkReport, out);
    if (!fixReport.empty()) {
        writeLine(out, "Fixes Applied:");
        writeReportItems(fixReport, out);
    }
    writeLine(out, "END_SEGMENT=1:Tessarin Results");
    out.flush();
    return outcome.exitCode;
}
