// jq's compact answer to a filter over a JSON text (without the final line
// end), or a sentence saying why there is none, which no test expects.
#pragma once

#include "run_program.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

inline std::string jqQuery(const std::string& json, const std::string& filter) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("app_tests_jq_" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << json;
    const pdfroundtrip::ProgramResult run =
        pdfroundtrip::RunProgram({"jq", "-c", filter, file.string()});
    std::filesystem::remove(file);
    if (!run.started)
        return "jq is not installed";
    std::string out = run.output;
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return run.exitCode == 0 ? out : "jq failed: " + out;
}
