// Mech-spec check settings from reply columns: any columns and values end
// in a settings record that the database reader reads back, never a crash.
// Input: lines of "column<TAB>value".
#include "tsdb/source/DBSettingsBlob.h"
#include "tsdb/source/sync/MechSpecSettings.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

// Every code a key; the description types in turn, one in eight without.
const TableCheckCatalogue& catalogue() {
    // Built once, on the first call, and shared by every later input, so the address handed to
    // mechSpecSettingsOf stays valid for the whole run.
    static const TableCheckCatalogue table = [] {
        static const char* const words[] = {"boolean",         "limitsLow",
                                            "limitsHigh",      "parameter",
                                            "stringParameter", "combiningParameterLow",
                                            "other",           ""};
        std::vector<std::pair<int, ustring>> codes;
        std::map<ustring, ustring> types;
        for (int code = 0; code < MechSpecCheckCatalogue::kCodeCount; ++code) {
            const ustring key(("K" + std::to_string(code)).c_str());
            // Codes 7, 57, 107 and so on, as far as kCodeCount reaches, share the key "a/b". It
            // gets no entry in types, because the next line still files the type under "K7" or
            // "K57".
            codes.emplace_back(code, code % 50 == 7 ? ustring("a/b") : key);
            types[key] = words[code % 8];
        }
        return TableCheckCatalogue(codes, types);
    }();
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    HGDLLRow row;
    std::size_t start = 0;
    // An empty input leaves the row empty, and a final newline adds no empty column.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        // Only the first tab splits: "a<TAB>b<TAB>c" is column "a" with value "b<TAB>c". Without a
        // tab, npos makes substr take the whole line as the column, with an empty value.
        row[ustring(std::string_view(line).substr(0, tab))] =
            tab == std::string::npos ? ustring() : ustring(std::string_view(line).substr(tab + 1));
        start = end + 1;
    }
    const umessage settings = mechSpecSettingsOf(row, &catalogue());
    std::ostringstream out(std::ios::binary);
    settings.write_binary(out);
    const std::string bytes = out.str();
    DB_BLOB_t blob;
    // The length is passed along because the binary record may hold zero bytes.
    blob.assign(bytes.data(), bytes.size());
    // The result is not compared with settings; the call only has to come to an end.
    const auto back = tsdb::readSettingsBlob(blob);
    (void)back;
    (void)mechSpecKeepsPrintMarks(row);
    return 0;
}
