// What the application tests share: running a tool under the C locale,
// splitting its output into lines, and check settings that name colour
// profiles.
#pragma once

#include "datastruct/TicketRecord.h"
#include "run_program.h"
#include "utils/record/umessage.h"

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

// Runs a tool under the C locale (so numbers print with a full stop).
inline pdfroundtrip::ProgramResult tool(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"env", "LC_ALL=C"});
    return pdfroundtrip::RunProgram(argv);
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A parameter setting whose "P" values are the names.
inline umessage settingWithNames(std::initializer_list<std::string> names) {
    umessage setting;
    setting.append<ustring>("sev", umessage_details::type_string, "parameter");
    for (const std::string& name : names)
        setting.append<ustring>("P", umessage_details::type_string,
                                ustring(name.data(), name.size()), true);
    return setting;
}

// A check-settings record ("checks") holding the settings by key.
inline umessage mvsWith(std::initializer_list<std::pair<const char*, umessage>> settings) {
    umessage checks;
    for (const auto& [key, setting] : settings)
        checks.append_message_copy(key, setting);
    umessage mvs;
    mvs.append_message_copy("checks", checks);
    return mvs;
}

inline WEffectiveProfileT profileOf(const umessage& mvs) {
    auto message = std::make_shared<umessage>();
    message->append_message_copy("mvs", mvs);
    return WEffectiveProfileT(message);
}

} // namespace apptest
